/*
 * Runs the console window as an operator and the panels would: real widgets, a real database,
 * datagrams sent to the console's listener, and simulated relay panels that record the lines they
 * receive. A test builds a Workstation, writes rows over a second connection, calls start(), then
 * clicks, types or sends a datagram and compares grids, labels, photo, prompts and panel lines.
 * Whatever the start-up has to see must be in place before start(); later changes reach the
 * console by live reading, a menu entry or a refresh or reload call. Results that arrive
 * asynchronously are polled with a timeout, which also keeps the event loop running.
 */
#include "app/console/console_grids.h"
#include "app/console/frmmain.h"
#include "app/console/manual_area.h"
#include "cards/prompt.h"
#include "data/schema.h"
#include "panel_sim.h"
#include "session/data_module.h"
#include "session/settings.h"
#include "support/test_db.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUdpSocket>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

using namespace parkora;
using Kind = cards::QueuedPrompt::Kind;

namespace {

// An upper bound, not a delay: the waiting macros return as soon as their condition holds, so a
// generous value costs time only when a test fails.
constexpr int kWait = 30000; // ms an asynchronous step may take before the test gives up

// Lines a simulated panel received on its own thread.
class PanelLines {
public:
    // Runs on the panel's thread while the test thread may be polling size(), so the append needs
    // the lock.
    void add(const std::string& line) {
        std::lock_guard lock(m_);
        lines_.push_back(line);
    }
    // Hands out a copy made under the lock. A reference would let the test read the vector while
    // add() reallocates it.
    std::vector<std::string> lines() {
        std::lock_guard lock(m_);
        return lines_;
    }
    // Goes through lines() to get its locking. The mutex is not recursive, so a method of this
    // class must not hold m_ when it calls this one or lines().
    std::size_t size() { return lines().size(); }

private:
    std::mutex m_;
    std::vector<std::string> lines_;
};

// Binding to port 0 lets the system choose a free port. The probe closes on return, which frees
// the number for the listener to bind later.
quint16 freeUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// A TCP port on which nothing listens: taken and released again.
int closedTcpPort() {
    tools::RelayPanel panel(0, [](const std::string&) {});
    return panel.port();
}

// Builds a read for 15.03.2026 with the time as six digits: "081502" shows up in the console as
// 08:15:02. The tests below get an entry from direction '1' and an exit from '2'.
std::string readMessage(const std::string& tag, const std::string& hhmmss, int panel = 1, char dir = '1') {
    return tools::makeReadMessage("1234", panel, dir, tag, "150326", hhmmss);
}

// The command a panel is expected to receive. relayLine("1234", "001", "10") gives
// %DT12340010000000010000000**CR, where CR is the two letters, not a carriage return. The tests
// expect relays "10" for an entry and "01" for an exit.
std::string relayLine(const std::string& serial, const std::string& number, const std::string& relays) {
    return "%DT" + serial + number + "00000000" + relays + "000000**CR";
}

// Asks the model rather than the painted widget. A cell without a background yields a default
// brush, whose colour is black, so a missing colour cannot pass for one of the expected ones.
QColor background(const QAbstractItemModel* model, int row, int column) {
    return model->index(row, column).data(Qt::BackgroundRole).value<QBrush>().color();
}

QString cell(const QAbstractItemModel* model, int row, int column) {
    return model->index(row, column).data().toString();
}

// One workstation with its console: the database file, the settings, the data module on a
// connection of its own. `tdb.db()` is another workstation on the same database.
struct Workstation {
    // Declared first and therefore destroyed last: members go in reverse order, so the data module
    // and its connection are gone before the database they were opened on.
    test::TestDb tdb;
    test::TempDir dir;
    session::Settings settings{dir.path() / "parkora.ini"};
    std::unique_ptr<session::DataModule> dm;
    // Stands in for message boxes. asked() lists what the console wanted to show, so an empty list
    // means that the operator was not disturbed.
    cards::QueuedPrompt prompt;
    // Time stands still at 14:30:00 on 15.03.2026. A manual passage is stamped with it, while a
    // datagram brings its own time.
    data::FixedClock clock{data::Date{2026, 3, 15}, data::Time{14, 30, 0, 0}};
    std::unique_ptr<app::frmmain> console;
    int64_t searchResult = 0; // what the record search screen returns
    // Read when the login step runs inside startUp(), so a test that wants a refused login sets it
    // before start().
    bool loginAccepted = true;

    Workstation() {
        settings.setDataRoot(dir.path().string());
        settings.setDatabasePath(tdb.path());
        // A port picked for this workstation keeps the listener clear of a fixed port that
        // something else on the machine may hold.
        settings.setListenerPort(freeUdpPort());
        settings.setRelayTimeoutMs(3000);
        // The 30 is the repeat window in seconds: a second read of the same tag within it adds no
        // row. aNewRepeatWindowCountsAfterTheInstitutionIsReread builds on this value.
        test::addInstitution(tdb.db(), 30);
    }
    // The console holds references to the data module, settings, prompt and clock, and its
    // callbacks use this struct. Dropping it first, explicitly, means that it ends while all of
    // them still exist, whatever the order of the members.
    ~Workstation() { console.reset(); }

    // Writes made here stay invisible to the console until they are committed, as for any two
    // connections to one database.
    data::Connection& other() { return tdb.db(); }

