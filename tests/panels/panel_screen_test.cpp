/*
 * Drives the panel connection screen and the parking-lot screen through their own widgets, as an
 * operator would, and checks what the widgets show, what the database holds and what a local TCP
 * listener receives. The helpers at the top find widgets by object name and send key events,
 * button clicks and toolbar actions to them. A test usually commits its rows first, then opens a
 * screen on the same connection and the shared prompt, acts, and compares. Messages and questions
 * land in the prompt's queue, so a test can check them as a list and supply the answer beforehand.
 * The database is made anew and the queue emptied before a test runs, so results don't depend on
 * test order.
 */
#include "app/panels/frmkapitanim.h"
#include "app/panels/frmpanelayar.h"
#include "cards/prompt.h"
#include "gate/protocol.h"
#include "gate/relay_sender.h"
#include "panel_sim.h"
#include "support/test_db.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace parkora;
using cards::QueuedPrompt;
using data::Value;

// QTest::addColumn and QFETCH carry values through QVariant, and the relay box test has a column
// of this type. The macro has to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(Value)

namespace {

// Compared with the recorded prompt character by character, so the line break and the blank before
// the question mark count.
const char* const kDeleteQuestion = "Bu Kayıt Silinecektir.\nDevam Etmek İsiyor musunuz ?";
const char* const kMissing = "Lütfen Panel No, Serino, Portno alanlarını boş geçmeyiniz!";
// These texts hold Turkish letters and are turned into QString from const char*, which reads
// UTF-8. The source must therefore stay saved as UTF-8.
const char* const kConnected = "Connect Bağlantı Kuruldu";
const char* const kNotConnected = "Disconnect Bağlantı Kurulamadı";

// Searches the whole widget tree for a widget with this object name that is also a W, so both must
// match. A miss ends the whole run through qFatal, which is why callers use the result without a
// null check.
template <class W> W* child(QWidget* screen, const char* name) {
    W* w = screen->findChild<W*>(QString::fromLatin1(name));
    if (!w) {
        qFatal("no field %s", name);
    }
    return w;
}

// Presses a toolbar button by its caption.
void press(QWidget* screen, const QString& caption) {
    // The first action with exactly this caption is triggered. trigger() moves no focus, so a
    // field being edited gets no focus-out event first; the screen has to take in the pending text
    // by itself when Kaydet or a move button runs.
    for (QAction* a : screen->findChildren<QAction*>()) {
        if (a->text() == caption) {
            a->trigger();
            return;
        }
    }
    qFatal("no toolbar button %s", qPrintable(caption));
}

// Replaces a field's text as an operator would: select all, then type (or erase).
void type(QWidget* screen, const char* field, const QString& text) {
    auto* edit = child<QLineEdit>(screen, field);
    edit->setFocus();
    edit->selectAll();
    // With no characters the loop below sends nothing, so the selected text has to be erased by a
    // key of its own.
    if (text.isEmpty()) {
        QTest::keyClick(edit, Qt::Key_Backspace);
    }
    // One key press per character, Turkish letters included.
    for (const QChar c : text) {
        // QLineEdit inserts the text carried by the event, so the key code can stay unknown and
        // letters such as "ı" or "ş" need no key mapping. The first character replaces the
        // selection and the rest are appended: "Kuzey Kapı" takes ten events.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
    }
}

QString text(QWidget* screen, const char* field) {
    return child<QLineEdit>(screen, field)->text();
}

// Picks a drop-down entry with the keyboard.
void pick(QComboBox* combo, const QString& item) {
    // The match is exact, so "Giriş" does not find "Giriş / Çıkış", and an empty item finds the
    // blank entry.
    const int index = combo->findText(item, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        qFatal("no entry %s", qPrintable(item));
    }
    combo->setFocus();
    // Home puts the combo on entry 0, so the number of Down presses equals the index whatever was
    // chosen before: "Giriş / Çıkış" at index 2 takes Home and two Downs. Unlike
    // setCurrentIndex(), the keys also raise the signals of a choice made by the user.
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < index; ++i) {
        QTest::keyClick(combo, Qt::Key_Down);
    }
}

QStringList items(QComboBox* combo) {
    QStringList list;
    for (int i = 0; i < combo->count(); ++i) {
        list << combo->itemText(i);
    }
    return list;
}

// A port on which nothing listens.
int refusedPort() {
    // Listening without a port number makes the system choose a free one. It has to be read before
    // close(), after which serverPort() returns 0.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const int port = server.serverPort();
    server.close();
    return port;
}

