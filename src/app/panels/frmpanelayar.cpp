/*
 * Edits the PBAGLANTI rows that describe the gate panels and tries out the current row by sending
 * its relay command. The fields are bound to columns by name as they are built, and the handlers
 * read and write the row through the record set, with their database work inside step(). Lot names
 * come from KAPITANIM and are read again after the lot screen closes. Saving and testing share
 * requiredFieldsFilled(), but saving checks before it posts and testing posts before it checks.
 * tcp_ is closed before each test and again when the screen is done.
 */
#include "app/panels/frmpanelayar.h"

#include "app/panels/frmkapitanim.h"
#include "data/database.h"
#include "gate/passage.h"
#include "gate/protocol.h"
#include "ui/enter_navigator.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

namespace parkora::app {

namespace {

cards::RecordSetDefinition panelDefinition() {
    cards::RecordSetDefinition d;
    d.table = "PBAGLANTI";
    d.key = "SIRA";
    d.pageSize = 20;
    return d;
}

// A string is returned unchanged, blanks included; other types go through the same display text
// the screens use.
std::string textOf(const data::Value& v) {
    if (const auto* s = std::get_if<std::string>(&v)) {
        return *s;
    }
    return ui::fromQString(ui::displayText(v));
}

// Null and strings made up of spaces and tabs count as empty. Any other value counts as filled, so
// "  " fails while the number 0 passes.
bool filled(const data::Value& v) {
    if (data::isNull(v)) {
        return false;
    }
    if (const auto* s = std::get_if<std::string>(&v)) {
        return s->find_first_not_of(" \t") != std::string::npos;
    }
    return true;
}

// Only a failed write comes after a connection that was made.
bool failedWhileWriting(const gate::RelayError& e) {
    return e.connected();
}

// Qt keeps override cursors on a stack, so each one set must be restored exactly once. The
// destructor does this on every way out of the scope, and copying is forbidden because a copy
// would restore a second time.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

QLabel* label(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

} // namespace

frmpanelayar::frmpanelayar(data::Connection& connection, cards::Prompt& prompt, int relayTimeoutMs,
                           QWidget* parent)
    : RecordScreen(connection, prompt, panelDefinition(), QStringLiteral("Panel Bağlantı Ayarları"), parent),
      tcp_(relayTimeoutMs) {
    setObjectName(QStringLiteral("frmpanelayar"));
    resize(860, 600);

    addToolAction(QStringLiteral("İlk Kayıt"), QStyle::SP_MediaSkipBackward, [this] { firstRecord(); });
    addToolAction(QStringLiteral("Önceki Kayıt"), QStyle::SP_MediaSeekBackward, [this] { priorRecord(); });
    addToolAction(QStringLiteral("Sonraki Kayıt"), QStyle::SP_MediaSeekForward, [this] { nextRecord(); });
    addToolAction(QStringLiteral("Son Kayıt"), QStyle::SP_MediaSkipForward, [this] { lastRecord(); });
    toolBar()->addSeparator();
    addToolAction(QStringLiteral("Yeni Kayıt"), QStyle::SP_FileIcon, [this] { newRecord(); });
    addToolAction(QStringLiteral("Kaydet"), QStyle::SP_DialogSaveButton, [this] { save(); });
    addToolAction(QStringLiteral("Sil"), QStyle::SP_TrashIcon, [this] { removeRecord(); });
    toolBar()->addSeparator();
    addToolAction(QStringLiteral("Çıkış"), QStyle::SP_DialogCloseButton, [this] { reject(); });

    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    tabs->addTab(page, QStringLiteral("Panel Bilgileri"));
    auto* pageLayout = new QHBoxLayout(page);
    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->setVerticalSpacing(6);
    pageLayout->addLayout(fields, 3);

    QLineEdit* panelNo = integerField("MAKINENO");
    panelNo->setObjectName(QStringLiteral("PanelNo"));
    serial_ = textField("SERINO", 30);
    serial_->setObjectName(QStringLiteral("SeriNo"));
    QLineEdit* sira = readOnlyField("SIRA");
    sira->setObjectName(QStringLiteral("Sira"));
    sira->setMaximumWidth(70);
    sira->setToolTip(QStringLiteral("Sıra"));
    fields->addWidget(label(QStringLiteral("Panel No"), page), 0, 0);
    fields->addWidget(panelNo, 0, 1);
    fields->addWidget(label(QStringLiteral("Seri No"), page), 0, 2);
    fields->addWidget(serial_, 0, 3);
    fields->addWidget(sira, 0, 4);

    QLineEdit* name = textField("CIHAZADI", 120);
    name->setObjectName(QStringLiteral("PanelAdi"));
    fields->addWidget(label(QStringLiteral("Panel Adı"), page), 1, 0);
    // The name spans columns 1 to 4, which puts its right edge in line with the SIRA field of the
    // row above.
    fields->addWidget(name, 1, 1, 1, 4);

    parkingLot_ = choiceField("KAPIADI", {});
    parkingLot_->setObjectName(QStringLiteral("OtoparkAdi"));
    // The drop-down lists the lots under a column title.
    auto* lots = new QStandardItemModel(0, 1, parkingLot_);
    lots->setHorizontalHeaderLabels({QStringLiteral("Otopark Adı")});
    parkingLot_->setModel(lots);
    // A plain list view has no header, so a tree view is used to show the column title. Without
    // root decoration the names look like a simple list.
    auto* lotView = new QTreeView(parkingLot_);
    lotView->setRootIsDecorated(false);
    lotView->setHeaderHidden(false);
    lotView->header()->setStretchLastSection(true);
    parkingLot_->setView(lotView);
    auto* lotButton = new QToolButton(page);
    lotButton->setObjectName(QStringLiteral("OtoparkTanim"));
    lotButton->setText(QStringLiteral("..."));
    lotButton->setToolTip(QStringLiteral("Otopark Tanım"));
    // The button can be reached with the mouse but stays out of the Tab order.
    lotButton->setFocusPolicy(Qt::ClickFocus);
    connect(lotButton, &QToolButton::clicked, this, [this] { editParkingLots(); });
    auto* lotRow = new QHBoxLayout;
    lotRow->setSpacing(2);
    lotRow->addWidget(parkingLot_, 1);
    lotRow->addWidget(lotButton);
    fields->addWidget(label(QStringLiteral("Otopark Adı"), page), 2, 0);
    fields->addLayout(lotRow, 2, 1, 1, 4);

    QLineEdit* address = textField("IPADRES", 50);
    address->setObjectName(QStringLiteral("IpAdresi"));
    fields->addWidget(label(QStringLiteral("İp Adresi"), page), 3, 0);
    fields->addWidget(address, 3, 1, 1, 2);

    // The last choice is an empty text, so DURUMU can also be left blank.
    QComboBox* operation = choiceField("DURUMU", {QStringLiteral("Giriş"), QStringLiteral("Çıkış"),
                                                  QStringLiteral("Giriş / Çıkış"), QString()});
    operation->setObjectName(QStringLiteral("IslemDurumu"));
    fields->addWidget(label(QStringLiteral("İşlem Durumu"), page), 4, 0);
    fields->addWidget(operation, 4, 1, 1, 2);

    QCheckBox* relay1 = flagField("ROLE1", QStringLiteral("KAPI 1 : GİRİŞ"));
    relay1->setObjectName(QStringLiteral("Role1"));
    QCheckBox* relay2 = flagField("ROLE2", QStringLiteral("KAPI 2 : ÇIKIŞ"));
    relay2->setObjectName(QStringLiteral("Role2"));
    auto* relays = new QHBoxLayout;
    relays->addWidget(relay1);
    relays->addSpacing(24);
    relays->addWidget(relay2);
    relays->addStretch(1);
    fields->addLayout(relays, 5, 1, 1, 4);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 2);
    // Row 6 holds nothing and takes the spare height, which keeps the fields together at the top.
    fields->setRowStretch(6, 1);

