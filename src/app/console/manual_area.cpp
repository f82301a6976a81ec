/*
 * Builds the operator's form for granting a passage by hand and keeps it in step with a
 * gate::ManualPassage. Data goes two ways: widget signals write the direction, member name and
 * reason into logic_, and showChoices() reads the choices back into the widgets. The steps that
 * pick a panel, search a member or grant a passage change the logic first and end by showing its
 * new state. Until attach() supplies a logic, the handlers do nothing with it. The showing_ flag
 * keeps a refresh from being taken for the operator's own choice.
 */
#include "app/console/manual_area.h"

#include "app/console/console_grids.h"
#include "cards/record_set.h"
#include "ui/record_set_model.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace parkora::app {

namespace {

// The text is read as UTF-8, so Turkish letters in a plain literal come out right.
QLabel* caption(const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

} // namespace

// The widgets are children of the area, so Qt deletes them with it. The panel list has no model
// until attach() sets one.
ManualArea::ManualArea(cards::Prompt& prompt, QWidget* parent) : QWidget(parent), prompt_(prompt) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(4);

    layout->addWidget(caption("Manuel Açmak İstediğiniz Kapıyı Seçiniz", this));
    auto* panelRow = new QHBoxLayout;
    panelRow->setSpacing(0);
    panel_ = new QLineEdit(this);
    panel_->setObjectName(QStringLiteral("panelField"));
    // The name can't be typed; it comes from showChoices(). The event filter turns a mouse press
    // on the field into opening the list.
    panel_->setReadOnly(true);
    panel_->installEventFilter(this);
    drop_ = new QToolButton(this);
    drop_->setObjectName(QStringLiteral("panelDropDownButton"));
    drop_->setArrowType(Qt::DownArrow);
    drop_->setFocusPolicy(Qt::NoFocus);
    panelRow->addWidget(panel_, 1);
    panelRow->addWidget(drop_);
    layout->addLayout(panelRow);

    // The drop-down panel list; a double click (or Enter) picks a row.
    popup_ = new QFrame(this, Qt::Popup);
    // A Qt::Popup window closes by itself on a click outside it, so only a pick has to hide it.
    popup_->setObjectName(QStringLiteral("panelDropDown"));
    popup_->setFrameShape(QFrame::StyledPanel);
    auto* popupLayout = new QVBoxLayout(popup_);
    popupLayout->setContentsMargins(1, 1, 1, 1);
    list_ = new QTableView(popup_);
    list_->setObjectName(QStringLiteral("panelDropDownList"));
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->verticalHeader()->hide();
    list_->verticalHeader()->setDefaultSectionSize(22);
    list_->setWordWrap(false);
    list_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    list_->horizontalHeader()->setHighlightSections(false);
    // Enter pressed in the list is caught in eventFilter().
    list_->installEventFilter(this);
    popupLayout->addWidget(list_);
    connect(list_, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { pickPanel(index.row()); });
    connect(drop_, &QToolButton::clicked, this, &ManualArea::openPanelList);

    auto* directions = new QHBoxLayout;
    entry_ = new QRadioButton(QStringLiteral("KAPI 1 : GİRİŞ"), this);
    entry_->setObjectName(QStringLiteral("entryRadio"));
    exit_ = new QRadioButton(QStringLiteral("KAPI 2 : ÇIKIŞ"), this);
    exit_->setObjectName(QStringLiteral("exitRadio"));
    auto* group = new QButtonGroup(this);
    group->addButton(entry_);
    group->addButton(exit_);
    entry_->setChecked(true);
    directions->addWidget(entry_);
    directions->addWidget(exit_);
    layout->addLayout(directions);
    // Changing the direction toggles both buttons, one off and one on. Acting on the "on" signal
    // alone sets the direction once per change, and showing_ leaves out changes made by
    // showChoices().
    connect(entry_, &QRadioButton::toggled, this, [this](bool on) {
        if (on && logic_ && !showing_) {
            logic_->setDirection(gate::Direction::Entry);
        }
    });
    connect(exit_, &QRadioButton::toggled, this, [this](bool on) {
        if (on && logic_ && !showing_) {
            logic_->setDirection(gate::Direction::Exit);
        }
    });

