/*
 * Drives the card search screen through real widget events against a fresh test database and
 * checks which cards it lists and what it returns. Before each test, and each data row of a test,
 * init stores nine known cards; the test opens a screen in one mode, types, clicks or closes, then
 * compares the listed Üye No values or the result. The screen is found by object names and
 * captions, so renaming a widget breaks these helpers. Screens are local to a test and therefore
 * die before cleanup drops the database they refer to.
 */
#include "cards/prompt.h"
#include "cards/screens/frmkartarama.h"
#include "support/test_db.h"

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

using namespace parkora;
using cards::frmkartarama;
using Mode = cards::frmkartarama::Mode;
using Numbers = QList<qint64>;

// Lets QVariant carry a Mode, which the "mode" columns of the data tables and QFETCH depend on. It
// has to stay at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Mode)

namespace {

const std::string kMember = "Üye Kayıt";
const std::string kVisitor = "Ziyaretçi Kayıt";

QTableView* gridOf(QWidget* screen) {
    return screen->findChild<QTableView*>("Grid");
}
QLineEdit* searchBox(QWidget* screen) {
    return screen->findChild<QLineEdit*>("KayitArama");
}

// Matches the caption exactly, including Turkish capitals. A caption that is not found ends the
// whole test program through qFatal, which does not return, so callers may use the pointer
// unchecked.
QRadioButton* kind(QWidget* screen, const QString& caption) {
    for (QRadioButton* b : screen->findChildren<QRadioButton*>()) {
        if (b->text() == caption) {
            return b;
        }
    }
    qFatal("no choice %s", qPrintable(caption));
}

// Types at the end of the search box, one key press per character.
void typeMore(QWidget* screen, const QString& text) {
    QLineEdit* box = searchBox(screen);
    box->setFocus();
    // Moves the cursor to the end and drops any selection. Otherwise a selected text would be
    // replaced by the first character instead of being extended.
    box->end(false);
    for (const QChar c : text) {
        // The character travels as the event's text, so letters such as ı or ğ need no key code.
        // Sending one event per character makes the screen react to every intermediate text.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box, &press);
    }
}

// Selecting everything first lets a single Backspace empty the box, so the screen sees one change
// and not one per character.
void erase(QWidget* screen) {
    QLineEdit* box = searchBox(screen);
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
}

// The "Üye No" column of every listed card, reading all pages.
Numbers listed(QWidget* screen) {
    QAbstractItemModel* model = gridOf(screen)->model();
    // The model loads rows in pages, so rowCount alone would give only the rows read so far.
    while (model->canFetchMore({})) {
        model->fetchMore({});
    }
    Numbers numbers;
    for (int r = 0; r < model->rowCount(); ++r) {
        numbers << model->index(r, 1).data().toString().toLongLong();
    }
    return numbers;
}

void doubleClickRow(QWidget* screen, int row) {
    QTableView* grid = gridOf(screen);
    // Column 3 is "Adı". visualRect answers in viewport coordinates, which is why the click goes
    // to the viewport and not to the grid itself. The row must already be loaded and in view.
    const QRect cell = grid->visualRect(grid->model()->index(row, 3));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

} // namespace

class SearchScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TestDb> tdb;
    // Handed to every screen that open creates. The tests that look at asked() expect it to stay
    // empty, meaning that searching puts no question to the user.
    cards::QueuedPrompt prompt;
    std::vector<int64_t> sira; // SIRA by the card's Üye No / 10

    data::Connection& db() { return tdb->db(); }

    void card(int64_t carino, const char* adi, const char* soyadi, data::Value islem, data::Value tc) {
        const int64_t s =
            test::addCard(db(), adi, soyadi, {{"CARINO", carino}, {"ISLEM", islem}, {"TCKIMLIKNO", tc}});
        // Appended in the order of the card calls, so sira[0] belongs to card 30, the first one
        // init adds, and sira[1] to card 10.
        sira.push_back(s);
    }

    // Shows the screen without running a dialog loop, so the test goes on at once and can read
    // result() after the screen has closed. The caller owns the screen.
    std::unique_ptr<frmkartarama> open(Mode mode) {
        auto screen = std::make_unique<frmkartarama>(db(), prompt, mode);
        screen->show();
        return screen;
    }

private slots:
    void init() {
        tdb = std::make_unique<test::TestDb>();
        prompt.clear();
        sira.clear();
        // Rows are added out of Üye No order: lists come in Üye No order.
        card(30, "Ali", "Kaya", kMember, std::string("12345678901"));
        card(10, "Ayşe", "Kayalıoğlu", kMember, std::string("22233344455"));
        card(20, "Veli", "Kaya", kVisitor, std::string("55566677788"));
        card(40, "Mehmet", "Demir", kMember, std::string("98765432109"));
        card(50, "İsmail", "Işık", kMember, std::string("11122233344"));
        card(60, "Kayahan", "Öztürk", kVisitor, std::string("66677788899"));
        card(70, "Jean", "D'Arc", kMember, data::Value{});
        card(5, "Nuri", "Kaya", data::Value{}, std::string("77788899900")); // a card of no kind
        card(80, "Fatma", "Yıldız", kVisitor, std::string("88899900011"));
    }
    void cleanup() { tdb.reset(); }