    // Creates the console over a data module of its own and runs the start-up.
    void start(std::unique_ptr<data::Connection> connection = {}) {
        // A connection passed in replaces the one to the local test file. The console then works
        // on that database, while other() still points at the local one.
        dm = std::make_unique<session::DataModule>(connection ? std::move(connection) : tdb.open());
        console = std::make_unique<app::frmmain>(*dm, settings, prompt, clock);
        // Replaces the login dialog, which would block the test, and fills in the session fields
        // itself. The returned flag decides whether the start-up carries on or closes the console.
        console->setLoginStep([this](QWidget*) {
            dm->session.loginName = "yonetici yonetici";
            dm->session.loginState = loginAccepted ? session::LoginState::Ok : session::LoginState::Failed;
            return loginAccepted;
        });
        // Captures this, not a value, so a test can change searchResult between two presses of the
        // search button.
        console->setMemberSearch([this](QWidget*) { return searchResult; });
        console->resize(1500, 850);
        console->show();
        console->activateWindow();
        // Keyboard focus exists only in an active window, and manualPassageThroughTheWidgets
        // checks focusWidget(). The result is dropped on purpose, so a platform that does not
        // report activation does not stop the other tests here.
        static_cast<void>(QTest::qWaitForWindowActive(console.get()));
        // Comes last because the start-up runs the login step, which has to be installed by then.
        console->startUp();
    }

    // Looks a widget up by object name and type and returns null when either does not match. Most
    // callers use the result unchecked, so renaming a widget in the console breaks these tests at
    // once.
    template <class T> T* find(const char* name) const {
        return console->findChild<T*>(QString::fromUtf8(name));
    }
    QTableView* grid() const { return find<QTableView>("logGrid"); }
    // Null until the start-up has opened the log, and it stays null after a refused login. That is
    // why logRows() tests it first.
    QAbstractItemModel* log() const { return grid()->model(); }
    int logRows() const { return log() ? log()->rowCount() : 0; }
    QAbstractItemModel* panels() const { return find<QTableView>("panelList")->model(); }
    QString label(const char* name) const { return find<QLabel>(name)->text(); }
    // Turns the label's pixmap into an image so that pixels can be read. A label without a photo
    // gives a null image, which the tests take as "nothing shown".
    QImage photo() const {
        const QLabel* l = find<QLabel>("photo");
        return l->pixmap().isNull() ? QImage() : l->pixmap().toImage();
    }
    std::string photoFolder() const { return settings.photoReadFolder(); }