    layout->addWidget(caption("Manuel Geçiş Vereceğiniz Üyeyi Seçiniz", this));
    auto* memberRow = new QHBoxLayout;
    member_ = new QLineEdit(this);
    member_->setObjectName(QStringLiteral("memberField"));
    searchButton_ = new QPushButton(QStringLiteral("Arama"), this);
    searchButton_->setObjectName(QStringLiteral("searchButton"));
    memberRow->addWidget(member_, 1);
    memberRow->addWidget(searchButton_);
    layout->addLayout(memberRow);
    // textEdited comes from typing and not from setText(), so showChoices() can fill the field
    // without the name being written back to the logic.
    connect(member_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (logic_) {
            logic_->setMemberName(text.toStdString());
        }
    });
    connect(searchButton_, &QPushButton::clicked, this, &ManualArea::searchMember);

    // The reason is accepted but no column holds it; the operator is told so beside it.
    auto* reasonRow = new QHBoxLayout;
    reasonRow->addWidget(caption("Manuel Geçiş Sebebi", this));
    reasonRow->addStretch(1);
    auto* note = new QLabel(QString::fromUtf8(gate::kReasonNotStored), this);
    note->setObjectName(QStringLiteral("reasonNote"));
    QFont noteFont = note->font();
    noteFont.setItalic(true);
    note->setFont(noteFont);
    QPalette grey = note->palette();
    grey.setColor(QPalette::WindowText, QColor(110, 110, 110));
    note->setPalette(grey);
    reasonRow->addWidget(note);
    layout->addLayout(reasonRow);
    reason_ = new QLineEdit(this);
    reason_->setObjectName(QStringLiteral("reasonField"));
    reason_->setPlaceholderText(QString::fromUtf8(gate::kReasonNotStored));
    reason_->setToolTip(QString::fromUtf8(gate::kReasonNotStored));
    layout->addWidget(reason_);
    connect(reason_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (logic_) {
            logic_->setReason(text.toStdString());
        }
    });

    layout->addStretch(1);
    grant_ = new QPushButton(QStringLiteral("Kapıya Manuel Geçiş Yetkisi Ver"), this);
    grant_->setObjectName(QStringLiteral("grantButton"));
    grant_->setMinimumHeight(34);
    QFont f = grant_->font();
    f.setBold(true);
    grant_->setFont(f);
    layout->addWidget(grant_);
    connect(grant_, &QPushButton::clicked, this, &ManualArea::grant);
}

ManualArea::~ManualArea() = default;

// The reason is the one input that showChoices() does not refresh, so its text is handed to the
// new logic here; a reason typed before attaching is kept. With null pointers the list loses its
// model and the other fields go back to their empty state.
void ManualArea::attach(gate::ManualPassage* logic, cards::RecordSet* panels, ui::RecordSetModel* model) {
    logic_ = logic;
    panels_ = panels;
    list_->setModel(model);
    if (logic_) {
        logic_->setReason(reason_->text().toStdString());
    }
    showChoices();
}

// Without a logic this shows the entry direction, no panel and no member.
void ManualArea::showChoices() {
    showing_ = true;
    const bool exit = logic_ && logic_->direction() == gate::Direction::Exit;
    (exit ? exit_ : entry_)->setChecked(true);
    panel_->setText(logic_ ? QString::fromStdString(logic_->panel().cihazAdi) : QString());
    const QString name = logic_ ? QString::fromStdString(logic_->memberName()) : QString();
    // setText() moves the cursor to the end, so a text that already matches is left alone.
    if (member_->text() != name) {
        member_->setText(name);
    }
    showing_ = false;
}

void ManualArea::openPanelList() {
    if (!list_->model()) {
        return;
    }
    // The popup is a window of its own and is placed in screen coordinates, so the lower left
    // corner of the field has to be mapped to the screen.
    const QPoint below = panel_->mapToGlobal(QPoint(0, panel_->height()));
    // The list is as wide as the field and its button but at least 440 pixels: 300 + 20 gives 440,
    // 500 + 20 gives 520.
    const int width = std::max(panel_->width() + drop_->width(), 440);
    popup_->setGeometry(below.x(), below.y(), width, 220);
    popup_->show();
    list_->setFocus();
}

// `row` counts within the rows the record set has in its window. With 5 rows there, 0 to 4 are
// accepted; -1 and 5 are ignored and the popup stays open.
void ManualArea::pickPanel(int row) {
    if (!logic_ || !panels_ || row < 0 || row >= panels_->rowsInWindow()) {
        return;
    }
    logic_->pickPanel(panelOfRow(*panels_, row), durumuOfRow(*panels_, row));
    popup_->hide();
    showChoices();
    member_->setFocus();
}

// The old member is dropped and the empty field shown before the search opens, so a search that
// ends without a choice does not leave the earlier member selected.
void ManualArea::searchMember() {
    if (!logic_) {
        return;
    }
    logic_->clearMember();
    showChoices();
    // A missing search function counts as a search without a choice: both give 0, which still goes
    // to pickMember().
    const int64_t sira = search_ ? search_(window()) : 0;
    bool picked = false;
    cards::reportErrors(prompt_, [&] { picked = logic_->pickMember(sira); });
    showChoices();
    // `picked` stays false unless pickMember() returns true, so the focus moves on to the reason
    // only after a successful pick.
    if (picked) {
        reason_->setFocus();
    }
}

// A ManualPassageError is shown to the operator, and the widgets are refreshed whether the grant
// worked or was turned down. Other exceptions pass on to the caller.
void ManualArea::grant() {
    if (!logic_) {
        return;
    }
    try {
        logic_->grant();
    } catch (const gate::ManualPassageError& e) {
        prompt_.error(e.what());
    }
    showChoices();
}

bool ManualArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == panel_ && event->type() == QEvent::MouseButtonPress) {
        openPanelList();
        // Returning true ends the event here, so the line edit never handles the press itself.
        return true;
    }
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter with no current row falls through to the default handling.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && list_->currentIndex().isValid()) {
            pickPanel(list_->currentIndex().row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace parkora::app
