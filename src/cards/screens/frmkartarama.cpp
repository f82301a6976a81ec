/*
 * Builds a pick list over the KART table and turns the search text and the kind choice into the
 * base condition of one record set. A change of either runs reload(), which sets the condition,
 * opens the set again and selects the first row; the grid shows the set through a model built on
 * it. A double click in the grid reaches eventFilter(), which hands the row to choose(), and that
 * keeps the card's SIRA for the caller and accepts the dialog. The widgets and the model must
 * exist before the first reload(), because it uses them without a test.
 */
#include "cards/screens/frmkartarama.h"

#include "data/database.h"
#include "ui/record_set_model.h"

#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

#include <map>
#include <string>
#include <vector>

namespace parkora::cards {

namespace {

// The widest of the searched columns (ADI); a longer text is contained in none of them.
constexpr int kSearchWidth = 100;

// The search text as the database compares it: in the columns' character set, upper-cased under
// the Turkish collation. Its one value, :T, stands in all three places.
constexpr const char* kTextCondition =
    "(UPPER(TCKIMLIKNO) CONTAINING UPPER(CAST(:T AS VARCHAR(100) CHARACTER SET WIN1254) COLLATE PXW_TURK)"
    " OR UPPER(ADI) CONTAINING UPPER(CAST(:T AS VARCHAR(100) CHARACTER SET WIN1254) COLLATE PXW_TURK)"
    " OR UPPER(SOYADI) CONTAINING UPPER(CAST(:T AS VARCHAR(100) CHARACTER SET WIN1254) COLLATE PXW_TURK))";

// Firebird's "Cannot transliterate character between character sets": the text holds a character
// that WIN1254 has not, so no card can contain it.
constexpr long kTransliterationFailed = 335544565;

RecordSetDefinition cardList() {
    RecordSetDefinition d;
    d.table = "KART";
    // SIRA is read although the grid has no column for it: choose() takes the screen's result from
    // it.
    d.key = "SIRA";
    d.order = {{"CARINO", false}};
    d.columns = {"ISLEM", "CARINO", "TCKIMLIKNO", "ADI", "SOYADI", "SIRA"};
    d.pageSize = 60;
    return d;
}

QWidget* titleStrip(const QString& caption, QWidget* parent) {
    auto* strip = new QLabel(caption, parent);
    // The style sheet below selects by this name, so its colours apply to this label and not to
    // other labels near it.
    strip->setObjectName(QStringLiteral("TitleStrip"));
    strip->setMargin(8);
    QFont font = strip->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    strip->setFont(font);
    strip->setStyleSheet(QStringLiteral("QLabel#TitleStrip { background-color: #1f4e79; color: white; }"));
    return strip;
}

} // namespace

frmkartarama::frmkartarama(data::Connection& connection, Prompt& prompt, Mode mode, QWidget* parent)
    : QDialog(parent), mode_(mode), prompt_(prompt),
      set_(std::make_unique<RecordSet>(connection, prompt, cardList())) {
    // Indexed by the value of the mode, so the names must keep the order of the Mode enumerators:
    // Visitors is 2 and gives frmkartarama3.
    static constexpr const char* kForms[] = {"frmkartarama", "frmkartarama2", "frmkartarama3"};
    setObjectName(QString::fromLatin1(kForms[static_cast<int>(mode)]));
    setWindowTitle(mode == Mode::AllCards ? QStringLiteral("Kayıt Arama İşlemleri")
                                          : QStringLiteral("Üye Arma Ekranı"));
    resize(760, 520);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(titleStrip(QStringLiteral("Kayıt Arama İşlemleri"), this));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 8, 8, 8);
    body->setSpacing(8);
    outer->addLayout(body, 1);

    auto* searchRow = new QHBoxLayout;
    auto* searchLabel = new QLabel(QStringLiteral("Kayıt Arama"), this);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("KayitArama"));
    search_->setClearButtonEnabled(true);
    searchLabel->setBuddy(search_);
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(search_, 1);
    body->addLayout(searchRow);

    if (mode == Mode::AllCards) {
        auto* kinds = new QGroupBox(QStringLiteral("Durum"), this);
        kinds->setObjectName(QStringLiteral("Durum"));
        auto* row = new QHBoxLayout(kinds);
        all_ = new QRadioButton(QStringLiteral("TÜMÜ"), kinds);
        members_ = new QRadioButton(QStringLiteral("ÜYE KAYIT"), kinds);
        visitors_ = new QRadioButton(QStringLiteral("ZİYARETÇİ KAYIT"), kinds);
        // Checked before the signals are connected; otherwise this would run reload() while grid_
        // and model_ are still null.
        all_->setChecked(true);
        for (QRadioButton* b : {all_, members_, visitors_}) {
            row->addWidget(b);
            // The new choice alone: text in the box waits for its next change.
            connect(b, &QRadioButton::toggled, this, [this](bool on) {
                // One click toggles two buttons, the old one off and the new one on. Acting on the
                // one that goes on reads the set once instead of twice.
                if (on) {
                    reload(false);
                }
            });
        }
        row->addStretch(1);
        body->addWidget(kinds);
    }

    model_ = std::make_unique<ui::RecordSetModel>(*set_, std::vector<ui::RecordSetModel::Column>{
                                                             {QStringLiteral("Üye Tipi"), "ISLEM"},
                                                             {QStringLiteral("Üye No"), "CARINO"},
                                                             {QStringLiteral("Tc Kimlik No"), "TCKIMLIKNO"},
                                                             {QStringLiteral("Adı"), "ADI"},
                                                             {QStringLiteral("Soyadı"), "SOYADI"},
                                                         });
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("Grid"));
    // The view does not take ownership of the model; model_ keeps it and the destructor drops it.
    grid_->setModel(model_.get());
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setAlternatingRowColors(true);
    grid_->setWordWrap(true);
    grid_->verticalHeader()->setVisible(false);
    // Rows grow to fit their text.
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grid_->verticalHeader()->setMinimumSectionSize(grid_->fontMetrics().height() + 8);
    grid_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid_->horizontalHeader()->setStretchLastSection(true);
    // Set after setModel(), since the header has no sections to resize until the model supplies
    // the columns.
    grid_->setColumnWidth(0, 120);
    grid_->setColumnWidth(1, 70);
    grid_->setColumnWidth(2, 120);
    grid_->setColumnWidth(3, 200);
    // A table view gets its mouse events through its viewport, so a filter on the grid itself
    // would not see the double click.
    grid_->viewport()->installEventFilter(this);
    body->addWidget(grid_, 1);

    connect(search_, &QLineEdit::textChanged, this, [this] { reload(true); });
    // Comes last and fills the list for the first time: with an empty box only the kind of the
    // screen narrows it.
    reload(true);
}

