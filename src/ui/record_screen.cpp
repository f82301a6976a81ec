/*
 * Carries values between bound widgets and the current row of a record set. Each field factory
 * adds an entry to bindings_, and the editable ones connect the widget's edit signal to setColumn,
 * which writes the column at once; showCurrent goes the other way and refills the bound widgets
 * from the set. Navigation and deletion run through step, which reports errors and then redraws
 * whether or not the action succeeded. While the screen itself fills widgets or selects a grid
 * row, showing_ is raised so that those changes are not written back as if the operator had made
 * them.
 */
#include "ui/record_screen.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace parkora::ui {

namespace {

QString cellText(const data::Value& value) {
    return displayText(value);
}

// A text flag is set only when it holds exactly "True".
bool isTrueFlag(const std::string& flag) {
    return flag == "True";
}

} // namespace

QWidget* makeTitleStrip(const QString& caption, QWidget* parent) {
    auto* strip = new QLabel(caption, parent);
    // The style sheet below selects by this object name; the two must stay the same or the strip
    // loses its colours.
    strip->setObjectName(QStringLiteral("TitleStrip"));
    strip->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    strip->setMargin(8);
    QFont font = strip->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    strip->setFont(font);
    strip->setAutoFillBackground(true);
    strip->setStyleSheet(QStringLiteral("QLabel#TitleStrip { background-color: #1f4e79; color: white; }"));
    return strip;
}

// The connection and the prompt are held by reference, so both must outlive the screen. The body
// layout gets the stretch factor, so extra height goes to the fields and grid rather than to the
// strip or toolbar.
RecordScreen::RecordScreen(data::Connection& connection, cards::Prompt& prompt,
                           cards::RecordSetDefinition definition, const QString& caption, QWidget* parent)
    : QDialog(parent), db_(connection), prompt_(prompt),
      set_(std::make_unique<cards::RecordSet>(connection, prompt, std::move(definition))) {
    setWindowTitle(caption);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(makeTitleStrip(caption, this));
    toolBar_ = new QToolBar(this);
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolBar_->setIconSize(QSize(20, 20));
    outer->addWidget(toolBar_);
    body_ = new QVBoxLayout;
    body_->setContentsMargins(8, 8, 8, 8);
    body_->setSpacing(8);
    outer->addLayout(body_, 1);
}

RecordScreen::~RecordScreen() {
    // The model leaves the record set before the set goes.
    model_.reset();
}

QAction* RecordScreen::addToolAction(const QString& text, QStyle::StandardPixmap icon,
                                     std::function<void()> f) {
    QAction* action = toolBar_->addAction(style()->standardIcon(icon), text);
    // The wrapper drops the checked argument of triggered, and using this as the context ends the
    // connection with the screen.
    connect(action, &QAction::triggered, this, [f = std::move(f)] { f(); });
    return action;
}

// The result points into bindings_, so it must not be kept across the creation of another field,
// which may reallocate the vector. A widget without a binding gives null.
RecordScreen::Binding* RecordScreen::bindingOf(QWidget* widget) {
    for (auto& b : bindings_) {
        if (b.widget == widget) {
            return &b;
        }
    }
    return nullptr;
}

// Does nothing while the screen is filling itself or when there is no row to write to. The fields
// are not refreshed here, so the operator's text and cursor stay as they are during typing.
void RecordScreen::setColumn(const std::string& column, data::Value value) {
    if (showing_ || set_->empty()) {
        return;
    }
    cards::reportErrors(prompt_, [&] { set_->setValue(column, std::move(value)); });
}

QLineEdit* RecordScreen::textField(const std::string& column, int maxLength) {
    auto* edit = new QLineEdit(this);
    edit->setMaxLength(maxLength);
    bindings_.push_back({Binding::Kind::Text, edit, column, {}});
    // textEdited is emitted for typing but not for setText, so showing a row does not write its
    // values back.
    connect(edit, &QLineEdit::textEdited, this, [this, column](const QString& text) {
        setColumn(column, text.isEmpty() ? data::Value{} : data::Value{ui::fromQString(text)});
    });
    return edit;
}

QLineEdit* RecordScreen::integerField(const std::string& column) {
    auto* edit = new QLineEdit(this);
    // INTEGER columns: nine digits always fit.
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]{0,9}")), edit));
    bindings_.push_back({Binding::Kind::Integer, edit, column, {}});
    connect(edit, &QLineEdit::textEdited, this, [this, column](const QString& text) {
        bool ok = false;
        const qlonglong n = text.toLongLong(&ok);
        // Text that is not yet a number, such as an empty field or a lone "-", is stored as null;
        // "-12" is stored as the integer -12.
        setColumn(column, ok ? data::Value{int64_t{n}} : data::Value{});
    });
    return edit;
}

QLineEdit* RecordScreen::readOnlyField(const std::string& column) {
    auto* edit = new QLineEdit(this);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    // Shown, not edited: the background of the window instead of a field's.
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: palette(window); }"));
    bindings_.push_back({Binding::Kind::ReadOnly, edit, column, {}});
    return edit;
}

QComboBox* RecordScreen::choiceField(const std::string& column, const QStringList& choices) {
    auto* combo = new QComboBox(this);
    combo->setEditable(false);
    bindings_.push_back({Binding::Kind::Choice, combo, column, choices});
    // activated is emitted only when the operator picks an item, so refilling the list in
    // showBinding does not write the column.
    connect(combo, &QComboBox::activated, this, [this, combo, column](int index) {
        const QString text = combo->itemText(index);
        setColumn(column, text.isEmpty() ? data::Value{} : data::Value{ui::fromQString(text)});
    });
    return combo;
}

