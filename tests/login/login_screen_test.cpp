/*
 * Drives the login screens with simulated keys and clicks against a test database, and checks the
 * session, the stored rows and the queued messages afterwards. A login goes from LoginDialog to
 * InstitutionDialog, and its state becomes Ok once an institution is chosen. Login tests start
 * from a Workstation; client settings tests may use a bare TestDb. A modal dialog blocks the step
 * that opens it, so a WhenShown watcher has to exist before that step and acts from inside the
 * dialog's event loop.
 */
#include "cards/prompt.h"
#include "session/data_module.h"
#include "session/login.h"
#include "session/password.h"
#include "session/screens/client_settings_dialog.h"
#include "session/screens/institution_dialog.h"
#include "session/screens/login_dialog.h"
#include "session/settings.h"
#include "support/test_db.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace parkora;
using namespace parkora::session;
using Kind = cards::QueuedPrompt::Kind;

namespace {

const std::string kMaster = "yonetici";
const std::string kMasterPassword = "Ana Parola 1";

// Hashed once at first use and then shared by every Workstation in the run.
const std::string& masterHash() {
    static const std::string hash = hashPassword(kMasterPassword);
    return hash;
}

// A literal becomes a std::string before it becomes a Value, so there is no direct conversion from
// a char pointer.
data::Value text(const std::string& s) {
    return s;
}

// The Value fields can be null, which {} stands for; parola holds either the plain password or its
// hash.
struct Operator {
    std::string kullanici;
    data::Value parola, ad, soyad;
};

// One workstation before its login: database, settings with the master login, data module.
struct Workstation {
    // Declaration order matters. settings builds its path from dir, and dm works on a connection
    // opened from tdb; members are destroyed in reverse order, so dm goes before the database it
    // uses.
    test::TestDb tdb;
    test::TempDir dir;
    Settings settings{dir.path() / "parkora.ini"};
    std::unique_ptr<DataModule> dm;
    cards::QueuedPrompt prompt;

    // Leaves PERSONEL empty unless operators are given, which is the condition for the pre-filled
    // master login.
    explicit Workstation(const std::vector<Operator>& operators = {}) {
        settings.setMaster(kMaster, masterHash());
        settings.setDatabasePath(tdb.path());
        test::addInstitution(tdb.db(), 30);
        // The second institution, shown as row index 1 of the choice. Its Turkish letters check
        // that text survives the way from the database to the grid.
        tdb.db().insertRow(
            "KOOPERATIF",
            {{"BLGLKODU", 2.0}, {"UNVANI", text("Çamlıca Otoparkı")}, {"ODA", text("İstanbul Şişli")}});
        for (const auto& op : operators) {
            tdb.db().insertRow("PERSONEL", {{"SIRA", tdb.db().nextNumber("PERSONEL")},
                                            {"KULLANICI", op.kullanici},
                                            {"PAROLA", op.parola},
                                            {"AD", op.ad},
                                            {"SOYAD", op.soyad}});
        }
        // The data module reads through a connection of its own, which sees these rows only once
        // they are committed.
        tdb.db().commitRetaining();
        openDataModule();
    }
    // Separate from the constructor so that a test can drop the module, change the schema and open
    // it again.
    void openDataModule() { dm = std::make_unique<DataModule>(tdb.open()); }
    // Sets the host on institution 1 and commits at once, so that the data module's connection can
    // read it.
    void setRegister(const std::string& host) {
        tdb.db().execute("UPDATE KOOPERATIF SET REGISTER = :R WHERE BLGLKODU = 1", {{"R", text(host)}});
        tdb.db().commitRetaining();
    }
    // The master signs in under its name written twice, "yonetici yonetici"; an operator's login
    // name is the bare KULLANICI.
    std::string masterLoginName() const { return kMaster + " " + kMaster; }
};

// The three operators differ in what is stored: a plain password, a hashed one, and null AD and
// SOYAD beside a valid password.
const Operator kAli{"ali", text("Parola1"), text("Ali"), text("Kaya")};
const Operator kSukru{"şükrü", text(hashPassword("Çağ1ı")), text("Şükrü"), text("Öztürk")};
const Operator kNameless{"isimsiz", text("Parola2"), {}, {}};

// Runs `act` on the first visible window of type T as soon as the event loop shows one: the
// way to reach a modal dialog that the step under test opens and waits on. Stops polling when
// destroyed.
template <class T> class WhenShown {
public:
    // The callback captures this, so a watcher has to stay where it was built; its QTimer member
    // already rules out copying. The connection ends with the timer.
    explicit WhenShown(std::function<void(T*)> act) : act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(5);
    }
    bool ran() const { return ran_; }

private:
    // Runs from the event loop of the dialog that is blocking the test. Hidden windows are in the
    // list as well, hence the check for visibility.
    void poll() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<T*>(w); window && window->isVisible()) {
                // Stopped before act_ runs, because act_ may open an event loop of its own, and
                // the timer would then start the same action a second time.
                timer_.stop();
                // Set before the action, so ran() tells that the window appeared and not that the
                // checks in the action passed.
                ran_ = true;
                act_(window);
                // A failed check left the window open: end it, or the step under test waits
                // for ever.
                if (QTest::currentTestFailed() && window->isVisible()) {
                    window->done(QDialog::Rejected);
                }
                // The list is a snapshot, and act_ may have destroyed windows in it, so the loop
                // must not go on.
                return;
            }
        }
    }
    std::function<void(T*)> act_;
    QTimer timer_;
    bool ran_ = false;
};