    // Stores a finished passage directly, past the console. The caller picks SIRA, the number that
    // orders the log, and CARINO, which selects the photo; a null Value for CARINO makes a passage
    // without a card.
    int64_t addPassageRow(int64_t sira, const data::Value& carino, const std::string& name = "Kayıt") {
        other().insertRow("ISLEM", {{"SIRA", sira},
                                    {"CARINO", carino},
                                    {"ADSOYAD", name},
                                    {"ACIKLAMA", std::string("Giriş Onaylandı Teşekkürler")}});
        // Without the commit the console's connection would not see the row.
        other().commitRetaining();
        return sira;
    }
};

// The folder has to end with a separator, because the file name is appended as it is. A failed
// QVERIFY marks the test as failed but leaves only this helper; the calling test runs on.
void writePhoto(const std::string& folder, const std::string& file, const QColor& colour) {
    QDir().mkpath(QString::fromStdString(folder));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    QVERIFY(image.save(QString::fromStdString(folder + file), "JPG", 95));
}

// A photo as the label holds it: near enough to the colour written (JPEG is lossy).
bool showsColour(const QImage& image, const QColor& colour) {
    // No photo counts as no match for any colour, and the return keeps pixelColor() from being
    // asked about an empty image.
    if (image.isNull()) {
        return false;
    }
    // One pixel in the middle is enough, since the photos are filled with a single colour. A
    // channel may be off by up to 23; the red (220, 20, 20) and blue (20, 20, 220) used below
    // differ by 200 in two channels, so one cannot pass for the other.
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    return std::abs(c.red() - colour.red()) < 24 && std::abs(c.green() - colour.green()) < 24 &&
           std::abs(c.blue() - colour.blue()) < 24;
}

// Drops the panel list down and double-clicks a row of it, as the operator picks a panel.
void pickPanel(const Workstation& w, int row) {
    QTest::mouseClick(w.find<QToolButton>("panelDropDownButton"), Qt::LeftButton);
    auto* list = w.find<QTableView>("panelDropDownList");
    QVERIFY(list->isVisible());
    // visualRect() answers in viewport coordinates, so the clicks go to the viewport, the widget
    // of an item view that receives the mouse.
    const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
    // An item view reports a double click only on the index it last saw pressed, so the plain
    // click has to come first.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    // A completed pick closes the list, so a list still open means that the double click was not
    // taken.
    QVERIFY(!list->isVisible());
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared; a
// test that is not declared as a slot here does not run. The tests share no state, because each
// one builds its own Workstation.
class ConsoleTest : public QObject {
    Q_OBJECT

private slots:
    // Some tests close their only window. By default that asks the application to quit, although
    // the tests after it still need it.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void startsWithTheLayoutTextsAndMenuInOrder();
    void anEmptyLogShowsNothing();
    void aFailedLoginClosesTheConsoleWithoutListening();
    void aStoredPassageBringsTheConsoleToTheNewRow();
    void rowBackgroundsFollowTheNumber();
    void panelStateCellsAreGreenOnlyForTheExactWord();
    void photoFollowsTheCurrentRow();
    void aPassageOfAnotherWorkstationIsReadLive();
    void manualPassageThroughTheWidgets();
    void gateOnlyOpeningAndAnUnreachablePanel();
    void listenerFailureIsShownAndTheConsoleStillWorks();
    void withoutPanelsNothingListensAndNothingIsShown();
    void onlyTheBarsPanelEntryRereadsThePanelTable();
    void aNewRepeatWindowCountsAfterTheInstitutionIsReread();
    void closingReleasesThePort();
    void twoWorkstationsThroughAServer();
};

// Texts are compared character by character, including the padding in " Genel Tanımlar   ". No
// panel is added, so no listener takes part here.
void ConsoleTest::startsWithTheLayoutTextsAndMenuInOrder() {
    Workstation w;
    w.start();
    QCOMPARE(w.console->windowTitle(), QStringLiteral("Tavlink OGS ve HGS Otopark Geçiş Programı"));
    QCOMPARE(w.label("banner"), QStringLiteral("TAVLINK HGS VE OGS OTOPARK GEÇİŞ PROGRAMI - "));
    QCOMPARE(w.label("unvani"), QStringLiteral("Deneme Sitesi"));
    QVERIFY(!w.find<QLabel>("titleImage")->pixmap().isNull());

    // Other tests address the log by column number, so this order is a contract for them: 0 is
    // Sıra, 6 Ad Soyad, 11 Etiket No, 14 İşlem Tipi, 17 Çıkış Saati and 18 Açıklama.
    QStringList captions;
    for (int i = 0; i < w.log()->columnCount(); ++i) {
        captions << w.log()->headerData(i, Qt::Horizontal).toString();
    }
    QCOMPARE(captions, (QStringList{"Sıra", "Durum", "Geçiş Tipi", "Kayıt Tipi", "No", "Tc Kimlik No",
                                    "Ad Soyad", "Firma Adı", "Blok Adı", "Daire No", "Ziyaret Edilen Kişi",
                                    "Etiket No", "Panel Adı", "Otopark Adı", "İşlem Tipi", "Tarih",
                                    "Giriş Saati", "Çıkış Saati", "Açıklama"}));
    captions.clear();
    for (int i = 0; i < w.panels()->columnCount(); ++i) {
        captions << w.panels()->headerData(i, Qt::Horizontal).toString();
    }
    QCOMPARE(captions, (QStringList{"Panel Adı", "İşlem", "Bağlantı IP", "Durumu"}));

    // The menu: every entry in order; those whose screens the program has are enabled.
    auto* bar = w.console->findChild<QMenuBar*>();
    QVERIFY(bar);
    QStringList entries;
    for (QAction* a : bar->actions()) {
        entries << a->text();
    }
    QCOMPARE(entries, (QStringList{"Üye Kayıt Giriş İşlemi", "Ziyaretçi Kayıt Giriş İşlemi",
                                   "Etiket Tanım İşlemi", "Panel Bağlantı Tanım", "Raporlar {Dökümler}",
                                   " Genel Tanımlar   ", "   Kapat     "}));
    // Index 3 is "Panel Bağlantı Tanım" and 6 is "Kapat". The positions follow from the list
    // compared just above, so a new entry shifts them.
    QVERIFY(bar->actions()[3]->isEnabled());
    QVERIFY(bar->actions()[6]->isEnabled());
    auto texts = [](QMenu* m) {
        QStringList t;
        for (QAction* a : m->actions()) {
            t << a->text();
        }
        return t;
    };
    QMenu* reports = bar->actions()[4]->menu();
    QCOMPARE(texts(reports),
             (QStringList{"Üye Kayıt Listeleri", "Ziyaretçi Kayıt Listeleri", "Günlük Geçiş Listeleri",
                          "Haftalık Geçiş Listeleri", "Aylık Geçiş Listeleri"}));
    QCOMPARE(
        texts(reports->actions()[0]->menu()),
        (QStringList{"Üye Detay Listesi", "Üye Telefon Listesi", "Üye Adres Listesi", "Üye Plaka Listesi",
                     "Firma Adına Göre Üye Listesi", "Blok Adına Göre Üye Listesi"}));
    QCOMPARE(texts(reports->actions()[1]->menu()),
             (QStringList{"Ziyaretçi Detay Listesi", "Ziyaret Edilen Üyelerin Listesi"}));
    const QStringList weekly{"Haftalık Üye Geçiş Listesi", "Haftalık Üye Geçiş Listesi (Firma Adına Göre)",
                             "Haftalık Üye Geçiş Listesi (Blok Adına Göre)",
                             "Haftalık Ziyaretçi Geçiş Listesi",
                             "Haftalık Ziyaretçi Geçiş Listesi (Ziyaret Edilen Üye Bazında)"};
    QCOMPARE(texts(reports->actions()[3]->menu()), weekly);
    // The number carried by an action restarts with the kind of report: 1 to 3 for members, 1 and
    // 2 for visitors. The number alone therefore does not identify a report.
    QList<int> variants;
    for (QAction* a : reports->actions()[3]->menu()->actions()) {
        variants << a->data().toInt();
    }
    QCOMPARE(variants, (QList<int>{1, 2, 3, 1, 2}));
    QMenu* general = bar->actions()[5]->menu();
    QCOMPARE(texts(general),
             (QStringList{"Kurum Firma Tanım", "Otopark Tanım", "Tipi Tanım", "Grup Tanım", "Departman Tanım",
                          "Blok Tanım", "Panel Bağlantı Tanım", "Sql Ekranı"}));
    // Within the general menu, 1 is "Otopark Tanım", 6 is the second way to the panel screen and 0
    // is "Kurum Firma Tanım".
    QVERIFY(general->actions()[1]->isEnabled());
    QVERIFY(general->actions()[6]->isEnabled());
    QVERIFY(!general->actions()[0]->isEnabled());

    auto* reason = w.find<QLineEdit>("reasonField");
    QCOMPARE(reason->placeholderText(), QStringLiteral("Bu açıklama kaydedilmez"));
    QVERIFY(w.find<QRadioButton>("entryRadio")->isChecked());
    QVERIFY(w.prompt.asked().empty());
}

void ConsoleTest::anEmptyLogShowsNothing() {
    Workstation w;
    test::addPanel(w.other(), 1, "", 5600, "1234");
    // A missing folder makes the console keep the photo it has. With the folder present, the empty
    // photo can only come from there being no row.
    QDir().mkpath(QString::fromStdString(w.photoFolder()));
    w.start();
    QVERIFY(w.console->startedUp());
    QCOMPARE(w.logRows(), 0);
    for (const char* name :
         {"adSoyad", "firmaAdi", "blokAdi", "daireNo", "plakaNo", "tarih", "saat", "aciklama"}) {
        QVERIFY2(w.label(name).isEmpty(), name);
    }
    QVERIFY(w.photo().isNull());
    QVERIFY(w.prompt.asked().empty());
}

// The login comes before everything else in the start-up: when it is refused, no log is opened, no
// port is bound and the window closes.
void ConsoleTest::aFailedLoginClosesTheConsoleWithoutListening() {
    Workstation w;
    test::addPanel(w.other(), 1, "", 5600, "1234");
    w.loginAccepted = false;
    w.start();
    QVERIFY(!w.console->isVisible());
    QVERIFY(!w.console->startedUp());
    // Port 0 is how the console reports that it is not listening.
    QCOMPARE(w.console->listenerPort(), quint16(0));
    QVERIFY(!w.log()); // no data set was opened
    QUdpSocket probe;  // the port was never taken
    QVERIFY(probe.bind(QHostAddress::Any, static_cast<quint16>(w.settings.listenerPort())));
}

// Follows one read all the way: datagram, decision, stored row, labels, relay command. A second
// read, of a blocked card, must store a row too but send no command.
void ConsoleTest::aStoredPassageBringsTheConsoleToTheNewRow() {
    Workstation w;
    // Has to outlive the panel, whose callback writes into it from another thread. Declaring it
    // first makes it the later of the two to be destroyed.
    PanelLines got;
    // Port 0 lets the simulated panel choose its port; the number is then stored in the panel row,
    // so the console connects to it.
    tools::RelayPanel panel(0, [&](const std::string& line) { got.add(line); });
    test::addPanel(w.other(), 1, "127.0.0.1", panel.port(), "1234");
    const int64_t ahmet = test::addCard(w.other(), "Ahmet", "Yılmaz",
                                        {{"FIRMADI", std::string("Örnek A.Ş.")},
                                         {"BLOKADI", std::string("B Blok")},
                                         {"DAIRENO", std::string("12")},
                                         {"PLAKANO", std::string("34 ABC 123")}});
    // A read carries only the tag number. This link leads from it to the card, and from there to
    // the name, flat and plate shown.
    test::addTagLink(w.other(), "0012345", ahmet);
    const int64_t ayse = test::addCard(w.other(), "Ayşe", "Kaya", {{"ENGELLE", std::string("True")}});
    test::addTagLink(w.other(), "0054321", ayse);
    w.start();
    QVERIFY(w.console->listenerPort() != 0);
    QCOMPARE(w.logRows(), 0);

    QVERIFY(tools::sendDatagram("127.0.0.1", w.console->listenerPort(), readMessage("0012345", "081502")));
    QTRY_COMPARE_WITH_TIMEOUT(w.logRows(), 1, kWait);
    // Only the row count is waited for. The labels are compared straight after it, so the console
    // has to fill them in the same step in which the row appears.
    QCOMPARE(w.label("adSoyad"), QStringLiteral("Ahmet Yılmaz"));
    QCOMPARE(w.label("firmaAdi"), QStringLiteral("Örnek A.Ş."));
    QCOMPARE(w.label("blokAdi"), QStringLiteral("B Blok"));
    QCOMPARE(w.label("daireNo"), QStringLiteral("12"));
    QCOMPARE(w.label("plakaNo"), QStringLiteral("34 ABC 123"));
    QCOMPARE(w.label("tarih"), QStringLiteral("15.03.2026"));
    QCOMPARE(w.label("saat"), QStringLiteral("08:15:02"));
    QCOMPARE(w.label("aciklama"), QStringLiteral("Giriş Onaylandı Teşekkürler"));
    // The command arrives on the panel's own thread, independent of the log, and so needs a wait
    // of its own.
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), std::size_t{1}, kWait);
    QCOMPARE(got.lines()[0], relayLine("1234", "001", "10"));

