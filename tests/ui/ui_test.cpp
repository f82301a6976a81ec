/*
 * Runs the user interface parts in real windows: a table model over a database record set, the
 * text shown for each kind of value, and focus movement by Enter. Qt Test calls the private slots
 * one by one as tests. Scrolling and key presses are simulated, and pending events are processed
 * before their effects are checked.
 */
#include "cards/prompt.h"
#include "cards/record_set.h"
#include "support/test_db.h"
#include "ui/enter_navigator.h"
#include "ui/record_set_model.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

using namespace parkora;

class UiTest : public QObject {
    Q_OBJECT

private slots:
    // A grid over a large log reads pages as it scrolls, never the whole table.
    void gridReadsPagesAsItScrolls() {
        test::TestDb tdb;
        for (int64_t i = 1; i <= 300; ++i) {
            // The set shows the highest SIRA first, so row 0 holds 300 and row n holds 300 - n.
            tdb.db().insertRow("ISLEM", {{"SIRA", i}, {"ADSOYAD", std::string("Kişi ") + std::to_string(i)}});
        }
        tdb.db().commitRetaining();
        cards::QueuedPrompt prompt;
        cards::RecordSet set(tdb.db(), prompt,
                             {"ISLEM", "SIRA", {{"SIRA", true}}, "", {}, {"SIRA", "ADSOYAD"}, 55});
        set.open();
        ui::RecordSetModel model(set, {{"Sıra", "SIRA"}, {"Ad Soyad", "ADSOYAD"}});
        QTableView view;
        view.resize(400, 300);
        view.setModel(&model);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(model.index(0, 0).data().toString(), QString("300"));
        QCOMPARE(model.index(0, 1).data().toString(), QString("Kişi 300"));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QString("Ad Soyad"));
        QVERIFY(model.rowCount() <= 110);
        const int before = model.rowCount();
        view.scrollToBottom();
        QApplication::processEvents();
        // Scrolling may already have loaded more rows. The loop stops at 120 or more, well short
        // of 300, so the rowsRead check below still sees a partly read table.
        while (model.canFetchMore({}) && model.rowCount() < 120) {
            model.fetchMore({});
        }
        QVERIFY(model.rowCount() > before);
        QVERIFY(set.stats().rowsRead < 300);
        // With 120 rows loaded, the last one must show 300 - 120 + 1 = 181. A row skipped or
        // repeated between pages would shift this number.
        QCOMPARE(model.index(model.rowCount() - 1, 0).data().toString(),
                 QString::number(300 - model.rowCount() + 1));
    }

    void cellsShowValuesAsAnOperatorReadsThem() {
        // Null gives an empty cell, a whole double loses its decimals, and dates put the day first
        // with leading zeros.
        const struct {
            data::Value value;
            QString text;
        } cases[] = {{data::Value{}, ""},
                     {int64_t{7}, "7"},
                     {1.0, "1"},
                     {2.5, "2.5"},
                     {std::string("Şükrü"), "Şükrü"},
                     {data::Date{2026, 3, 5}, "05.03.2026"},
                     {data::Time{8, 5, 2, 0}, "08:05:02"}};
        for (const auto& c : cases) {
            QCOMPARE(ui::displayText(c.value), c.text);
        }
    }

    // Enter moves to the next field in tab order and still reaches the field.
    void enterMovesToTheNextField() {
        QWidget screen;
        auto* layout = new QVBoxLayout(&screen);
        auto* name = new QLineEdit;
        auto* kind = new QComboBox;
        kind->addItems({"Giriş", "Çıkış"});
        auto* save = new QPushButton("Kaydet");
        layout->addWidget(name);
        layout->addWidget(kind);
        layout->addWidget(save);
        int returns = 0;
        // Counts the signal to prove that the line edit still handles the key that moves the
        // focus.
        connect(name, &QLineEdit::returnPressed, [&] { ++returns; });
        ui::EnterNavigator::install(&screen);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        name->setFocus();
        QTest::keyClick(name, Qt::Key_Return);
        QApplication::processEvents();
        QCOMPARE(returns, 1);
        QVERIFY(kind->hasFocus());
        // The keypad key has a different code from Key_Return and must move the focus too, here
        // out of a combo box.
        QTest::keyClick(kind, Qt::Key_Enter, Qt::KeypadModifier);
        QApplication::processEvents();
        QVERIFY(save->hasFocus());
    }
};

// Q_OBJECT stands in a .cpp file, so the moc output has to be included after the class.
QTEST_MAIN(UiTest)
#include "ui_test.moc"