// QVERIFY can only leave a void function, so a wrong widget name ends the whole run here instead
// of passing a null pointer on to the test.
template <class T> T* child(QWidget* parent, const char* name) {
    T* w = parent->findChild<T*>(QString::fromLatin1(name));
    if (!w) {
        qFatal("no widget %s", name);
    }
    return w;
}

// Key by key, as the keyboard sends them; QTest::keyClicks knows only ASCII.
void typeText(QWidget* field, const QString& typed) {
    // Walks over UTF-16 units; the Turkish letters typed here take one unit each.
    for (const QChar c : typed) {
        // The character travels as the text of the event, so no key code is needed for letters
        // such as ş or ğ.
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Clears the field by keyboard and not with clear() or setText(), because QLineEdit emits
// textEdited for the former only. An empty string just empties the field.
void typeInto(QLineEdit* field, const std::string& typed) {
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    typeText(field, QString::fromStdString(typed));
}

// A cell that was never given an item returns null and reads as empty text here.
QString cellText(QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

// visualRect() gives viewport coordinates, so the events go to the viewport and not to the grid
// itself.
void doubleClickRow(QTableWidget* grid, int row) {
    const QPoint cell = grid->visualRect(grid->model()->index(row, 1)).center();
    // What the mouse sends: press and release, then the second press as a double click.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
}

// A column name cannot be a bound parameter, so it is joined into the statement; callers pass
// fixed names. Null comes back as empty text, and isNullIn() is there to tell the two apart.
std::string storedText(data::Connection& db, const char* column, int blglkodu) {
    return textOf(db.queryValue(std::string("SELECT ") + column + " FROM KOOPERATIF WHERE BLGLKODU = :K",
                                {{"K", static_cast<double>(blglkodu)}}));
}

bool isNullIn(data::Connection& db, const char* column, int blglkodu) {
    return data::isNull(
        db.queryValue(std::string("SELECT ") + column + " FROM KOOPERATIF WHERE BLGLKODU = :K",
                      {{"K", static_cast<double>(blglkodu)}}));
}

// Typed credentials and what the login screen makes of them.
struct TypedCase {
    const char* what;
    std::vector<Operator> operators;
    std::string name, password;
    bool accepted;
    std::string loginName; // when accepted
};

// The refused cases expect an empty login name. The master is accepted even though an operator
// exists, and the nameless operator is refused despite the right password. The quoted name must
// reach the query as plain data. The filler counts as an ordinary wrong password when it was typed
// and not pre-filled.
const std::vector<TypedCase>& typedCases() {
    static const std::vector<TypedCase> cases = {
        {"operator with its password", {kAli}, "ali", "Parola1", true, "ali"},
        {"Turkish name and hashed password", {kSukru}, "şükrü", "Çağ1ı", true, "şükrü"},
        {"master password typed", {kAli}, kMaster, kMasterPassword, true, kMaster + " " + kMaster},
        {"wrong password", {kAli}, "ali", "parola1", false, ""},
        {"Turkish password of another spelling", {kSukru}, "şükrü", "ÇAĞ1I", false, ""},
        {"master name, wrong password", {kAli}, kMaster, "yanlis", false, ""},
        {"operator without a name", {kNameless}, "isimsiz", "Parola2", false, ""},
        {"name with a quote", {kAli}, "ali' OR '1'='1", "x' OR '1'='1", false, ""},
        {"filler typed while operators exist", {kAli}, kMaster, LoginDialog::kPasswordFiller, false, ""},
    };
    return cases;
}

// The pre-filled fields changed by the operator before "Giriş" (PERSONEL empty).
struct EditedPrefillCase {
    const char* what;
    std::string name;     // empty: leave "Kullanıcı" as filled
    std::string password; // empty: leave "Parola" as filled
    bool accepted;
};

// The first and third cases end with the same text in the password field, yet only the untouched
// one is accepted. The login therefore has to depend on whether the field was edited, not on what
// it contains. The last case shows that the filler is good for the pre-filled name only.
const std::vector<EditedPrefillCase>& editedPrefillCases() {
    static const std::vector<EditedPrefillCase> cases = {
        {"untouched", "", "", true},
        {"master password typed over the filler", "", kMasterPassword, true},
        {"filler typed back by hand", "", LoginDialog::kPasswordFiller, false},
        {"other name, filler left", "baska", "", false},
    };
    return cases;
}

struct KoopRow {
    int blglkodu;
    data::Value reg, folder;
};

// The client settings screen: rows before, what is typed, what the first row holds after.
struct SaveCase {
    // typedRegister and typedFolder are also the values expected in savedRow afterwards.
    const char* what;
    std::vector<KoopRow> rows; // inserted in this order
    QString shownRegister, shownFolder;
    std::string typedRegister, typedFolder; // empty: clear the field
    int savedRow;
};

// The second case inserts number 2 before number 1, so taking the first inserted row would show
// "ikinci" and fail. With no row at all, saving has to create number 1.
const std::vector<SaveCase>& saveCases() {
    static const std::vector<SaveCase> cases = {
        {"one row without settings", {{1, {}, {}}}, "", "", "ANAMAKINE", "/srv/parkora/foto", 1},
        {"the lowest number is the first row",
         {{2, text("ikinci"), text("/b")}, {1, text("birinci"), text("/a")}},
         "birinci",
         "/a",
         "192.168.1.10",
         "/srv/Fotoğraflar",
         1},
        {"emptied fields store null",
         {{1, text("ANAMAKINE"), text("/srv/foto")}},
         "ANAMAKINE",
         "/srv/foto",
         "",
         "",
         1},
        {"no row yet", {}, "", "", "ANAMAKINE", "/srv/foto", 1},
    };
    return cases;
}

} // namespace

// Qt Test runs the private slots as tests and calls the slot with the _data suffix first, then the
// test once for each row it added. No state is kept in the class, so a test does not depend on the
// order of the others.
class LoginScreenTest : public QObject {
    Q_OBJECT

private slots:
    // PERSONEL empty: the master name and a filler are offered, "Giriş" logs in, the institution
    // choice follows and the whole login ends Ok.
    void emptyOperatorTableLogsTheMasterIn_data() {
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("Giriş clicked") << false;
        QTest::newRow("Enter on the focused Giriş") << true;
    }
    void emptyOperatorTableLogsTheMasterIn() {
        QFETCH(bool, byEnter);
        Workstation ws;
        // A failed QVERIFY or QCOMPARE in the callback leaves only the callback. This flag is set
        // after the last of its checks and shows that they were all reached.
        bool checked = false;
        // Both watchers must exist before runLogin(), which returns only when the dialogs are
        // done.
        WhenShown<LoginDialog> login([&](LoginDialog* dialog) {
            auto* user = child<QLineEdit>(dialog, "kullanici");
            auto* password = child<QLineEdit>(dialog, "parola");
            auto* signIn = child<QPushButton>(dialog, "giris");
            QCOMPARE(dialog->windowTitle(),
                     QStringLiteral("Tavlink OGS ve HGS Otopark Geçiş Takip Programı"));
            QCOMPARE(user->text(), QString::fromStdString(kMaster));
            QVERIFY(!password->text().isEmpty());
            // The filler consists of asterisks alone, so its text gives nothing away even apart
            // from the hidden echo mode.
            QVERIFY(password->text().count(QLatin1Char('*')) == password->text().size());
            QCOMPARE(password->echoMode(), QLineEdit::Password);
            // With everything filled in, the focus starts on the button, which is why a single
            // Enter is enough to log in.
            QCOMPARE(dialog->focusWidget(), signIn);
            checked = true;
            if (byEnter) {
                QTest::keyClick(signIn, Qt::Key_Return);
            } else {
                QTest::mouseClick(signIn, Qt::LeftButton);
            }
        });
        // Collected in the callback and compared after the login has returned.
        QStringList headers;
        int rows = 0;
        WhenShown<InstitutionDialog> choice([&](InstitutionDialog* dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Kurum / Firma Seçimi"));
            auto* grid = child<QTableWidget>(dialog, "kurumlar");
            for (int c = 0; c < grid->columnCount(); ++c) {
                headers << grid->horizontalHeaderItem(c)->text();
            }
            rows = grid->rowCount();
            QCOMPARE(cellText(grid, 1, 0), QStringLiteral("2"));
            QCOMPARE(cellText(grid, 1, 1), QStringLiteral("Çamlıca Otoparkı"));
            QCOMPARE(cellText(grid, 1, 2), QStringLiteral("İstanbul Şişli"));
            // Picks the second row, so an institution of "2" in the session cannot come from a
            // default to the first one.
            doubleClickRow(grid, 1);
        });

        const bool ok = runLogin(*ws.dm, ws.settings, ws.prompt);

        QVERIFY(checked);
        QVERIFY(choice.ran());
        QCOMPARE(headers,
                 (QStringList{QStringLiteral("Sıra"), QStringLiteral("Ünvanı"), QStringLiteral("Oda")}));
        QCOMPARE(rows, 2);
        QVERIFY(ok);
        QCOMPARE(ws.dm->session.loginState, LoginState::Ok);
        QCOMPARE(ws.dm->session.loginName, ws.masterLoginName());
        QCOMPARE(ws.dm->session.institution, std::string("2"));
        QVERIFY(ws.prompt.asked().empty());
    }

    void editedPrefill_data() {
        // The column carries an index because QFETCH works with types known to Qt's meta-type
        // system; the test looks the struct up again.
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < editedPrefillCases().size(); ++i) {
            QTest::newRow(editedPrefillCases()[i].what) << static_cast<int>(i);
        }
    }
    void editedPrefill() {
        QFETCH(int, index);
        const EditedPrefillCase& c = editedPrefillCases()[static_cast<std::size_t>(index)];
        Workstation ws;
        LoginDialog dialog(*ws.dm, ws.settings, ws.prompt);
        // The pre-fill happens on show, so the fields can be edited only after it.
        dialog.show();
        // An empty entry means that the field is not touched at all, which is different from
        // clearing it.
        if (!c.name.empty()) {
            typeInto(child<QLineEdit>(&dialog, "kullanici"), c.name);
        }
        if (!c.password.empty()) {
            typeInto(child<QLineEdit>(&dialog, "parola"), c.password);
        }
        // The choice opens out of the click on "Giriş" below, so its watcher has to be waiting
        // already.
        WhenShown<InstitutionDialog> choice(
            [](InstitutionDialog* d) { doubleClickRow(child<QTableWidget>(d, "kurumlar"), 0); });
        QTest::mouseClick(child<QPushButton>(&dialog, "giris"), Qt::LeftButton);

        QCOMPARE(choice.ran(), c.accepted);
        // Accepted or refused, one press closes the screen; only the dialog result and the login
        // state differ.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), c.accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(ws.dm->session.loginState, c.accepted ? LoginState::Ok : LoginState::Failed);
        QVERIFY(ws.prompt.asked().empty());
    }

    // Typed credentials reach the login as typed; refused ones end it without a message.
    void typedCredentials_data() {
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < typedCases().size(); ++i) {
            QTest::newRow(typedCases()[i].what) << static_cast<int>(i);
        }
    }
    void typedCredentials() {
        QFETCH(int, index);
        const TypedCase& c = typedCases()[static_cast<std::size_t>(index)];
        // Unlike the tests with an empty operator table, this one gets its operators from the
        // case.
        Workstation ws(c.operators);
        LoginDialog dialog(*ws.dm, ws.settings, ws.prompt);
        dialog.show();
        auto* user = child<QLineEdit>(&dialog, "kullanici");
        QVERIFY(user->text().isEmpty()); // operators exist: nothing is pre-filled
        QCOMPARE(dialog.focusWidget(), user);
        // The fields start empty here, so the text is typed without clearing first.
        typeText(user, QString::fromStdString(c.name));
        typeText(child<QLineEdit>(&dialog, "parola"), QString::fromStdString(c.password));
        WhenShown<InstitutionDialog> choice(
            [](InstitutionDialog* d) { doubleClickRow(child<QTableWidget>(d, "kurumlar"), 0); });
        QTest::mouseClick(child<QPushButton>(&dialog, "giris"), Qt::LeftButton);

        QCOMPARE(choice.ran(), c.accepted);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(ws.dm->session.loginState, c.accepted ? LoginState::Ok : LoginState::Failed);
        QCOMPARE(ws.dm->session.loginName, c.loginName);
        // The callback picks row 0, which is institution 1; a refused login leaves the field
        // empty.
        QCOMPARE(ws.dm->session.institution, std::string(c.accepted ? "1" : ""));
        QVERIFY(ws.prompt.asked().empty());
    }

    // Three ways out that must end alike: the login fails, no institution is asked for and no
    // message appears.
    void closingWithoutGirisIsKapat_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Kapat") << "kapat";
        QTest::newRow("close box") << "close";
        QTest::newRow("Escape in a field") << "escape";
    }
    void closingWithoutGirisIsKapat() {
        QFETCH(QString, how);
        Workstation ws;
        bool ok = true;
        WhenShown<LoginDialog> login([&](LoginDialog* dialog) {
            if (how == "kapat") {
                QTest::mouseClick(child<QPushButton>(dialog, "kapat"), Qt::LeftButton);
            } else if (how == "close") {
                dialog->close();
            } else {
                // The key goes to the field and not to the dialog, since that is where the
                // operator's focus would be.
                QTest::keyClick(child<QLineEdit>(dialog, "kullanici"), Qt::Key_Escape);
            }
        });
        // Not expected to run. If the choice did open, this closes it, so that runLogin() returns
        // and the check below fails instead of the test hanging.
        WhenShown<InstitutionDialog> choice([](InstitutionDialog* d) { d->done(QDialog::Accepted); });
        ok = runLogin(*ws.dm, ws.settings, ws.prompt);
        QVERIFY(login.ran());
        QVERIFY(!ok);
        QVERIFY(!choice.ran());
        QCOMPARE(ws.dm->session.loginState, LoginState::Failed);
        QVERIFY(ws.prompt.asked().empty());
    }

    // Enter moves along the fields and never presses "Giriş" from a field; the tab order is
    // "Kullanıcı", "Parola", the connection button, "Giriş", "Kapat".
    void enterAndTabOrder() {
        Workstation ws({kAli});
        LoginDialog dialog(*ws.dm, ws.settings, ws.prompt);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog)); // the navigator follows the real focus
        auto* user = child<QLineEdit>(&dialog, "kullanici");
        auto* password = child<QLineEdit>(&dialog, "parola");
        QVERIFY(user->hasFocus());
        QTest::keyClicks(user, QStringLiteral("ali"));
        // The main Enter key is Key_Return and the one on the keypad is Key_Enter, so the two
        // fields are left with one of each.
        QTest::keyClick(user, Qt::Key_Return);
        // Delivers pending events, so that a focus change which was posted has taken effect before
        // it is read.
        QCoreApplication::processEvents();
        QCOMPARE(dialog.focusWidget(), password);
        QTest::keyClicks(password, QStringLiteral("Parola1"));
        QTest::keyClick(password, Qt::Key_Enter, Qt::KeypadModifier);
        QCoreApplication::processEvents();
        QCOMPARE(dialog.focusWidget(), child<QPushButton>(&dialog, "baglanti"));
        // Name and password are both correct at this point, so a login triggered by Enter would
        // show up as a closed dialog or a state other than Pending.
        QVERIFY(dialog.isVisible());
        QCOMPARE(ws.dm->session.loginState, LoginState::Pending);

        QList<QWidget*> order;
        QWidget* w = user;
        // The focus chain also holds widgets that Tab passes over, such as labels; the inner loop
        // skips them, leaving the five stops an operator meets.
        for (int i = 0; i < 5; ++i, w = w->nextInFocusChain()) {
            while (!(w->focusPolicy() & Qt::TabFocus)) {
                w = w->nextInFocusChain();
            }
            order << w;
        }
        const QList<QWidget*> expected{user, password, child<QPushButton>(&dialog, "baglanti"),
                                       child<QPushButton>(&dialog, "giris"),
                                       child<QPushButton>(&dialog, "kapat")};
        QCOMPARE(order, expected);
        QVERIFY(ws.prompt.asked().empty());
        dialog.done(QDialog::Rejected);
    }

    // The connection button opens the client settings of this computer's database; the login
    // screen stays pending behind it.
    void connectionButtonOpensTheClientSettings() {
        Workstation ws({kAli});
        // Set after the data module was opened, so the settings screen has to read the value from
        // the database.
        ws.setRegister("anamakina");
        LoginDialog dialog(*ws.dm, ws.settings, ws.prompt);
        dialog.show();
        QString shown;
        WhenShown<ClientSettingsDialog> settings([&](ClientSettingsDialog* d) {
            shown = child<QLineEdit>(d, "register")->text();
            // Closes only the settings; the login dialog behind it is checked for still being
            // visible.
            d->close();
        });
        QTest::mouseClick(child<QPushButton>(&dialog, "baglanti"), Qt::LeftButton);
        QVERIFY(settings.ran());
        QCOMPARE(shown, QStringLiteral("anamakina"));
        QVERIFY(dialog.isVisible());
        QCOMPARE(ws.dm->session.loginState, LoginState::Pending);
        dialog.done(QDialog::Rejected);
    }

    // REGISTER names a computer that does not answer: the message, then the client settings to
    // correct it, then the login screen again; the next "Giriş" works on this computer.
    void unreachableSharedDatabaseOffersTheClientSettings() {
        Workstation ws;
        ws.setRegister("127.0.0.1/1"); // port 1 of the loopback refuses at once
        LoginDialog dialog(*ws.dm, ws.settings, ws.prompt);
        dialog.show();
        QString shownRegister;
        // A copy of the messages taken when the settings screen appears, which proves that the
        // message came before it and not after.
        std::vector<cards::QueuedPrompt::Asked> askedBefore;
        WhenShown<ClientSettingsDialog> settings([&](ClientSettingsDialog* d) {
            askedBefore = ws.prompt.asked();
            auto* reg = child<QLineEdit>(d, "register");
            shownRegister = reg->text();
            // Emptying the host and saving makes this computer work on its own database.
            typeInto(reg, "");
            QTest::mouseClick(child<QPushButton>(d, "kaydet"), Qt::LeftButton);
        });
        // Returns after the message and the settings screen have both been dealt with.
        QTest::mouseClick(child<QPushButton>(&dialog, "giris"), Qt::LeftButton);

        QVERIFY(settings.ran());
        const std::vector<cards::QueuedPrompt::Asked> message{{Kind::Information, kUnreachableMessage}};
        QCOMPARE(askedBefore, message);
        QCOMPARE(shownRegister, QStringLiteral("127.0.0.1/1"));
        QVERIFY(dialog.isVisible());
        QCOMPARE(ws.dm->session.loginState, LoginState::Pending);
        // The cleared host is stored as null, read here over a connection other than the data
        // module's.
        QVERIFY(isNullIn(ws.tdb.db(), "REGISTER", 1));

        WhenShown<InstitutionDialog> choice(
            [](InstitutionDialog* d) { doubleClickRow(child<QTableWidget>(d, "kurumlar"), 0); });
        // The fields are not touched between the two presses, so the untouched filler still counts
        // after the first attempt.
        QTest::mouseClick(child<QPushButton>(&dialog, "giris"), Qt::LeftButton);
        QVERIFY(choice.ran());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(ws.dm->session.loginState, LoginState::Ok);
        // Without a REGISTER host the mode comes out as Server.
        QCOMPARE(ws.dm->session.mode, ConnectionMode::Server);
        QCOMPARE(ws.dm->session.loginName, ws.masterLoginName());
        // Still the single message from the first press.
        QCOMPARE(ws.prompt.asked(), message);
    }

    // A database error is shown with the server's text, and "Giriş" can be pressed again.
    void databaseErrorKeepsTheLoginScreenOpen() {
        Workstation ws;
        // Closes the module's connection first, so that it cannot be using the table while it is
        // dropped.
        ws.dm.reset();
        ws.tdb.db().executeImmediate("DROP TABLE PERSONEL");
        // The reopened module has to find the table gone, so the drop is committed before it
        // connects.
        ws.tdb.db().commit();
        ws.openDataModule();
        LoginDialog dialog(*ws.dm, ws.settings, ws.prompt);
        dialog.show(); // the pre-fill reads PERSONEL
        // The failed pre-fill has already reported one error, so the counts in the loop start from
        // there: 2 after the first press and 3 after the second.
        QCOMPARE(ws.prompt.asked().size(), std::size_t{1});
        for (int press = 1; press <= 2; ++press) {
            typeInto(child<QLineEdit>(&dialog, "kullanici"), "ali");
            typeInto(child<QLineEdit>(&dialog, "parola"), "Parola1");
            QTest::mouseClick(child<QPushButton>(&dialog, "giris"), Qt::LeftButton);
            QCOMPARE(ws.prompt.asked().size(), std::size_t(1 + press));
            QCOMPARE(ws.prompt.asked().back().kind, Kind::Error);
            // The server's text names the missing table, which is enough to show that it was
            // passed through.
            QVERIFY(ws.prompt.asked().back().text.find("PERSONEL") != std::string::npos);
            QVERIFY(dialog.isVisible());
            QCOMPARE(ws.dm->session.loginState, LoginState::Pending);
        }
        // Giving up after an error counts as a failed login, not one left pending.
        dialog.reject();
        QCOMPARE(ws.dm->session.loginState, LoginState::Failed);
    }

    // Closing the choice without a row is refused with the message each time; a row chosen
    // then closes it.
    void institutionChoiceRefusesToCloseUntilARowIsChosen_data() {
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("double click") << false;
        QTest::newRow("Enter in the list") << true;
    }
    void institutionChoiceRefusesToCloseUntilARowIsChosen() {
        QFETCH(bool, byEnter);
        Workstation ws;
        LoginService service(*ws.dm, ws.settings);
        // Accepted credentials alone do not finish the login; the state stays Pending until an
        // institution is chosen, as the loop below checks.
        QCOMPARE(service.login(kMaster, kMasterPassword, false).outcome, LoginOutcome::Accepted);
        InstitutionDialog dialog(service, ws.prompt);
        dialog.show();
        auto* grid = child<QTableWidget>(&dialog, "kurumlar");
        // Odd attempts use the close box and even ones Escape, since the two reach the dialog by
        // different ways. Each must add exactly one message.
        for (int attempt = 1; attempt <= 4; ++attempt) {
            if (attempt % 2) {
                dialog.close();
            } else {
                QTest::keyClick(grid, Qt::Key_Escape);
            }
            QCOMPARE(ws.prompt.asked().size(), std::size_t(attempt));
            QCOMPARE(ws.prompt.asked().back(),
                     (cards::QueuedPrompt::Asked{Kind::Information, kChooseInstitutionMessage}));
            QVERIFY(dialog.isVisible());
            QCOMPARE(ws.dm->session.loginState, LoginState::Pending);
        }
        if (byEnter) {
            QTest::keyClick(grid, Qt::Key_Down);
            // One step down reaches row 1, so row 0 was current from the start. The refusals above
            // therefore show that a current row is not yet a choice.
            QCOMPARE(grid->currentRow(), 1);
            QTest::keyClick(grid, Qt::Key_Return);
        } else {
            doubleClickRow(grid, 1);
        }
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(ws.dm->session.institution, std::string("2"));
        QCOMPARE(ws.dm->session.loginState, LoginState::Ok);
        // Choosing a row adds no message to the four from the refused attempts.
        QCOMPARE(ws.prompt.asked().size(), std::size_t{4});
    }

    // With no KOOPERATIF row there is nothing to choose: the message once, then the login fails
    // instead of holding the operator in a screen that cannot be left.
    void institutionChoiceWithoutRowsFailsTheLogin() {
        Workstation ws;
        LoginService service(*ws.dm, ws.settings);
        QCOMPARE(service.login(kMaster, kMasterPassword, false).outcome, LoginOutcome::Accepted);
        // Deleted after the login and over the data module's own connection, so the dialog sees
        // the empty table without a commit.
        ws.dm->db().execute("DELETE FROM KOOPERATIF");
        InstitutionDialog dialog(service, ws.prompt);
        dialog.show();
        QCOMPARE(child<QTableWidget>(&dialog, "kurumlar")->rowCount(), 0);
        // Enter on an empty list must neither choose anything nor close the screen.
        QTest::keyClick(child<QTableWidget>(&dialog, "kurumlar"), Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        // One close is enough here, unlike with rows present, where it is refused each time.
        dialog.close();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(ws.prompt.asked(),
                 (std::vector<cards::QueuedPrompt::Asked>{{Kind::Information, kChooseInstitutionMessage}}));
        QCOMPARE(ws.dm->session.loginState, LoginState::Failed);
    }

    void clientSettingsSave_data() {
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < saveCases().size(); ++i) {
            QTest::newRow(saveCases()[i].what) << static_cast<int>(i);
        }
    }
    void clientSettingsSave() {
        QFETCH(int, index);
        const SaveCase& c = saveCases()[static_cast<std::size_t>(index)];
        test::TestDb tdb;
        // Inserted in the order the case lists them, which the case about the lowest number relies
        // on.
        for (const KoopRow& row : c.rows) {
            tdb.db().insertRow(
                "KOOPERATIF",
                {{"BLGLKODU", double(row.blglkodu)}, {"REGISTER", row.reg}, {"RESIMYOLU", row.folder}});
        }
        tdb.db().commitRetaining();
        DataModule dm(tdb.open());
        cards::QueuedPrompt prompt;
        ClientSettingsDialog dialog(dm, prompt);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Ana Makina Bağlantısı"));
        auto* reg = child<QLineEdit>(&dialog, "register");
        auto* folder = child<QLineEdit>(&dialog, "resimyolu");
        // Checked before anything is typed: these are the values of the row with the lowest
        // number.
        QCOMPARE(reg->text(), c.shownRegister);
        QCOMPARE(folder->text(), c.shownFolder);
        typeInto(reg, c.typedRegister);
        typeInto(folder, c.typedFolder);
        QTest::mouseClick(child<QPushButton>(&dialog, "kaydet"), Qt::LeftButton);

        QVERIFY(prompt.asked().empty());
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Read by another connection: the row is committed.
        auto other = tdb.open();
        QCOMPARE(storedText(*other, "REGISTER", c.savedRow), c.typedRegister);
        QCOMPARE(storedText(*other, "RESIMYOLU", c.savedRow), c.typedFolder);
        // storedText() gives empty text for null as well, so this check is what tells a stored
        // null from an empty string.
        QCOMPARE(isNullIn(*other, "REGISTER", c.savedRow), c.typedRegister.empty());
        // Saving must write to the first row only; the host in the other rows stays as inserted.
        for (const KoopRow& row : c.rows) {
            if (row.blglkodu != c.savedRow) {
                QCOMPARE(storedText(*other, "REGISTER", row.blglkodu), textOf(row.reg));
            }
        }
        // A row is added only when there was none: 0 rows become 1, while 2 stay 2.
        QCOMPARE(test::countRows(*other, "KOOPERATIF"), int64_t(std::max<std::size_t>(c.rows.size(), 1)));
        // The data module reads the new REGISTER for the next mode rule.
        QCOMPARE(dm.institutionSettings()->registerHost, c.typedRegister);
    }

    void clientSettingsClosedWithoutKaydetStoresNothing() {
        test::TestDb tdb;
        tdb.db().insertRow("KOOPERATIF", {{"BLGLKODU", 1.0}, {"REGISTER", text("eski")}});
        tdb.db().commitRetaining();
        DataModule dm(tdb.open());
        cards::QueuedPrompt prompt;
        {
            // The inner block destroys the dialog before the commit below, so anything it left
            // behind in the shared transaction would be written by that commit and show up as
            // "yeni".
            ClientSettingsDialog dialog(dm, prompt);
            dialog.show();
            typeInto(child<QLineEdit>(&dialog, "register"), "yeni");
            dialog.close();
            QVERIFY(!dialog.isVisible());
        }
        dm.db().commitRetaining(); // a later commit of the shared transaction from any screen
        // Read over a fresh connection, which sees committed data only.
        QCOMPARE(storedText(*tdb.open(), "REGISTER", 1), std::string("eski"));
        QVERIFY(prompt.asked().empty());
    }

    // Another workstation holds the row: the server's text, and the screen stays open with
    // what was typed so "Kaydet" can be pressed again.
    void clientSettingsLockedRowShowsTheServersText() {
        test::TestDb tdb;
        tdb.db().insertRow("KOOPERATIF", {{"BLGLKODU", 1.0}, {"REGISTER", text("eski")}});
        tdb.db().commitRetaining();
        DataModule dm(tdb.open());
        cards::QueuedPrompt prompt;
        ClientSettingsDialog dialog(dm, prompt);
        dialog.show();
        // Left uncommitted on purpose: the open transaction keeps the row locked against the
        // dialog's connection.
        tdb.db().execute("UPDATE KOOPERATIF SET RESIMYOLU = :F", {{"F", text("/baska")}});
        typeInto(child<QLineEdit>(&dialog, "register"), "yeni");
        QTest::mouseClick(child<QPushButton>(&dialog, "kaydet"), Qt::LeftButton);
        QCOMPARE(prompt.asked().size(), std::size_t{1});
        QCOMPARE(prompt.asked().front().kind, Kind::Error);
        // The wording is up to the server, so only the presence of a text is checked.
        QVERIFY(!prompt.asked().front().text.empty());
        QVERIFY(dialog.isVisible());

        // Releases the lock and discards the folder change.
        tdb.db().rollback();
        // Nothing is typed again, so "yeni" below can only come from what the field still held
        // after the error.
        QTest::mouseClick(child<QPushButton>(&dialog, "kaydet"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(storedText(tdb.db(), "REGISTER", 1), std::string("yeni"));
    }
};

QTEST_MAIN(LoginScreenTest)
#include "login_screen_test.moc"