frmkartarama::~frmkartarama() {
    // The model leaves the record set before the set goes.
    model_.reset();
}

void frmkartarama::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (shown_) {
        return;
    }
    shown_ = true;
    if (QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    search_->setFocus();
}

// The two modes of one kind answer before the buttons are looked at, which matters because
// members_ and visitors_ are null on those screens.
const char* frmkartarama::kind() const {
    switch (mode_) {
    case Mode::Members:
        return kMemberKind;
    case Mode::Visitors:
        return kVisitorKind;
    case Mode::AllCards:
        break;
    }
    if (members_->isChecked()) {
        return kMemberKind;
    }
    if (visitors_->isChecked()) {
        return kVisitorKind;
    }
    return nullptr; // "TÜMÜ"
}

// Joins at most two conditions with AND. The member screen with "ali" typed asks for ISLEM = :KIND
// together with the three text comparisons, and passes KIND and T; all cards with an empty box
// give an empty condition, which keeps every card.
void frmkartarama::reload(bool withText) {
    std::vector<std::string> conditions;
    std::map<std::string, data::Value> params;
    if (const char* k = kind()) {
        conditions.emplace_back("ISLEM = :KIND");
        params["KIND"] = std::string(k);
    }
    const std::string text = withText ? search_->text().toStdString() : std::string();
    if (!text.empty()) {
        // Binding cuts a text to the width of its parameter, so 101 characters would be searched
        // as their first 100 and could find a card. The false condition gives an empty list
        // instead.
        if (data::characterCount(text) > kSearchWidth) {
            conditions.emplace_back("1 = 0");
        } else {
            conditions.emplace_back(kTextCondition);
            params["T"] = text;
        }
    }
    auto joined = [&] {
        std::string c;
        for (const auto& part : conditions) {
            c += (c.empty() ? "" : " AND ") + part;
        }
        return c;
    };
    set_->setCondition(joined(), params);
    try {
        set_->open();
    } catch (const data::DbError& e) {
        // A character unknown to the columns counts as a search without a match. Other errors are
        // shown, and the method ends without touching the selection.
        if (!e.hasCode(kTransliterationFailed) || params.count("T") == 0) {
            prompt_.error(e.what());
            return;
        }
        // The text condition was added last, so back() is that one and a kind condition before it
        // stays. T has to go as well, because Statement::set() throws for a name the SQL does not
        // contain.
        conditions.back() = "1 = 0";
        params.erase("T");
        set_->setCondition(joined(), params);
        reportErrors(prompt_, [&] { set_->open(); });
    }
    // Row 0 is selected to match the set, whose first row is current after opening. An empty list
    // has no index to select.
    if (set_->rowsInWindow() > 0) {
        grid_->selectionModel()->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::ClearAndSelect |
                                                                          QItemSelectionModel::Rows);
    }
}

// A row outside the window leaves the result at 0, and so does a SIRA that is not held as an
// integer. The dialog is accepted either way, so the caller tells a choice from none by result()
// alone.
void frmkartarama::choose(int row) {
    result_ = 0;
    if (row >= 0 && row < set_->rowsInWindow()) {
        const data::Value& sira = set_->windowRow(row)[static_cast<std::size_t>(set_->columnIndex("SIRA"))];
        if (const auto* i = std::get_if<int64_t>(&sira)) {
            result_ = *i;
        }
    }
    accept();
}

// A double click on the blank space below the rows of a filled list is passed on and leaves the
// screen open; on an empty list it closes the screen.
bool frmkartarama::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = grid_->indexAt(mouse->position().toPoint());
        if (index.isValid()) {
            choose(index.row());
            return true;
        }
        if (model_->rowCount() == 0) {
            choose(-1); // an empty list: nothing chosen
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace parkora::cards