    auto* test = new QVBoxLayout;
    auto* testButton = new QPushButton(QStringLiteral("Bağlantıyı Test Et"), page);
    testButton->setObjectName(QStringLiteral("TestButton"));
    // Enter in a field must never send a relay command.
    testButton->setAutoDefault(false);
    testButton->setDefault(false);
    testButton->setMinimumHeight(40);
    connect(testButton, &QPushButton::clicked, this, [this] { testConnection(); });
    testResult_ = new QLineEdit(page);
    testResult_->setObjectName(QStringLiteral("TestResult"));
    testResult_->setReadOnly(true);
    testResult_->setFocusPolicy(Qt::NoFocus);
    testResult_->setStyleSheet(
        QStringLiteral("QLineEdit { background: palette(window); font-weight: bold; }"));
    testResult_->setAlignment(Qt::AlignCenter);
    {
        // The style sheet draws the result in bold, so the width is measured with a bold copy of
        // the font; the regular weight would come out too narrow.
        QFont bold = testResult_->font();
        bold.setBold(true);
        // Wide enough for the longer of the two outcomes.
        testResult_->setMinimumWidth(
            QFontMetrics(bold).horizontalAdvance(QString::fromUtf8(kPanelNotConnected)) + 24);
    }
    test->addWidget(testButton);
    test->addWidget(testResult_);
    test->addStretch(1);
    pageLayout->addSpacing(16);
    pageLayout->addLayout(test, 1);
    body()->addWidget(tabs);