    // A blocked card a moment later: the newest row comes first and is the one shown.
    QVERIFY(tools::sendDatagram("127.0.0.1", w.console->listenerPort(),
                                readMessage("0054321", "081510", 1, '2')));
    QTRY_COMPARE_WITH_TIMEOUT(w.logRows(), 2, kWait);
    QCOMPARE(cell(w.log(), 0, 0), QStringLiteral("2"));
    QCOMPARE(cell(w.log(), 0, 6), QStringLiteral("Ayşe Kaya"));
    QCOMPARE(w.grid()->currentIndex().row(), 0);
    QCOMPARE(w.label("adSoyad"), QStringLiteral("Ayşe Kaya"));
    // The read had direction '2', hence "Çıkış" in the refusal.
    QCOMPARE(w.label("aciklama"), QStringLiteral("Engelli Çıkış Onaylanmadı"));
    QCOMPARE(got.size(), std::size_t{1}); // no command for a blocked card
    QVERIFY(w.prompt.asked().empty());    // panel traffic never shows a message
}

void ConsoleTest::rowBackgroundsFollowTheNumber() {
    Workstation w;
    // The log shows the highest number first, so row 0 holds 9, row 1 holds 8 and row 2 holds 7.
    // Odd numbers are expected in grey and even ones in white.
    for (int64_t sira : {7, 8, 9}) {
        w.addPassageRow(sira, sira);
    }
    w.start();
    QCOMPARE(w.logRows(), 3); // 9, 8, 7
    const QColor grey(235, 235, 235), white(255, 255, 255);
    const struct {
        int row;
        QColor colour;
    } cases[] = {{0, grey}, {1, white}, {2, grey}};
    for (const auto& c : cases) {
        // The first, a middle and the last column stand for the whole row, which has to be painted
        // from end to end.
        for (int column : {0, 6, 18}) {
            QCOMPARE(background(w.log(), c.row, column), c.colour);
            QCOMPARE(w.log()->index(c.row, column).data(Qt::ForegroundRole).value<QBrush>().color(),
                     QColor(Qt::black));
        }
    }
    // Rows 7 and 8 differ, 7 and 9 match, wherever they stand.
    QVERIFY(background(w.log(), 2, 0) != background(w.log(), 1, 0));
    QCOMPARE(background(w.log(), 2, 0), background(w.log(), 0, 0));
}