// A sender that fails the way the TCP sender reports it.
class FailingSender final : public gate::RelaySender {
public:
    // The flag tells the screen whether the connection already stood when the sending failed; both
    // values go unchanged into the thrown RelayError.
    FailingSender(std::string error, bool connected) : error_(std::move(error)), connected_(connected) {}
    void send(const std::string&, const std::string&, std::string_view) override {
        throw gate::RelayError(error_, connected_);
    }

private:
    std::string error_;
    bool connected_;
};

// Lines a relay panel received, as the screen's thread sees them.
class Received {
public:
    // The returned function keeps a pointer to this object, so a Received must outlive the panel
    // it is given to. The tests declare it before the RelayPanel, which makes it the later one to
    // be destroyed.
    tools::RelayPanel::LineHandler handler() {
        return [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        };
    }
    // Returns a copy made under the lock, so the caller can look through it while further lines
    // arrive.
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::size_t count() const { return lines().size(); }

private:
    // Mutable because lines() is const and still has to lock.
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace

// Qt Test runs the private slots as tests, apart from init, cleanup and the ones ending in _data,
// which fill the table for the test of the same name. One object serves the whole run, so state
// kept in its members must be renewed in init.
class PanelScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TestDb> tdb;
    // Handed to the screens where they would otherwise show a message box. As a member it outlives
    // the screens, which are locals of the tests.
    QueuedPrompt prompt;

    // Valid between init and cleanup; outside them tdb is null.
    data::Connection& db() { return tdb->db(); }

    // The caller owns the screen and must let it go before cleanup drops the database, which a
    // local unique_ptr does. It is shown at once because the focus, visibility and grid click
    // checks need a visible window.
    std::unique_ptr<app::frmpanelayar> openPanels(int timeoutMs = 2000) {
        auto screen = std::make_unique<app::frmpanelayar>(db(), prompt, timeoutMs);
        screen->show();
        return screen;
    }

    std::unique_ptr<app::frmkapitanim> openLots() {
        auto screen = std::make_unique<app::frmkapitanim>(db(), prompt);
        screen->show();
        return screen;
    }

    // Table and column names can't be bound as parameters, so they pass through checkedIdentifier
    // into the text, while the row number is bound. For SERINO of panel 1 the query becomes SELECT
    // SERINO FROM PBAGLANTI WHERE SIRA = :S.
    Value column(const char* table, const char* name, int64_t sira) {
        return db().queryValue("SELECT " + data::checkedIdentifier(name) + " FROM " +
                                   data::checkedIdentifier(table) + " WHERE SIRA = :S",
                               {{"S", sira}});
    }
    Value panel(const char* name, int64_t sira) { return column("PBAGLANTI", name, sira); }

    // Takes the next free number, so lots added to a fresh table count 1, 2, 3. The move and
    // delete tests rely on this when they compare Sira.
    int64_t addLot(const std::string& name, int64_t capacity = 0) {
        const int64_t sira = db().nextNumber("KAPITANIM");
        db().insertRow("KAPITANIM", {{"SIRA", sira}, {"KAPIAD", name}, {"KAPASITE", capacity}});
        db().commitRetaining();
        return sira;
    }

    // click() runs the connected slots before it returns, so the tests can read TestResult on the
    // next line without waiting.
    void pressTest(QWidget* screen) { child<QPushButton>(screen, "TestButton")->click(); }

    // The full list expected from asked(): one information message and nothing else. Comparing
    // with it also fails when a second message appears.
    std::vector<QueuedPrompt::Asked> info(const char* text) {
        return {{QueuedPrompt::Kind::Information, text}};
    }

private slots:
    // Runs before each test and before each row of a data table, so rows of one table can't see
    // each other's records.
    void init() {
        tdb = std::make_unique<test::TestDb>();
        prompt.clear();
    }
    // Also runs after a failed test. The test's locals are gone by then, so no screen still uses
    // the connection.
    void cleanup() { tdb.reset(); }

    // ---------------------------------------------------------------------------------------------
    // New panels