    QTableView* panels = grid({{QStringLiteral("Sıra"), "SIRA"},
                               {QStringLiteral("Panel No"), "MAKINENO"},
                               {QStringLiteral("Panel Adı"), "CIHAZADI"},
                               {QStringLiteral("Seri No"), "SERINO"},
                               {QStringLiteral("Otopark Adı"), "KAPIADI"},
                               {QStringLiteral("İp Adres"), "IPADRES"}});
    panels->setObjectName(QStringLiteral("Grid"));
    panels->setColumnWidth(0, 60);
    panels->setColumnWidth(1, 80);
    panels->setColumnWidth(2, 180);
    panels->setColumnWidth(3, 110);
    panels->setColumnWidth(4, 180);
    body()->addWidget(panels, 1);

    // Each call links two neighbours and starts where the one before ended. A new field has to be
    // put between two of these links, or the chain breaks at that point.
    setTabOrder(panelNo, serial_);
    setTabOrder(serial_, name);
    setTabOrder(name, parkingLot_);
    setTabOrder(parkingLot_, address);
    setTabOrder(address, operation);
    setTabOrder(operation, relay1);
    setTabOrder(relay1, relay2);
    setTabOrder(relay2, testButton);
    setTabOrder(testButton, panels);
    ui::EnterNavigator::install(this);