    void opensWithTheCardsOfItsKind_data() {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("kindChoice");
        QTest::addColumn<Numbers>("cards");
        QTest::newRow("record search") << Mode::AllCards << "Kayıt Arama İşlemleri" << true
                                       << Numbers{5, 10, 20, 30, 40, 50, 60, 70, 80};
        QTest::newRow("member search")
            << Mode::Members << "Üye Arma Ekranı" << false << Numbers{10, 30, 40, 50, 70};
        QTest::newRow("visitor search")
            << Mode::Visitors << "Üye Arma Ekranı" << false << Numbers{20, 60, 80};
    }
    void opensWithTheCardsOfItsKind() {
        QFETCH(Mode, mode);
        QFETCH(QString, caption);
        QFETCH(bool, kindChoice);
        QFETCH(Numbers, cards);
        auto screen = open(mode);
        // Keyboard focus is given only to a widget in the active window, so the hasFocus check
        // below would be unreliable without this wait.
        QApplication::setActiveWindow(screen.get());
        QVERIFY(QTest::qWaitForWindowActive(screen.get()));
        QCOMPARE(screen->windowTitle(), caption);
        QCOMPARE(listed(screen.get()), cards);
        QCOMPARE(gridOf(screen.get())->currentIndex().row(), 0);
        QVERIFY(searchBox(screen.get())->hasFocus());
        QCOMPARE(screen->findChild<QGroupBox*>("Durum") != nullptr, kindChoice);
        if (kindChoice) {
            QVERIFY(kind(screen.get(), "TÜMÜ")->isChecked());
        }
        QStringList headers;
        QAbstractItemModel* model = gridOf(screen.get())->model();
        for (int c = 0; c < model->columnCount(); ++c) {
            headers << model->headerData(c, Qt::Horizontal).toString();
        }
        QCOMPARE(headers, (QStringList{"Üye Tipi", "Üye No", "Tc Kimlik No", "Adı", "Soyadı"}));
        // The first row shows the kind as stored: card 20 for visitors and card 10 for members.
        // With all cards it is card 5, whose ISLEM is NULL and reads as empty text.
        QCOMPARE(model->index(0, 0).data().toString(),
                 QString::fromStdString(mode == Mode::Visitors  ? kVisitor
                                        : mode == Mode::Members ? kMember
                                                                : ""));
    }

    // The text is matched in identity number, first name and surname, both sides upper-cased the
    // Turkish way, every character as itself.
    void searchAsYouType_data() {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Numbers>("cards");
        QTest::newRow("member search never lists a visitor") << Mode::Members << "kaya" << Numbers{10, 30};
        QTest::newRow("visitor search, first name or surname") << Mode::Visitors << "kaya" << Numbers{20, 60};
        QTest::newRow("all kinds, lower case") << Mode::AllCards << "kaya" << Numbers{5, 10, 20, 30, 60};
        QTest::newRow("all kinds, upper case") << Mode::AllCards << "KAYA" << Numbers{5, 10, 20, 30, 60};
        QTest::newRow("dotless ı") << Mode::AllCards << "ışık" << Numbers{50};
        QTest::newRow("dotless I upper case") << Mode::AllCards << "IŞIK" << Numbers{50};
        QTest::newRow("dotted i upper-cases to İ") << Mode::Members << "ismail" << Numbers{50};
        QTest::newRow("ASCII I is not İ") << Mode::Members << "ISMAIL" << Numbers{};
        QTest::newRow("ğ and ü") << Mode::AllCards << "OĞLU" << Numbers{10};
        QTest::newRow("digits anywhere in the identity number") << Mode::AllCards << "456" << Numbers{30};
        QTest::newRow("digits in two identity numbers") << Mode::Members << "333" << Numbers{10, 50};
        QTest::newRow("a quote is a character") << Mode::Members << "d'a" << Numbers{70};
        QTest::newRow("a quote matching nothing") << Mode::AllCards << "O'Brien" << Numbers{};
        QTest::newRow("statement text") << Mode::AllCards << "x' OR '1'='1" << Numbers{};
        QTest::newRow("percent is no wildcard") << Mode::AllCards << "%" << Numbers{};
        QTest::newRow("underscore is no wildcard") << Mode::AllCards << "K_ya" << Numbers{};
        QTest::newRow("no match") << Mode::AllCards << "zzz" << Numbers{};
        QTest::newRow("a letter the database cannot hold") << Mode::AllCards << "Kaya中" << Numbers{};
        QTest::newRow("longer than every column") << Mode::AllCards << QString(101, 'a') << Numbers{};
    }
    void searchAsYouType() {
        QFETCH(Mode, mode);
        QFETCH(QString, text);
        QFETCH(Numbers, cards);
        auto screen = open(mode);
        // Kept as the reference for the end of the test, where the emptied box must bring back the
        // same list in the same order.
        const Numbers all = listed(screen.get());
        typeMore(screen.get(), text);
        QCOMPARE(listed(screen.get()), cards);
        if (!cards.isEmpty()) {
            QCOMPARE(gridOf(screen.get())->currentIndex().row(), 0);
        }
        QVERIFY(prompt.asked().empty());
        // Emptying the box lists the screen's cards again.
        erase(screen.get());
        QCOMPARE(listed(screen.get()), all);
        // Still the nine cards from init, so even typed statement text has changed nothing in the
        // table.
        QCOMPARE(test::countRows(db(), "KART"), 9);
    }