// Redraws at once, so the stored text stays visible even if the new list lacks it. The previous
// showing_ is put back rather than cleared, because the caller may itself be in the middle of
// filling the screen. A combo without a binding is ignored.
void RecordScreen::setChoices(QComboBox* field, const QStringList& choices) {
    if (Binding* b = bindingOf(field)) {
        b->choices = choices;
        const bool wasShowing = showing_;
        showing_ = true;
        showBinding(*b);
        showing_ = wasShowing;
    }
}

QCheckBox* RecordScreen::flagField(const std::string& column, const QString& caption) {
    auto* box = new QCheckBox(caption, this);
    bindings_.push_back({Binding::Kind::Flag, box, column, {}});
    // clicked, unlike toggled, is not emitted by setChecked, so showing a row cannot turn a null
    // flag into "False".
    connect(box, &QCheckBox::clicked, this,
            [this, column](bool ticked) { setColumn(column, std::string(ticked ? "True" : "False")); });
    return box;
}

QTableView* RecordScreen::grid(std::vector<RecordSetModel::Column> columns) {
    // The model gets no Qt parent because model_ owns it.
    model_ = std::make_unique<RecordSetModel>(*set_, std::move(columns));
    grid_ = new QTableView(this);
    grid_->setModel(model_.get());
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setAlternatingRowColors(true);
    grid_->verticalHeader()->setVisible(false);
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 8);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The selection model is created by setModel, so this connection has to come after it.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!showing_ && current.isValid()) {
                    gridRowChosen(current.row());
                }
            });
    return grid_;
}

// Choosing the current row again matters only when the set is not browsing; then moveTo is still
// called. If the move fails, the redraw at the end of step puts the grid selection back on the row
// the set is really on.
void RecordScreen::gridRowChosen(int row) {
    if (row == set_->currentIndex() && set_->state() == cards::RecordSet::State::Browse) {
        return;
    }
    step([&] {
        if (row < set_->rowsInWindow()) {
            set_->moveTo(row);
        }
    });
}

// The redraw also follows a failed body, since the set may have stopped on a different row than
// the widgets show.
bool RecordScreen::step(const std::function<void()>& body) {
    const bool ok = cards::reportErrors(prompt_, body);
    showCurrent();
    return ok;
}

// The casts rely on each factory pairing its Kind with the matching widget class; a new kind needs
// both a factory and a case here.
void RecordScreen::showBinding(Binding& b) {
    const data::Value& value = set_->value(b.column);
    switch (b.kind) {
    case Binding::Kind::Text:
    case Binding::Kind::Integer:
    case Binding::Kind::ReadOnly: {
        auto* edit = static_cast<QLineEdit*>(b.widget);
        const QString text = cellText(value);
        // setText would move the cursor to the end and drop the selection, so an unchanged text is
        // left alone.
        if (edit->text() != text) {
            edit->setText(text);
        }
        break;
    }
    case Binding::Kind::Choice: {
        auto* combo = static_cast<QComboBox*>(b.widget);
        const QString text = cellText(value);
        QStringList items = b.choices;
        if (!text.isEmpty() && !items.contains(text)) {
            items.append(text);
        }
        combo->clear();
        combo->addItems(items);
        // With choices A and B, a stored C is appended and selected at index 2. A null gives an
        // empty text; if that is not among the choices, indexOf returns -1 and the combo shows no
        // selection instead of the first item that addItems selected.
        combo->setCurrentIndex(static_cast<int>(items.indexOf(text)));
        break;
    }
    case Binding::Kind::Flag: {
        // A null or a value of another type gives no text pointer and shows as unticked.
        const auto* text = std::get_if<std::string>(&value);
        static_cast<QCheckBox*>(b.widget)->setChecked(text && isTrueFlag(*text));
        break;
    }
    }
}

// Fields are disabled when the set has no row. The grid selection follows the set's current index,
// and with showing_ raised the resulting currentRowChanged does not call gridRowChosen, which
// would start another step. An index outside the model's rows clears the selection.
void RecordScreen::showCurrent() {
    const bool wasShowing = showing_;
    showing_ = true;
    const bool hasRow = !set_->empty();
    for (auto& b : bindings_) {
        showBinding(b);
        b.widget->setEnabled(hasRow);
    }
    if (grid_) {
        const int index = set_->currentIndex();
        if (index >= 0 && index < model_->rowCount()) {
            const QModelIndex cell = model_->index(index, 0);
            grid_->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows);
            grid_->scrollTo(cell);
        } else {
            grid_->selectionModel()->clear();
        }
    }
    showing_ = wasShowing;
}

void RecordScreen::firstRecord() {
    step([&] { set_->first(); });
}

void RecordScreen::priorRecord() {
    step([&] { set_->prior(); });
}

void RecordScreen::nextRecord() {
    step([&] { set_->next(); });
}

void RecordScreen::lastRecord() {
    step([&] { set_->last(); });
}

void RecordScreen::removeRecord() {
    step([&] { set_->remove(); });
}

// QDialog's accept and reject both end here, so the pending row is cancelled however the dialog is
// finished.
void RecordScreen::done(int result) {
    set_->cancel();
    QDialog::done(result);
}

} // namespace parkora::ui