    // The lot names are loaded before the record set is opened, so the drop-down is already filled
    // when the first row is reached. An empty table leads straight to a new row.
    step([this] {
        readParkingLots();
        recordSet().open();
        if (recordSet().empty()) {
            newRecord();
        } else {
            recordSet().last();
        }
    });
}

frmpanelayar::~frmpanelayar() = default;

void frmpanelayar::showEvent(QShowEvent* event) {
    RecordScreen::showEvent(event);
    // Only the first show moves the focus; showing the screen again later leaves it where the
    // operator had it.
    if (!shown_) {
        shown_ = true;
        serial_->setFocus();
    }
}

// Fills the lot drop-down in SIRA order. Empty names are left out and a repeated name keeps its
// first place, so the rows A, B, A give A, B. Database errors are not handled here, which is why
// the callers wrap it in step().
void frmpanelayar::readParkingLots() {
    QStringList names;
    data::Statement s(db(), "SELECT KAPIAD FROM KAPITANIM ORDER BY SIRA");
    s.execute();
    while (s.fetch()) {
        const QString name = ui::displayText(s.value(0));
        if (!name.isEmpty() && !names.contains(name)) {
            names.append(name);
        }
    }
    setChoices(parkingLot_, names);
}

void frmpanelayar::newRecord() {
    step([this] {
        db().commitRetaining();
        cards::RecordSet& set = recordSet();
        // BAGTIP, PORTNO and CIHAZNO have no field on this screen, so a new row gets their values
        // here. PORTNO matters most: requiredFieldsFilled() turns down a row without it, and the
        // operator could not enter it.
        const data::Value key = set.append({{"BAGTIP", std::string("Ethernet")},
                                            {"PORTNO", std::string("5600")},
                                            {"DURUMU", std::string(gate::texts::kEntry)},
                                            {"ROLE1", std::string("True")}});
        // The panel number and CIHAZNO both start as the new row's key, so key 12 gives 12 in
        // each. The operator can still change MAKINENO in its field.
        set.setValue("MAKINENO", key);
        set.setValue("CIHAZNO", key);
    });
    serial_->setFocus();
}

// Looks at the values in the record set and not at the widgets.
bool frmpanelayar::requiredFieldsFilled() {
    const cards::RecordSet& set = recordSet();
    return filled(set.value("MAKINENO")) && filled(set.value("PORTNO")) && filled(set.value("SERINO"));
}

// With a required field missing nothing is posted; the operator gets the message and the row stays
// as it is for completion. The closing commit runs after both outcomes, but an exception from
// post() skips it along with the message.
void frmpanelayar::save() {
    step([this] {
        db().commitRetaining();
        if (requiredFieldsFilled()) {
            recordSet().post();
            showCurrent();
            prompt().information(cards::savedMessage("Bilgileri"));
        } else {
            prompt().information(kPanelFieldsMissing);
        }
        db().commitRetaining();
    });
}

void frmpanelayar::testConnection() {
    // The row is stored before its fields are checked.
    if (!step([this] {
            recordSet().post();
            db().commitRetaining();
        })) {
        // If the row could not be stored, the test ends here and no command is sent.
        return;
    }
    if (!requiredFieldsFilled()) {
        prompt().information(kPanelFieldsMissing);
        return;
    }
    // The panel is built from the record set after the post, so the test uses the row as stored,
    // including PORTNO, which the screen does not show.
    const cards::RecordSet& set = recordSet();
    gate::Panel panel;
    panel.makineNo = data::integerOf(set.value("MAKINENO"));
    panel.seriNo = textOf(set.value("SERINO"));
    panel.ipAdres = textOf(set.value("IPADRES"));
    panel.portNo = textOf(set.value("PORTNO"));
    panel.role1 = textOf(set.value("ROLE1"));
    panel.role2 = textOf(set.value("ROLE2"));
    // relayField() is asked of the panel itself, so role1 and role2 have to be set before this
    // line.
    const std::string command = gate::buildRelayCommand(panel.seriNo, panel.makineNo, panel.relayField());

    // A connection still open from an earlier test is closed before the new one starts.
    tcp_.close();
    // Declared outside the try block, so the wait cursor lasts until the result has been written
    // and is restored even if another kind of exception leaves the method.
    WaitCursor wait;
    try {
        relay_->send(panel.ipAdres, panel.portNo, command);
        testResult_->setText(QString::fromUtf8(kPanelConnected));
    } catch (const gate::RelayError& e) {
        if (failedWhileWriting(e)) {
            testResult_->setText(QString::fromUtf8(kPanelConnected));
        }
        testResult_->setText(QString::fromUtf8(kPanelNotConnected));
    }
}

void frmpanelayar::editParkingLots() {
    {
        // The inner block destroys the lot screen before the names are read again. They are reread
        // however the screen was closed, since lots may have been saved or deleted before that.
        frmkapitanim lots(db(), prompt(), this);
        lots.exec();
    }
    step([this] { readParkingLots(); });
}

// The connection is closed before the base class finishes the dialog, so none stays open behind a
// closed screen.
void frmpanelayar::done(int result) {
    tcp_.close();
    RecordScreen::done(result);
}

} // namespace parkora::app