void ConsoleTest::panelStateCellsAreGreenOnlyForTheExactWord() {
    Workstation w;
    // Only the first entry is the exact word. The others are near misses: lower case, empty, null,
    // upper case and a trailing space. They catch a comparison that ignores case, trims or
    // stumbles over null.
    const data::Value states[] = {std::string("Bağlandı"), std::string("bağlandı"), std::string(""),
                                  data::Value{},           std::string("BAĞLANDI"), std::string("Bağlandı ")};
    for (int i = 0; i < static_cast<int>(std::size(states)); ++i) {
        test::addPanel(w.other(), i + 1, "", 5600, "000" + std::to_string(i));
    }
    w.start();
    // The listener marked every row; now they hold the states under test.
    for (int i = 0; i < static_cast<int>(std::size(states)); ++i) {
        w.other().execute("UPDATE PBAGLANTI SET ACIKLAMA = :A WHERE MAKINENO = :M",
                          {{"A", states[i]}, {"M", int64_t{i + 1}}});
    }
    w.other().commitRetaining();
    // The console does not follow these updates by itself here; the call makes it read the panel
    // table again. Writing the states before start() would be useless, since the listener would
    // overwrite them.
    w.console->refreshPanels();

    auto* dropDown = w.find<QTableView>("panelDropDownList");
    // The panel list and the drop-down present the same table, so both have to show the same text,
    // colours and icon.
    for (QAbstractItemModel* model : {w.panels(), dropDown->model()}) {
        QCOMPARE(model->rowCount(), static_cast<int>(std::size(states)));
        for (int row = 0; row < model->rowCount(); ++row) {
            // Row 0 holds the exact word. The remaining five show "Bağlanmadı", whatever text is
            // stored.
            const bool green = row == 0;
            const QModelIndex state = model->index(row, 3);
            QCOMPARE(state.data().toString(),
                     green ? QStringLiteral("Bağlandı") : QStringLiteral("Bağlanmadı"));
            QCOMPARE(background(model, row, 3), green ? QColor(0, 230, 0) : QColor(255, 0, 0));
            QCOMPARE(state.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(18, 18, 18));
            QVERIFY(state.data(Qt::FontRole).value<QFont>().bold());
            QVERIFY(!state.data(Qt::DecorationRole).value<QIcon>().isNull());
            QCOMPARE(cell(model, row, 0), QStringLiteral("Panel %1").arg(row + 1));
        }
        // One icon for connected, another for the rest.
        const QImage on = model->index(0, 3).data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage();
        const QImage off = model->index(1, 3).data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage();
        QVERIFY(on != off);
    }
}

void ConsoleTest::photoFollowsTheCurrentRow() {
    Workstation w;
    const QColor red(220, 20, 20), blue(20, 20, 220);
    // Photo files are named after CARINO, not SIRA: passage 5 belongs to card 1 and shows 1.jpg.
    writePhoto(w.photoFolder(), "1.jpg", red);
    writePhoto(w.photoFolder(), "3.jpg", blue);
    w.addPassageRow(1, int64_t{1}, "Kırmızı");
    w.addPassageRow(2, int64_t{2}, "Fotoğrafsız");
    w.addPassageRow(3, int64_t{3}, "Mavi");
    w.addPassageRow(4, data::Value{}, "Numarasız");
    w.addPassageRow(5, int64_t{1}, "Kırmızı");
    w.start();
    QVERIFY(showsColour(w.photo(), red)); // the newest row, number 5, card 1

    // Rows in the grid: 5, 4, 3, 2, 1. Each step moves the grid's current row.
    enum class Shows { Red, Blue, Nothing };
    // Grid row r holds passage 5 - r, so row 3 is passage 2 and row 4 is passage 1. The order of
    // the steps matters, because without the folder the result depends on the step before: row 2
    // belongs to the blue photo, yet red stays, as row 4 showed it last.
    const struct {
        int row;
        bool folder; // the photo folder exists
        Shows shows;
    } steps[] = {
        {3, true, Shows::Nothing},                            // card 2 has no photo file: cleared, not left
        {2, true, Shows::Blue},    {1, true, Shows::Nothing}, // no CARINO
        {4, true, Shows::Red},     {2, false, Shows::Red},    // without the folder the last photo stays
        {3, false, Shows::Red},    {2, true, Shows::Blue},
    };
    const QString folder = QString::fromStdString(w.photoFolder());
    // The last character, the separator, is cut off so that the new name lies beside the folder
    // and not inside it. Renaming instead of deleting keeps the photos for the final step.
    const QString hidden = folder.chopped(1) + QStringLiteral("-gizli");
    for (const auto& s : steps) {
        const bool there = QDir(folder).exists();
        // Renames only when the step wants the other state; several steps in a row share one.
        if (there != s.folder) {
            QVERIFY(s.folder ? QDir().rename(hidden, folder) : QDir().rename(folder, hidden));
        }
        w.grid()->setCurrentIndex(w.log()->index(s.row, 0));
        const QString context = QStringLiteral("row %1").arg(s.row);
        // The name follows the row even in the steps where the photo stays behind.
        QCOMPARE(w.label("adSoyad"), cell(w.log(), s.row, 6));
        switch (s.shows) {
        case Shows::Red:
            QVERIFY2(showsColour(w.photo(), red), qPrintable(context));
            break;
        case Shows::Blue:
            QVERIFY2(showsColour(w.photo(), blue), qPrintable(context));
            break;
        case Shows::Nothing:
            QVERIFY2(w.photo().isNull(), qPrintable(context));
            break;
        }
    }
}

void ConsoleTest::aPassageOfAnotherWorkstationIsReadLive() {
    Workstation w;
    w.addPassageRow(1, int64_t{1}, "Önceki Geçiş");
    w.start();
    QCOMPARE(w.logRows(), 1);
    // Makes the old row current on purpose. When the new one arrives on top, the console has to
    // leave the old row and go to row 0.
    w.grid()->setCurrentIndex(w.log()->index(0, 0));

    // Another workstation stores a passage on the same database.
    w.addPassageRow(2, int64_t{2}, "Diğer İstasyon");
    // Nothing is called on the console; it has to notice the commit of the other connection while
    // this wait runs the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(w.logRows(), 2, kWait);
    QCOMPARE(cell(w.log(), 0, 6), QStringLiteral("Diğer İstasyon"));
    QCOMPARE(w.grid()->currentIndex().row(), 0);
    QCOMPARE(w.label("adSoyad"), QStringLiteral("Diğer İstasyon"));
}