    // A new kind choice applies alone; the text in the box waits for its next change.
    void kindChoiceReloadsWithoutTheText() {
        auto screen = open(Mode::AllCards);
        kind(screen.get(), "ZİYARETÇİ KAYIT")->click();
        QCOMPARE(listed(screen.get()), (Numbers{20, 60, 80}));
        // Typing combines the text with the current kind: of visitors 20, 60 and 80, only 20 and
        // 60 contain "KAYA".
        typeMore(screen.get(), "kaya");
        QCOMPARE(listed(screen.get()), (Numbers{20, 60}));
        kind(screen.get(), "TÜMÜ")->click();
        QCOMPARE(searchBox(screen.get())->text(), QString("kaya"));
        QCOMPARE(listed(screen.get()), (Numbers{5, 10, 20, 30, 40, 50, 60, 70, 80}));
        kind(screen.get(), "ÜYE KAYIT")->click();
        QCOMPARE(listed(screen.get()), (Numbers{10, 30, 40, 50, 70}));
        // The box still holds "kaya", so this key press makes it "kayal". Text and member kind now
        // apply together, leaving card 10, whose surname is Kayalıoğlu.
        typeMore(screen.get(), "l");
        QCOMPARE(listed(screen.get()), (Numbers{10}));
        QVERIFY(prompt.asked().empty());
    }

    void doubleClickReturnsTheCardsSira() {
        auto screen = open(Mode::Members);
        QCOMPARE(screen->result(), 0);
        typeMore(screen.get(), "kaya");
        QCOMPARE(listed(screen.get()), (Numbers{10, 30}));
        doubleClickRow(screen.get(), 1); // Ali Kaya, the first card added
        // The screen's own result() gives the SIRA of the card, while QDialog::result() holds the
        // dialog code, hence the qualified call below.
        QCOMPARE(screen->result(), sira[0]);
        QVERIFY(!screen->isVisible());
        QCOMPARE(screen->QDialog::result(), int(QDialog::Accepted));
    }

    void doubleClickOnAnEmptyListReturnsZero() {
        auto screen = open(Mode::Visitors);
        typeMore(screen.get(), "zzz");
        QCOMPARE(listed(screen.get()), Numbers{});
        // The point lies on no row. The double click still closes the screen, but the result stays
        // 0.
        QTest::mouseDClick(gridOf(screen.get())->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(screen->result(), 0);
        QVERIFY(!screen->isVisible());
    }

    void closingWithoutAChoiceReturnsZero() {
        auto screen = open(Mode::Members);
        // Selecting a row is not a choice: closing the window must not return the selected card.
        gridOf(screen.get())->selectRow(2);
        QVERIFY(screen->close());
        QCOMPARE(screen->result(), 0);
    }

    // A long list is read a page at a time.
    void listsAreReadInPages() {
        for (int i = 0; i < 130; ++i) {
            test::addCard(db(), "Ad" + std::to_string(i), "Soyad", {{"CARINO", int64_t{1000 + i}}});
        }
        auto screen = open(Mode::Members);
        QAbstractItemModel* model = gridOf(screen.get())->model();
        QCOMPARE(model->rowCount(), 60);
        QVERIFY(model->canFetchMore({}));
        // The 130 new cards join the five members from init, giving 135. They are added without
        // ISLEM, so this also relies on addCard making them members.
        QCOMPARE(listed(screen.get()).size(), 135);
    }
};

// The class carries Q_OBJECT inside a source file, so its generated moc code must be included
// after the class definition.
QTEST_MAIN(SearchScreenTest)
#include "search_screen_test.moc"
