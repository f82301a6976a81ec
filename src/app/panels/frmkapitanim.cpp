/*
 * Lets the operator page through, add, change and delete the parking lots in KAPITANIM. The
 * constructor binds the fields and the grid to columns by name, then opens the record set and
 * stands on the last lot or starts a new one. The toolbar handlers work on that one record set,
 * and the database work here runs inside step(). The name field takes the focus when the screen
 * first appears and after each request for a new record.
 */
#include "app/panels/frmkapitanim.h"

#include "ui/enter_navigator.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>

namespace parkora::app {

namespace {

cards::RecordSetDefinition lotDefinition() {
    cards::RecordSetDefinition d;
    d.table = "KAPITANIM";
    d.key = "SIRA";
    // These are the columns the fields and the grid below are bound to; a field for another column
    // needs it added here.
    d.columns = {"SIRA", "KAPIAD", "KAPASITE"};
    d.pageSize = 20;
    return d;
}

QLabel* label(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

} // namespace

frmkapitanim::frmkapitanim(data::Connection& connection, cards::Prompt& prompt, QWidget* parent)
    : RecordScreen(connection, prompt, lotDefinition(), QStringLiteral("Otopark Tanım"), parent) {
    setObjectName(QStringLiteral("frmkapitanim"));
    resize(560, 460);

    addToolAction(QStringLiteral("İlk"), QStyle::SP_MediaSkipBackward, [this] { firstRecord(); });
    addToolAction(QStringLiteral("Önce"), QStyle::SP_MediaSeekBackward, [this] { priorRecord(); });
    addToolAction(QStringLiteral("Sonra"), QStyle::SP_MediaSeekForward, [this] { nextRecord(); });
    addToolAction(QStringLiteral("Son"), QStyle::SP_MediaSkipForward, [this] { lastRecord(); });
    toolBar()->addSeparator();
    addToolAction(QStringLiteral("Yeni Kayıt"), QStyle::SP_FileIcon, [this] { newRecord(); });
    addToolAction(QStringLiteral("Kaydet"), QStyle::SP_DialogSaveButton, [this] { save(); });
    addToolAction(QStringLiteral("Sil"), QStyle::SP_TrashIcon, [this] { removeRecord(); });
    toolBar()->addSeparator();
    addToolAction(QStringLiteral("Kapat"), QStyle::SP_DialogCloseButton, [this] { reject(); });

    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    tabs->addTab(page, QStringLiteral("Otopark Tanım"));
    auto* fields = new QGridLayout(page);
    fields->setHorizontalSpacing(8);
    fields->setVerticalSpacing(6);

    name_ = textField("KAPIAD", 80);
    name_->setObjectName(QStringLiteral("OtoparkAdi"));
    // SIRA is the key of the record set, so it is shown but can't be edited.
    QLineEdit* sira = readOnlyField("SIRA");
    sira->setObjectName(QStringLiteral("Sira"));
    sira->setMaximumWidth(70);
    sira->setToolTip(QStringLiteral("Sıra no"));
    QLineEdit* capacity = integerField("KAPASITE");
    capacity->setObjectName(QStringLiteral("Kapasitesi"));
    capacity->setMaximumWidth(120);
    fields->addWidget(label(QStringLiteral("Otopark Adı"), page), 0, 0);
    fields->addWidget(name_, 0, 1);
    fields->addWidget(sira, 0, 2);
    fields->addWidget(label(QStringLiteral("Kapasitesi"), page), 1, 0);
    fields->addWidget(capacity, 1, 1, Qt::AlignLeft);
    fields->setColumnStretch(1, 1);
    body()->addWidget(tabs);

    QTableView* lots = grid({{QStringLiteral("Sıra no"), "SIRA"}, {QStringLiteral("Kapı Adı"), "KAPIAD"}});
    lots->setObjectName(QStringLiteral("Grid"));
    lots->setColumnWidth(0, 80);
    // The stretch factor gives spare height to the grid; the tab above has none.
    body()->addWidget(lots, 1);

    setTabOrder(name_, capacity);
    setTabOrder(capacity, lots);
    ui::EnterNavigator::install(this);

    // newRecord() runs a step() of its own inside this one.
    step([this] {
        recordSet().open();
        if (recordSet().empty()) {
            newRecord();
        } else {
            recordSet().last();
        }
    });
}

frmkapitanim::~frmkapitanim() = default;

void frmkapitanim::showEvent(QShowEvent* event) {
    RecordScreen::showEvent(event);
    // A show event also comes when the screen is shown again later. shown_ limits the focus change
    // to the first one, so the operator's place is kept after that.
    if (!shown_) {
        shown_ = true;
        name_->setFocus();
    }
}

void frmkapitanim::newRecord() {
    step([this] { recordSet().append(); });
    // This stands outside the step, so the name field gets the focus whatever the outcome of
    // append().
    name_->setFocus();
}

void frmkapitanim::save() {
    step([this] {
        const auto state = recordSet().state();
        // post() is called only while a row is being edited or inserted. The message below comes
        // in the other states too, but not when post() or showCurrent() throws.
        if (state == cards::RecordSet::State::Editing || state == cards::RecordSet::State::Inserting) {
            recordSet().post();
            showCurrent();
        }
        prompt().information(cards::savedMessage("Otopark Adı"));
    });
}

} // namespace parkora::app