    void firstPanelEverStartsNumberedOneWithTheDefaults() {
        // With an empty table the screen opens on a new row instead of a blank form.
        auto screen = openPanels();
        QCOMPARE(screen->windowTitle(), QString("Panel Bağlantı Ayarları"));
        QCOMPARE(text(screen.get(), "Sira"), QString("1"));
        QCOMPARE(text(screen.get(), "PanelNo"), QString("1"));
        QCOMPARE(child<QComboBox>(screen.get(), "IslemDurumu")->currentText(), QString("Giriş"));
        QVERIFY(child<QCheckBox>(screen.get(), "Role1")->isChecked());
        QVERIFY(!child<QCheckBox>(screen.get(), "Role2")->isChecked());
        // hasFocus() is false in a window that is not active, so the window is activated and
        // waited for before the focus is checked.
        QApplication::setActiveWindow(screen.get());
        QVERIFY(QTest::qWaitForWindowActive(screen.get()));
        QVERIFY(child<QLineEdit>(screen.get(), "SeriNo")->hasFocus());
        QCOMPARE(test::countRows(db(), "PBAGLANTI"), 0); // not stored until Kaydet

        type(screen.get(), "SeriNo", "A1B2");
        press(screen.get(), "Kaydet");
        QCOMPARE(prompt.asked(), info("Bilgileri Kayıt Edildi"));
        QCOMPARE(test::countRows(db(), "PBAGLANTI"), 1);
        // The serial number was the one value typed; the rest are defaults. The panel number goes
        // into both MAKINENO and CIHAZNO, and the port is stored as text, hence the string in the
        // comparison.
        QCOMPARE(panel("MAKINENO", 1), Value{int64_t{1}});
        QCOMPARE(panel("CIHAZNO", 1), Value{int64_t{1}});
        QCOMPARE(panel("SERINO", 1), Value{std::string("A1B2")});
        QCOMPARE(panel("PORTNO", 1), Value{std::string("5600")});
        QCOMPARE(panel("BAGTIP", 1), Value{std::string("Ethernet")});
        QCOMPARE(panel("DURUMU", 1), Value{std::string("Giriş")});
        QCOMPARE(panel("ROLE1", 1), Value{std::string("True")});
        // Another workstation sees it: Kaydet commits.
        QCOMPARE(tdb->open()->queryValue("SELECT SERINO FROM PBAGLANTI"), Value{std::string("A1B2")});
    }

    void newPanelIsNumberedAfterTheLargestRow() {
        test::addPanel(db(), 1, "10.0.0.1", 5600, "AA01");
        // SIRA 9 and panel number 4 differ so that the source of the new number shows: 9 + 1 gives
        // 10 for both fields, while counting on from the panel number would give 5 and from the
        // row count 3.
        db().insertRow("PBAGLANTI",
                       {{"SIRA", int64_t{9}}, {"MAKINENO", int64_t{4}}, {"SERINO", std::string("X")}});
        db().commitRetaining();
        auto screen = openPanels();
        QCOMPARE(text(screen.get(), "Sira"), QString("9")); // opens at the last panel
        press(screen.get(), "Yeni Kayıt");
        QCOMPARE(text(screen.get(), "Sira"), QString("10"));
        QCOMPARE(text(screen.get(), "PanelNo"), QString("10"));
        type(screen.get(), "SeriNo", "BB02");
        press(screen.get(), "Kaydet");
        QCOMPARE(panel("MAKINENO", 10), Value{int64_t{10}});
        QCOMPARE(panel("CIHAZNO", 10), Value{int64_t{10}});
    }

    // Leaving the screen discards a new row even after typing in it. This differs from moving to
    // another row, which stores a change without asking.
    void closingDropsARowNeverStored() {
        test::addPanel(db(), 1, "10.0.0.1", 5600, "AA01");
        auto screen = openPanels();
        press(screen.get(), "Yeni Kayıt");
        type(screen.get(), "SeriNo", "CC03");
        press(screen.get(), "Çıkış");
        QVERIFY(!screen->isVisible());
        QCOMPARE(test::countRows(db(), "PBAGLANTI"), 1);
    }

    // ---------------------------------------------------------------------------------------------
    // Kaydet and the required fields

    void saveWithoutARequiredFieldStoresNothing_data() {
        // The field and input columns describe the one edit made before Kaydet. An empty
        // storedPort makes the test set PORTNO to NULL in the stored row; new rows don't use it.
        QTest::addColumn<bool>("newRow");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("storedPort");
        QTest::newRow("new row, Panel No cleared") << true << "PanelNo"
                                                   << ""
                                                   << "5600";
        // Typing a panel name changes the row while the serial stays empty, so the refusal comes
        // from the missing field and not from having nothing to save.
        QTest::newRow("new row, no serial") << true << "PanelAdi"
                                            << "Kuzey Kapı"
                                            << "5600";
        QTest::newRow("stored row, serial cleared") << false << "SeriNo"
                                                    << ""
                                                    << "5600";
        // A serial of blanks counts as missing, just like an empty one.
        QTest::newRow("stored row, serial of blanks") << false << "SeriNo"
                                                      << "   "
                                                      << "5600";
        QTest::newRow("stored row without a port") << false << "PanelAdi"
                                                   << "Kuzey Kapı"
                                                   << "";
    }
    void saveWithoutARequiredFieldStoresNothing() {
        QFETCH(bool, newRow);
        QFETCH(QString, field);
        QFETCH(QString, input);
        QFETCH(QString, storedPort);
        if (!newRow) {
            // The 3 is the panel number; the row itself gets SIRA 1, which is the row the checks
            // at the end read.
            test::addPanel(db(), 3, "10.0.0.3", 5600, "SER3");
            db().execute("UPDATE PBAGLANTI SET CIHAZADI = :N", {{"N", std::string("Güney Kapı")}});
            db().commitRetaining();
            if (storedPort.isEmpty()) {
                // addPanel takes the port as a number, so a missing port has to be written
                // afterwards.
                db().execute("UPDATE PBAGLANTI SET PORTNO = NULL");
                db().commitRetaining();
            }
        }
        auto screen = openPanels();
        type(screen.get(), field.toLatin1().constData(), input);
        press(screen.get(), "Kaydet");
        QCOMPARE(prompt.asked(), info(kMissing));
        if (newRow) {
            QCOMPARE(test::countRows(db(), "PBAGLANTI"), 0);
        } else {
            // Both columns are compared whichever was edited, so a save that stored just the
            // changed part would be noticed.
            QCOMPARE(panel("SERINO", 1), Value{std::string("SER3")});
            QCOMPARE(panel("CIHAZADI", 1), Value{std::string("Güney Kapı")});
        }
    }