// Goes through the manual area with mouse and keyboard only: pick a panel, search a member, grant,
// then the cases in which pressing the button must do nothing.
void ConsoleTest::manualPassageThroughTheWidgets() {
    Workstation w;
    PanelLines got;
    tools::RelayPanel panel(0, [&](const std::string& line) { got.add(line); });
    test::addPanel(w.other(), 1, "127.0.0.1", panel.port(), "AB12", "True", "True");
    const int64_t ali = test::addCard(w.other(), "Ali", "Veli", {{"PLAKANO", std::string("06 XY 42")}});
    w.start();

    auto* field = w.find<QLineEdit>("panelField");
    auto* member = w.find<QLineEdit>("memberField");
    auto* reason = w.find<QLineEdit>("reasonField");
    auto* entry = w.find<QRadioButton>("entryRadio");
    auto* exit = w.find<QRadioButton>("exitRadio");
    auto* grant = w.find<QPushButton>("grantButton");

    // The panel list drops down; a double click picks the panel. Both relays set: the exit.
    pickPanel(w, 0);
    QCOMPARE(field->text(), QStringLiteral("Panel 1"));
    QVERIFY(exit->isChecked());
    QCOMPARE(QApplication::focusWidget(), member);

    // "Arama": the search returns the card.
    w.searchResult = ali;
    QTest::mouseClick(w.find<QPushButton>("searchButton"), Qt::LeftButton);
    QCOMPARE(member->text(), QStringLiteral("Ali Veli"));
    QCOMPARE(QApplication::focusWidget(), reason);
    QTest::keyClicks(reason, QStringLiteral("Etiket yok"));

    QTest::mouseClick(grant, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), std::size_t{1}, kWait);
    // "01" is the exit relay, in line with the direction preselected by the pick.
    QCOMPARE(got.lines()[0], relayLine("AB12", "001", "01"));
    QCOMPARE(w.logRows(), 1);
    QCOMPARE(cell(w.log(), 0, 2), QStringLiteral("Manuel Geçiş"));
    QCOMPARE(cell(w.log(), 0, 11), QStringLiteral("Manuel"));
    QCOMPARE(cell(w.log(), 0, 14), QStringLiteral("Çıkış"));
    // An exit fills column 17, the exit time, with the fixed clock's 14:30:00.
    QCOMPARE(cell(w.log(), 0, 17), QStringLiteral("14:30:00"));
    QCOMPARE(w.label("adSoyad"), QStringLiteral("Ali Veli"));
    QCOMPARE(w.label("plakaNo"), QStringLiteral("06 XY 42"));
    QCOMPARE(w.label("aciklama"), QStringLiteral("Çıkış Onaylandı Teşekkürler"));
    // The area is empty again; the reason stays as typed.
    QVERIFY(field->text().isEmpty());
    QVERIFY(member->text().isEmpty());
    QVERIFY(entry->isChecked());
    QCOMPARE(reason->text(), QStringLiteral("Etiket yok"));

    // Pressed again at once: nothing.
    QTest::mouseClick(grant, Qt::LeftButton);
    QCOMPARE(w.logRows(), 1);
    QCOMPARE(got.size(), std::size_t{1});

    // A name typed without a pick is no member: the area resets, nothing is logged.
    pickPanel(w, 0);
    // Differs from an empty member field, which opens the gate without a log row, as the next test
    // shows. Typed text without a pick sends no command at all.
    QTest::keyClicks(member, QStringLiteral("Ali Veli"));
    QTest::mouseClick(grant, Qt::LeftButton);
    QCOMPARE(w.logRows(), 1);
    QVERIFY(field->text().isEmpty());
    QVERIFY(member->text().isEmpty());
    QCOMPARE(got.size(), std::size_t{1});

    // A search that finds nothing empties the member field.
    QTest::keyClicks(member, QStringLiteral("Biri"));
    w.searchResult = 0;
    QTest::mouseClick(w.find<QPushButton>("searchButton"), Qt::LeftButton);
    QVERIFY(member->text().isEmpty());
    QVERIFY(w.prompt.asked().empty());
}

void ConsoleTest::gateOnlyOpeningAndAnUnreachablePanel() {
    Workstation w;
    PanelLines got;
    tools::RelayPanel panel(0, [&](const std::string& line) { got.add(line); });
    test::addPanel(w.other(), 7, "127.0.0.1", panel.port(), "0007", "False", "True");
    // Nothing listens on this port, so connecting is refused at once instead of running into the
    // relay timeout.
    test::addPanel(w.other(), 8, "127.0.0.1", closedTcpPort(), "0008", "True", "False");
    test::addCard(w.other(), "Ali", "Veli");
    w.start();
    auto* field = w.find<QLineEdit>("panelField");
    auto* entry = w.find<QRadioButton>("entryRadio");
    auto* grant = w.find<QPushButton>("grantButton");
    // Without a member: the barrier opens, nothing is logged, the choice stays for the next car.
    pickPanel(w, 0);
    // Sets the direction by hand, whatever the pick preselected. That is why relays "10" are
    // expected below.
    QTest::mouseClick(entry, Qt::LeftButton);
    QTest::mouseClick(grant, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), std::size_t{1}, kWait);
    // Works again immediately because the panel is still chosen, unlike after a logged passage,
    // which empties the area.
    QTest::mouseClick(grant, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), std::size_t{2}, kWait);
    // The panel number is padded to three digits, so 7 becomes "007"; "0007" is the serial from
    // the panel row.
    QCOMPARE(got.lines()[0], relayLine("0007", "007", "10"));
    QCOMPARE(got.lines()[1], relayLine("0007", "007", "10"));
    QCOMPARE(w.logRows(), 0);
    QCOMPARE(field->text(), QStringLiteral("Panel 7"));
    QVERIFY(entry->isChecked());

    // A panel that refuses the connection: an error box naming it; the choices stay.
    pickPanel(w, 1);
    // The card added above is the first in a fresh database and has number 1; the member field
    // checked at the end confirms it.
    w.searchResult = 1;
    QTest::mouseClick(w.find<QPushButton>("searchButton"), Qt::LeftButton);
    QTest::mouseClick(grant, Qt::LeftButton);
    // Compared without a wait: the refusal has to be reported before the click returns.
    QCOMPARE(w.prompt.asked().size(), std::size_t{1});
    const auto& box = w.prompt.asked()[0];
    QCOMPARE(box.kind, Kind::Error);
    QVERIFY2(box.text.find("\"Panel 8\" paneline ulaşılamadı") != std::string::npos, box.text.c_str());
    QVERIFY2(box.text.find("reddetti") != std::string::npos, box.text.c_str());
    // A passage whose command did not reach the panel is not logged, so the operator can press
    // again without leaving a false row.
    QCOMPARE(w.logRows(), 0);
    QCOMPARE(field->text(), QStringLiteral("Panel 8"));
    QCOMPARE(w.find<QLineEdit>("memberField")->text(), QStringLiteral("Ali Veli"));
}

void ConsoleTest::listenerFailureIsShownAndTheConsoleStillWorks() {
    Workstation w;
    PanelLines got;
    tools::RelayPanel panel(0, [&](const std::string& line) { got.add(line); });
    test::addPanel(w.other(), 1, "127.0.0.1", panel.port(), "1234");
    QUdpSocket taken; // another program holds the port
    // Has to happen before start(), which is when the listener tries to bind.
    QVERIFY(taken.bind(QHostAddress::Any, static_cast<quint16>(w.settings.listenerPort())));
    w.start();
    QVERIFY(w.console->startedUp());
    // Exactly one message, and the start-up still counts as done: a lost port costs only the reads
    // from panels.
    QCOMPARE(w.prompt.asked().size(), std::size_t{1});
    QCOMPARE(w.prompt.asked()[0], (cards::QueuedPrompt::Asked{Kind::Error, "Panele Bağlantı Kurulamadı"}));
    QCOMPARE(w.console->listenerPort(), quint16(0));
    QCOMPARE(cell(w.panels(), 0, 3), QStringLiteral("Bağlanmadı")); // nobody marked it

    // The manual area still opens the gate.
    pickPanel(w, 0);
    QTest::mouseClick(w.find<QPushButton>("grantButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), std::size_t{1}, kWait);
}

void ConsoleTest::withoutPanelsNothingListensAndNothingIsShown() {
    // No panel row is added, and that alone keeps the listener from starting. It is not an error,
    // so no message is expected.
    Workstation w;
    w.start();
    QVERIFY(w.console->startedUp());
    QCOMPARE(w.console->listenerPort(), quint16(0));
    QVERIFY(w.prompt.asked().empty());
    QUdpSocket probe;
    QVERIFY(probe.bind(QHostAddress::Any, static_cast<quint16>(w.settings.listenerPort())));
}

void ConsoleTest::onlyTheBarsPanelEntryRereadsThePanelTable() {
    Workstation w;
    test::addPanel(w.other(), 1, "", 5600, "0001");
    w.start();
    QCOMPARE(w.panels()->rowCount(), 1);
    auto* bar = w.console->findChild<QMenuBar*>();
    // The same screen is reachable from two places, but only the entry in the bar makes the
    // console read the panel table again afterwards.
    QAction* barEntry = bar->actions()[3];
    QAction* generalEntry = bar->actions()[5]->menu()->actions()[6];

    // Each entry opens the panel screen modally; the test closes it once it is up.
    auto openAndClose = [](QAction* action) {
        bool seen = false;
        // Has to be queued before trigger(), which does not return until the modal screen is
        // closed. The timer fires inside that screen's own event loop and closes it; queued after
        // trigger(), it would leave the test hanging.
        QTimer::singleShot(0, [&seen] {
            QWidget* screen = QApplication::activeModalWidget();
            // The title shows that the right screen came up. Another modal screen is closed as
            // well, but the function then returns false.
            seen = screen && screen->windowTitle() == QStringLiteral("Panel Bağlantı Ayarları");
            if (screen) {
                screen->close();
            }
        });
        action->trigger();
        return seen;
    };

    // A panel added meanwhile (by the screen or by anybody) ...
    test::addPanel(w.other(), 2, "", 5600, "0002");
    QVERIFY(openAndClose(generalEntry));
    QCOMPARE(w.panels()->rowCount(), 1); // ... stays out through " Genel Tanımlar   "
    QVERIFY(openAndClose(barEntry));
    QCOMPARE(w.panels()->rowCount(), 2); // ... and comes in through the bar
    // The drop-down has to gain the new panel together with the list, or it could not be picked by
    // hand.
    QCOMPARE(w.find<QTableView>("panelDropDownList")->model()->rowCount(), 2);
}

void ConsoleTest::aNewRepeatWindowCountsAfterTheInstitutionIsReread() {
    Workstation w;
    test::addPanel(w.other(), 1, "", 5600, "1234");
    test::addTagLink(w.other(), "0012345", test::addCard(w.other(), "Ali", "Veli"));
    test::addTagLink(w.other(), "0099999", test::addCard(w.other(), "Bekçi", "Kulübesi"));
    w.start();
    const quint16 port = w.console->listenerPort();
    QVERIFY(tools::sendDatagram("127.0.0.1", port, readMessage("0012345", "080000")));
    QTRY_COMPARE_WITH_TIMEOUT(w.logRows(), 1, kWait);

    // A new window saved by somebody counts only once the console reads the row again: 20 s
    // after the last passage is still inside the old 30 s. (The second card's read, handled
    // after it, shows that it was handled.)
    w.other().execute("UPDATE KOOPERATIF SET ZAMAN = 5");
    w.other().commitRetaining();
    // 08:00:20 lies 20 s after the stored passage: outside the new 5 s but inside the old 30 s, so
    // no row may appear. The second card then brings the count to 2, not 3.
    QVERIFY(tools::sendDatagram("127.0.0.1", port, readMessage("0012345", "080020")));
    QVERIFY(tools::sendDatagram("127.0.0.1", port, readMessage("0099999", "080021")));
    QTRY_COMPARE_WITH_TIMEOUT(w.logRows(), 2, kWait);
    QCOMPARE(w.label("adSoyad"), QStringLiteral("Bekçi Kulübesi"));

    w.console->reloadInstitution();
    // 08:00:10 lies 10 s after the stored 08:00:00 passage, inside the old 30 s but past the new 5
    // s. A third row therefore appears only if the reload took effect.
    QVERIFY(tools::sendDatagram("127.0.0.1", port, readMessage("0012345", "080010")));
    QTRY_COMPARE_WITH_TIMEOUT(w.logRows(), 3, kWait);
    QCOMPARE(w.label("adSoyad"), QStringLiteral("Ali Veli"));
    QCOMPARE(w.label("saat"), QStringLiteral("08:00:10"));
}

void ConsoleTest::closingReleasesThePort() {
    Workstation w;
    test::addPanel(w.other(), 1, "", 5600, "1234");
    w.start();
    const quint16 port = w.console->listenerPort();
    QVERIFY(port != 0);
    QUdpSocket probe;
    // DontShareAddress asks for the port exclusively, so the bind fails while the listener holds
    // it. The same socket tries again after the close and must then succeed.
    QVERIFY(!probe.bind(QHostAddress::Any, port, QUdpSocket::DontShareAddress));
    // Closing the window is enough to stop the listener; the console object still exists and now
    // reports port 0.
    w.console->close();
    QVERIFY(!w.console->isVisible());
    QCOMPARE(w.console->listenerPort(), quint16(0));
    QVERIFY(probe.bind(QHostAddress::Any, port, QUdpSocket::DontShareAddress));
}

void ConsoleTest::twoWorkstationsThroughAServer() {
    const char* server = std::getenv("PARKORA_TEST_SERVER");
    const char* password = std::getenv("PARKORA_TEST_SERVER_PASSWORD");
    // Without a server the test is skipped, not failed. An empty server name counts as not given,
    // whereas the password may be empty but has to be set.
    if (!server || !*server || !password) {
        QSKIP("no Firebird server given (PARKORA_TEST_SERVER)");
    }
    test::TempDir shared;
    // In the host:path form the path is opened by the server, so the server has to reach this
    // temporary folder under the same path.
    const std::string database = std::string(server) + ":" + (shared.path() / "SHARED.GDB").string();
    data::createDatabase(database, "SYSDBA", password);
    data::ConnectionParams params;
    params.database = database;
    params.password = password;
    {
        // The block ends this connection before the console starts. The commit inside it is what
        // makes the rows visible to both workstations.
        data::Connection setup(params);
        test::addInstitution(setup, 30);
        test::addPanel(setup, 1, "", 5600, "1234");
        test::addPanel(setup, 2, "", 5600, "5678");
        test::addTagLink(setup, "0012345", test::addCard(setup, "Uzak", "İstasyon"));
        test::addTagLink(setup, "0054321", test::addCard(setup, "Yerel", "İstasyon"));
        setup.commit();
    }

    // This workstation: a console on the shared database.
    Workstation w;
    // From here on the console works on the shared database. w.other() still refers to the local
    // file and is of no use for this test.
    w.start(std::make_unique<data::Connection>(params));
    QVERIFY(w.console->startedUp());
    QCOMPARE(w.logRows(), 0);

    // The other workstation: the gate runner, a program of its own on the same database.
    const quint16 otherPort = freeUdpPort();
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Passed through the environment, which keeps the password out of the runner's command line.
    env.insert(QStringLiteral("PARKORA_DB_PASSWORD"), QString::fromUtf8(password));
    other.setProcessEnvironment(env);
    other.setProcessChannelMode(QProcess::MergedChannels);
    other.start(QStringLiteral(PARKORA_GATE_RUNNER),
                {QStringLiteral("--database"), QString::fromStdString(database), QStringLiteral("--port"),
                 QString::number(otherPort)});
    QVERIFY(other.waitForStarted(kWait));
    QByteArray said;
    // Output is collected across the polls, as the word may arrive in pieces. The wait also ends
    // when the runner exits early, and the next check then prints what it said.
    QTRY_VERIFY_WITH_TIMEOUT(
        (said += other.readAll()).contains("listening") || other.state() != QProcess::Running, kWait);
    QVERIFY2(other.state() == QProcess::Running, said.constData());

    // A read decided by the other workstation appears in this console's log.
    QVERIFY(tools::sendDatagram("127.0.0.1", otherPort, readMessage("0012345", "090000")));
    QTRY_COMPARE_WITH_TIMEOUT(w.logRows(), 1, kWait);
    QCOMPARE(w.label("adSoyad"), QStringLiteral("Uzak İstasyon"));

    // A read decided here lands on top of it.
    QVERIFY(tools::sendDatagram("127.0.0.1", w.console->listenerPort(), readMessage("0054321", "090005", 2)));
    QTRY_COMPARE_WITH_TIMEOUT(w.logRows(), 2, kWait);
    QCOMPARE(cell(w.log(), 0, 6), QStringLiteral("Yerel İstasyon"));
    QCOMPARE(cell(w.log(), 1, 6), QStringLiteral("Uzak İstasyon"));

    // Only asks the runner to stop. Exit code 0 below requires it to shut down in an orderly way
    // instead of being killed.
    other.terminate();
    QVERIFY(other.waitForFinished(kWait));
    QCOMPARE(other.exitCode(), 0);
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(ConsoleTest)
#include "console_test.moc"