    // The test button works in the opposite order to Kaydet: it stores first and checks the
    // required fields after. A cleared Panel No therefore ends up as NULL in a stored row, and the
    // operator still gets the message about missing fields.
    void testStoresTheRowBeforeItChecksTheFields() {
        Received received;
        tools::RelayPanel relay(0, received.handler());
        auto screen = openPanels();
        type(screen.get(), "SeriNo", "DD04");
        type(screen.get(), "IpAdresi", "127.0.0.1");
        type(screen.get(), "PanelNo", "");
        pressTest(screen.get());
        QCOMPARE(prompt.asked(), info(kMissing));
        QCOMPARE(test::countRows(db(), "PBAGLANTI"), 1);
        QVERIFY(data::isNull(panel("MAKINENO", 1)));
        QCOMPARE(panel("SERINO", 1), Value{std::string("DD04")});
        QCOMPARE(text(screen.get(), "TestResult"), QString()); // no connection was tried
    }

    // ---------------------------------------------------------------------------------------------
    // Connection test

    // The test closes the relays a tag read closes.
    void testSendsTheRelayCommandOfTheTickedRelays_data() {
        QTest::addColumn<bool>("relay1");
        QTest::addColumn<bool>("relay2");
        QTest::addColumn<QString>("field");
        // The first digit stands for Role1 and the second for Role2, 1 meaning ticked: Role1 alone
        // gives "10", Role2 alone "01".
        QTest::newRow("both") << true << true << "11";
        QTest::newRow("entry only") << true << false << "10";
        QTest::newRow("exit only") << false << true << "01";
        QTest::newRow("neither") << false << false << "00";
    }
    void testSendsTheRelayCommandOfTheTickedRelays() {
        QFETCH(bool, relay1);
        QFETCH(bool, relay2);
        QFETCH(QString, field);
        Received received;
        tools::RelayPanel relay(0, received.handler());
        // Both relays start off but with different stored values, "False" for the first and an
        // empty text for the second. The checks on ROLE1 and ROLE2 at the end depend on this.
        test::addPanel(db(), 12, "127.0.0.1", relay.port(), "0A1F", "False", "", {});
        auto screen = openPanels();
        auto* box1 = child<QCheckBox>(screen.get(), "Role1");
        auto* box2 = child<QCheckBox>(screen.get(), "Role2");
        QVERIFY(!box1->isChecked() && !box2->isChecked());
        if (relay1) {
            box1->click();
        }
        if (relay2) {
            box2->click();
        }
        pressTest(screen.get());
        QCOMPARE(text(screen.get(), "TestResult"), QString(kConnected));
        // The click returns once the command is sent, but the panel may take it in a little later,
        // so the count is polled.
        QTRY_COMPARE(received.count(), std::size_t{1});
        std::string expected = gate::buildRelayCommand("0A1F", 12, field.toStdString());
        expected.resize(expected.size() - 2); // the panel reports the line without CR LF
        QCOMPARE(received.lines().front(), expected);
        // The expected line above comes from buildRelayCommand itself, so an error in the layout
        // could hide in both sides. This pins the relay field to characters 18 and 19, counted
        // from 0.
        QCOMPARE(received.lines().front().substr(18, 2), field.toStdString());
        // The ticks were stored by the test.
        QCOMPARE(panel("ROLE1", 1), relay1 ? Value{std::string("True")} : Value{std::string("False")});
        // A box left unticked keeps the value it had: Role2 stays an empty text and is not
        // rewritten as "False".
        QCOMPARE(panel("ROLE2", 1), relay2 ? Value{std::string("True")} : Value{std::string("")});
        QVERIFY(prompt.asked().empty());
    }

    void unreachablePanelReadsDisconnect_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port"); // "refused" or "stalled": a local port that does so
        QTest::newRow("refused port") << "127.0.0.1"
                                      << "refused";
        QTest::newRow("panel that never answers") << "127.0.0.1"
                                                  << "stalled";
        QTest::newRow("no address") << ""
                                    << "5600";
        QTest::newRow("a name, not an address") << "panel.local"
                                                << "5600";
        QTest::newRow("port not a number") << "127.0.0.1"
                                           << "56o0";
    }
    void unreachablePanelReadsDisconnect() {
        QFETCH(QString, address);
        QFETCH(QString, port);
        tools::StalledPanel stalled;
        // "5600" and "56o0" are used as they stand; the two words are replaced by real port
        // numbers below.
        std::string portText = port.toStdString();
        if (port == "refused") {
            portText = std::to_string(refusedPort());
        } else if (port == "stalled") {
            portText = std::to_string(stalled.port());
        }
        test::addPanel(db(), 5, address.toStdString(), 5600, "EE05");
        // addPanel takes a number, so a port such as "56o0" can get into the row through this
        // update alone.
        db().execute("UPDATE PBAGLANTI SET PORTNO = :P", {{"P", portText}});
        db().commitRetaining();
        // The short limit of 200 ms keeps the row with the silent panel from waiting the usual
        // 2000 ms.
        auto screen = openPanels(200);
        // The spy has to exist before the click. The field starts empty and textChanged fires once
        // per change, so a single signal means the final text was the first one shown.
        QSignalSpy shown(child<QLineEdit>(screen.get(), "TestResult"), &QLineEdit::textChanged);
        pressTest(screen.get());
        QCOMPARE(text(screen.get(), "TestResult"), QString(kNotConnected));
        QCOMPARE(shown.count(), 1); // never "Connect" on the way
        QVERIFY(prompt.asked().empty());
    }

    void failedWriteReadsConnectThenDisconnect_data() {
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QStringList>("shown");
        // The expected texts follow the connected flag: when the connection stood, "Connect" is
        // shown before "Disconnect"; when it never did, "Disconnect" appears alone.
        QTest::newRow("write fails") << "write failed (Broken pipe) to 127.0.0.1:5600" << true
                                     << QStringList{kConnected, kNotConnected};
        QTest::newRow("write times out") << "write timed out after 2000 ms to 127.0.0.1:5600" << true
                                         << QStringList{kConnected, kNotConnected};
        QTest::newRow("connect fails")
            << "cannot connect (Connection refused) to 127.0.0.1:5600" << false << QStringList{kNotConnected};
    }
    void failedWriteReadsConnectThenDisconnect() {
        QFETCH(QString, error);
        QFETCH(bool, connected);
        QFETCH(QStringList, shown);
        test::addPanel(db(), 6, "127.0.0.1", 5600, "FF06");
        // Declared before the screen so that it is destroyed after it, as the screen is handed
        // this very object in place of its own sender.
        FailingSender sender(error.toStdString(), connected);
        auto screen = openPanels();
        screen->setRelaySender(sender);
        QSignalSpy texts(child<QLineEdit>(screen.get(), "TestResult"), &QLineEdit::textChanged);
        pressTest(screen.get());
        QStringList seen;
        for (const auto& args : texts) {
            seen << args.at(0).toString();
        }
        QCOMPARE(seen, shown);
    }

    // One connection per screen: it stays open after a test, is replaced by the next test and
    // closed by Çıkış.
    void theConnectionStaysOpenUntilTheNextTestOrExit() {
        // A plain server is used here because the test needs the sockets themselves, to see when
        // the screen closes its end.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        test::addPanel(db(), 8, "127.0.0.1", server.serverPort(), "AB08");
        auto screen = openPanels();
        auto accept = [&]() -> QTcpSocket* {
            // The connection may already be waiting, and waitForNewConnection() would then wait
            // for a further one. On a timeout the result is null, which the callers check.
            if (!server.hasPendingConnections()) {
                server.waitForNewConnection(5000);
            }
            return server.nextPendingConnection();
        };
        pressTest(screen.get());
        QTcpSocket* first = accept();
        QVERIFY(first);
        QTRY_VERIFY(first->canReadLine());
        // readLine() keeps the line end, so this compares with the full command, CR LF included.
        // The "10" comes from the relay settings addPanel stores by default.
        QCOMPARE(first->readLine().toStdString(), gate::buildRelayCommand("AB08", 8, "10"));
        // Runs the event loop for a moment, so that a close by the screen would have reached this
        // socket before its state is read.
        QTest::qWait(50);
        QCOMPARE(first->state(), QAbstractSocket::ConnectedState);

        pressTest(screen.get());
        QTcpSocket* second = accept();
        QVERIFY(second);
        // The server side learns of the close through the event loop, hence the polling.
        QTRY_COMPARE(first->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(second->state(), QAbstractSocket::ConnectedState);

        press(screen.get(), "Çıkış");
        QTRY_COMPARE(second->state(), QAbstractSocket::UnconnectedState);
    }

    // Enter in a field moves on and never runs the test.
    void enterInAFieldMovesOnWithoutTesting() {
        Received received;
        // The row points at a listening panel, so a test started by Enter would leave a text in
        // TestResult.
        tools::RelayPanel relay(0, received.handler());
        test::addPanel(db(), 9, "127.0.0.1", relay.port(), "AB09");
        auto screen = openPanels();
        QApplication::setActiveWindow(screen.get());
        QVERIFY(QTest::qWaitForWindowActive(screen.get()));
        auto* address = child<QLineEdit>(screen.get(), "IpAdresi");
        address->setFocus();
        QTest::keyClick(address, Qt::Key_Return);
        QTRY_VERIFY(child<QComboBox>(screen.get(), "IslemDurumu")->hasFocus());
        QCOMPARE(text(screen.get(), "TestResult"), QString());
        QVERIFY(screen->isVisible());
        QVERIFY(prompt.asked().empty());
    }

    // ---------------------------------------------------------------------------------------------
    // Fields

    void relayBoxesTickOnlyForTheExactTrue_data() {
        QTest::addColumn<Value>("stored");
        QTest::addColumn<bool>("ticked");
        QTest::newRow("True") << Value{std::string("True")} << true;
        QTest::newRow("False") << Value{std::string("False")} << false;
        QTest::newRow("empty") << Value{std::string("")} << false;
        QTest::newRow("NULL") << Value{} << false;
        QTest::newRow("lower case") << Value{std::string("true")} << false;
        QTest::newRow("trailing blank") << Value{std::string("True ")} << false;
    }
    void relayBoxesTickOnlyForTheExactTrue() {
        QFETCH(Value, stored);
        QFETCH(bool, ticked);
        test::addPanel(db(), 1, "10.0.0.1", 5600, "AA01", "False", "False");
        // Written separately so that NULL and odd spellings reach the column as they are. ROLE1
        // stays "False", which shows that the boxes read their own columns.
        db().execute("UPDATE PBAGLANTI SET ROLE2 = :V", {{"V", stored}});
        db().commitRetaining();
        auto screen = openPanels();
        QCOMPARE(child<QCheckBox>(screen.get(), "Role2")->isChecked(), ticked);
        QVERIFY(!child<QCheckBox>(screen.get(), "Role1")->isChecked());
    }

    void operationOffersItsFourValues() {
        test::addPanel(db(), 1, "10.0.0.1", 5600, "AA01");
        auto screen = openPanels();
        auto* operation = child<QComboBox>(screen.get(), "IslemDurumu");
        QCOMPARE(items(operation), (QStringList{"Giriş", "Çıkış", "Giriş / Çıkış", ""}));
        pick(operation, "Giriş / Çıkış");
        press(screen.get(), "Kaydet");
        QCOMPARE(panel("DURUMU", 1), Value{std::string("Giriş / Çıkış")});
        pick(operation, "");
        press(screen.get(), "Kaydet");
        // The blank entry is stored as NULL, not as an empty text.
        QVERIFY(data::isNull(panel("DURUMU", 1)));
        QCOMPARE(operation->currentText(), QString());
    }

    void parkingLotIsChosenFromTheLots() {
        addLot("Ana Otopark");
        addLot("Kuzey Otopark");
        test::addPanel(db(), 1, "10.0.0.1", 5600, "AA01");
        auto screen = openPanels();
        auto* lot = child<QComboBox>(screen.get(), "OtoparkAdi");
        QCOMPARE(items(lot), (QStringList{"Ana Otopark", "Kuzey Otopark"}));
        // The row made by addPanel already carries this lot name, so the list opens on it.
        QCOMPARE(lot->currentText(), QString("Ana Otopark"));
        pick(lot, "Kuzey Otopark");
        press(screen.get(), "Kaydet");
        QCOMPARE(panel("KAPIADI", 1), Value{std::string("Kuzey Otopark")});
    }

    // The lot's name is stored in the panel as text: renaming the lot leaves it.
    void renamedLotKeepsThePanelsText() {
        addLot("Ana Otopark");
        test::addPanel(db(), 1, "10.0.0.1", 5600, "AA01");
        db().execute("UPDATE KAPITANIM SET KAPIAD = 'Batı Otopark'");
        db().commitRetaining();
        auto screen = openPanels();
        auto* lot = child<QComboBox>(screen.get(), "OtoparkAdi");
        // No lot has this name any more, yet the box still shows the panel's own text next to the
        // current lots.
        QCOMPARE(lot->currentText(), QString("Ana Otopark"));
        QVERIFY(items(lot).contains("Batı Otopark"));
        // Changing another field makes Kaydet really write the row. Had the box slipped to an
        // existing lot, KAPIADI would change along with it.
        type(screen.get(), "PanelAdi", "Batı Kapısı");
        press(screen.get(), "Kaydet");
        QCOMPARE(panel("KAPIADI", 1), Value{std::string("Ana Otopark")});
        QCOMPARE(panel("CIHAZADI", 1), Value{std::string("Batı Kapısı")});
    }

    // The small button opens the lot screen; the list is read again when it closes.
    void lotButtonOpensTheLotScreenAndRereadsTheList() {
        addLot("Ana Otopark");
        test::addPanel(db(), 1, "10.0.0.1", 5600, "AA01");
        auto screen = openPanels();
        QString caption;
        // Must be queued before the click below, which doesn't return until the lot screen closes.
        // The timer fires inside that screen's event loop and works it from there.
        QTimer::singleShot(0, [&] {
            QWidget* lots = QApplication::activeModalWidget();
            if (!lots || !qobject_cast<app::frmkapitanim*>(lots)) {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (qobject_cast<app::frmkapitanim*>(w) && w->isVisible()) {
                        lots = w;
                    }
                }
            }
            // The caption then stays empty and fails the comparison after the click.
            if (!lots) {
                return;
            }
            caption = lots->windowTitle();
            press(lots, "Yeni Kayıt");
            // Both screens have a field called OtoparkAdi: a line edit here, a combo box on the
            // panel screen. The screen passed in decides which one is meant.
            type(lots, "OtoparkAdi", "Doğu Otopark");
            press(lots, "Kaydet");
            press(lots, "Kapat");
        });
        child<QToolButton>(screen.get(), "OtoparkTanim")->click();
        QCOMPARE(caption, QString("Otopark Tanım"));
        QCOMPARE(prompt.asked(), info("Otopark Adı Kayıt Edildi"));
        auto* lot = child<QComboBox>(screen.get(), "OtoparkAdi");
        QCOMPARE(items(lot), (QStringList{"Ana Otopark", "Doğu Otopark"}));
        // Reading the list again must keep the panel's lot and not jump to the one just added.
        QCOMPARE(lot->currentText(), QString("Ana Otopark"));
    }

    // ---------------------------------------------------------------------------------------------
    // Both screens: moving, the grid, deleting

    void toolbarMovesThroughTheRows_data() {
        QTest::addColumn<bool>("lots");
        QTest::addColumn<QStringList>("buttons"); // first, prior, next, last
        QTest::newRow("panels") << false
                                << QStringList{"İlk Kayıt", "Önceki Kayıt", "Sonraki Kayıt", "Son Kayıt"};
        QTest::newRow("parking lots") << true << QStringList{"İlk", "Önce", "Sonra", "Son"};
    }
    void toolbarMovesThroughTheRows() {
        QFETCH(bool, lots);
        QFETCH(QStringList, buttons);
        for (int i = 1; i <= 3; ++i) {
            if (lots) {
                addLot("Otopark " + std::to_string(i));
            } else {
                test::addPanel(db(), i, "10.0.0." + std::to_string(i), 5600, "S" + std::to_string(i));
            }
        }
        std::unique_ptr<QWidget> screen;
        if (lots) {
            screen = openLots();
        } else {
            screen = openPanels();
        }
        auto* grid = child<QTableView>(screen.get(), "Grid");
        QCOMPARE(grid->model()->rowCount(), 3);
        auto at = [&]() { return text(screen.get(), "Sira"); };
        QCOMPARE(at(), QString("3"));
        QCOMPARE(grid->currentIndex().row(), 2);
        // Starting from row 3, the steps go first to 1, prior stays at 1, next to 2, last to 3,
        // next stays at 3, prior to 2. Both ends are thus tried twice, and the walk ends on row 2,
        // which the edit below relies on.
        const struct {
            int button;
            const char* sira;
        } steps[] = {{0, "1"}, {1, "1"}, {2, "2"}, {3, "3"}, {2, "3"}, {1, "2"}};
        for (const auto& s : steps) {
            press(screen.get(), buttons[s.button]);
            QCOMPARE(at(), QString(s.sira));
            // Grid rows count from 0 and Sira from 1.
            QCOMPARE(grid->currentIndex().row(), QString(s.sira).toInt() - 1);
        }
        // A change is stored without a question when the row moves.
        const char* field = lots ? "OtoparkAdi" : "SeriNo";
        type(screen.get(), field, "Yeni Ad");
        press(screen.get(), buttons[2]);
        QVERIFY(prompt.asked().empty());
        QCOMPARE(column(lots ? "KAPITANIM" : "PBAGLANTI", lots ? "KAPIAD" : "SERINO", 2),
                 Value{std::string("Yeni Ad")});
        // A click in the grid moves the fields to that row.
        const QRect cell = grid->visualRect(grid->model()->index(0, 1));
        // visualRect() gives viewport coordinates, so the click goes to the viewport and not to
        // the table.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(at(), QString("1"));
    }

    void deleteAsksFirst_data() {
        QTest::addColumn<bool>("lots");
        QTest::addColumn<bool>("yes");
        QTest::newRow("panel, yes") << false << true;
        QTest::newRow("panel, no") << false << false;
        QTest::newRow("lot, yes") << true << true;
        QTest::newRow("lot, no") << true << false;
    }
    void deleteAsksFirst() {
        QFETCH(bool, lots);
        QFETCH(bool, yes);
        const char* table = lots ? "KAPITANIM" : "PBAGLANTI";
        for (int i = 1; i <= 3; ++i) {
            if (lots) {
                addLot("Otopark " + std::to_string(i));
            } else {
                test::addPanel(db(), i, "10.0.0." + std::to_string(i), 5600, "S" + std::to_string(i));
            }
        }
        std::unique_ptr<QWidget> screen;
        if (lots) {
            screen = openLots();
        } else {
            screen = openPanels();
        }
        // The answer has to be queued first, because the question is asked while the button press
        // is still running.
        prompt.queueAnswer(yes);
        press(screen.get(), "Sil");
        QCOMPARE(prompt.asked(),
                 (std::vector<QueuedPrompt::Asked>{{QueuedPrompt::Kind::Confirm, kDeleteQuestion}}));
        QCOMPARE(test::countRows(db(), table), yes ? 2 : 3);
        // The screen opened on the last row, 3. After its deletion the fields show row 2; after a
        // "no" they stay on 3.
        QCOMPARE(text(screen.get(), "Sira"), QString(yes ? "2" : "3"));
        QCOMPARE(child<QTableView>(screen.get(), "Grid")->model()->rowCount(), yes ? 2 : 3);
    }

    // ---------------------------------------------------------------------------------------------
    // Parking lots

    void firstLotIsNumberedOneAndSaved() {
        auto screen = openLots();
        QCOMPARE(screen->windowTitle(), QString("Otopark Tanım"));
        QCOMPARE(text(screen.get(), "Sira"), QString("1"));
        type(screen.get(), "OtoparkAdi", "Ana Otopark");
        type(screen.get(), "Kapasitesi", "150");
        press(screen.get(), "Kaydet");
        QCOMPARE(prompt.asked(), info("Otopark Adı Kayıt Edildi"));
        QCOMPARE(column("KAPITANIM", "KAPIAD", 1), Value{std::string("Ana Otopark")});
        QCOMPARE(column("KAPITANIM", "KAPASITE", 1), Value{int64_t{150}});
        QCOMPARE(child<QTableView>(screen.get(), "Grid")->model()->index(0, 1).data().toString(),
                 QString("Ana Otopark"));
    }

    // Kaydet shows its message also when there was nothing to store.
    void lotSaveWithoutChangesStillConfirms() {
        addLot("Ana Otopark", 40);
        addLot("Kuzey Otopark", 60);
        auto screen = openLots();
        QCOMPARE(text(screen.get(), "OtoparkAdi"), QString("Kuzey Otopark"));
        press(screen.get(), "Kaydet");
        QCOMPARE(prompt.asked(), info("Otopark Adı Kayıt Edildi"));
        QCOMPARE(test::countRows(db(), "KAPITANIM"), 2);
        // The second part leaves a new row untouched and closes: it was numbered 2 + 1 = 3 on
        // screen but never reaches the table.
        press(screen.get(), "Yeni Kayıt");
        QCOMPARE(text(screen.get(), "Sira"), QString("3"));
        QCOMPARE(text(screen.get(), "OtoparkAdi"), QString());
        press(screen.get(), "Kapat");
        QCOMPARE(test::countRows(db(), "KAPITANIM"), 2);
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(PanelScreenTest)
#include "panel_screen_test.moc"
