/*
 * Presents the loaded window of a record set as a flat Qt table and translates the set's
 * notifications into the begin/end calls that Qt views require. Row numbers are positions in the
 * window, not in the whole table, while grid columns reach the set's columns through indexes_,
 * which is rebuilt at each window reset. Cell values become text through displayText, unless a
 * decorator answers first. followWindow works beside the model, using its row signals to adjust a
 * view's scroll bar.
 */
#include "ui/record_set_model.h"

#include <QAbstractItemView>
#include <QScrollBar>

#include <cmath>
#include <memory>

namespace parkora::ui {

QString displayText(const data::Value& value) {
    struct V {
        QString operator()(std::monostate) const { return {}; }
        QString operator()(int64_t i) const { return QString::number(i); }
        QString operator()(double d) const {
            // 12.0 shows as "12" and 2.5 as "2.5". The 1e15 limit keeps the cast within qint64;
            // from there on the general format is used, so 1e15 shows as "1e+15".
            if (std::floor(d) == d && std::fabs(d) < 1e15) {
                return QString::number(static_cast<qint64>(d));
            }
            return QString::number(d, 'g', 15);
        }
        QString operator()(const std::string& s) const { return QString::fromStdString(s); }
        QString operator()(const data::Date& d) const { return QString::fromStdString(d.text()); }
        QString operator()(const data::Time& t) const { return QString::fromStdString(t.text()); }
        // Binary data has no text form in a cell and shows as empty, like null.
        QString operator()(const data::Bytes&) const { return {}; }
    };
    return std::visit(V{}, value);
}

QString toQString(const data::Value& value) {
    return displayText(value);
}

std::string fromQString(const QString& text) {
    return text.toStdString();
}

// The explicit reset resolves the column indexes for a set that is already open, whose opening the
// model did not observe.
RecordSetModel::RecordSetModel(cards::RecordSet& set, std::vector<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), set_(set), columns_(std::move(columns)) {
    set_.setObserver(this);
    windowReset();
}

// Unregisters so that the set does not notify a destroyed model.
RecordSetModel::~RecordSetModel() {
    set_.setObserver(nullptr);
}

int RecordSetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !set_.isOpen() ? 0 : set_.rowsInWindow();
}

int RecordSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// Returns a reference, so a request outside the window or for an unresolved column gets a static
// null value that outlives the call.
const data::Value& RecordSetModel::cell(int row, int column) const {
    static const data::Value none;
    const int i = column >= 0 && column < static_cast<int>(indexes_.size()) ? indexes_[column] : -1;
    if (i < 0 || row < 0 || row >= set_.rowsInWindow()) {
        return none;
    }
    return set_.windowRow(row)[static_cast<std::size_t>(i)];
}

QVariant RecordSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    // The decorator is asked for every role, the display role included; an invalid QVariant from
    // it means the default applies.
    if (decorator_) {
        QVariant v = decorator_(*this, index.row(), index.column(), role);
        if (v.isValid()) {
            return v;
        }
    }
    if (role == Qt::DisplayRole) {
        return displayText(cell(index.row(), index.column()));
    }
    return {};
}

QVariant RecordSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < static_cast<int>(columns_.size())) {
        return columns_[static_cast<std::size_t>(section)].caption;
    }
    return {};
}

bool RecordSetModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && set_.canFetchMore();
}

void RecordSetModel::fetchMore(const QModelIndex& parent) {
    if (!parent.isValid()) {
        set_.fetchMore(); // rowsInserted() tells the view
    }
}

// The indexes change between the begin and end calls, so views query again only once they are
// complete. With a closed set each index is -1 and cells read as null.
void RecordSetModel::windowReset() {
    beginResetModel();
    indexes_.clear();
    for (const auto& c : columns_) {
        indexes_.push_back(set_.isOpen() ? set_.columnIndex(c.column) : -1);
    }
    endResetModel();
}

void RecordSetModel::rowsAboutToBeInserted(int first, int count) {
    // Qt expects an inclusive last row: first 5 and count 3 announce rows 5 to 7. The set must
    // call this before its rows change and rowsInserted afterwards.
    beginInsertRows({}, first, first + count - 1);
}

void RecordSetModel::rowsInserted(int, int) {
    endInsertRows();
}

void RecordSetModel::rowsAboutToBeRemoved(int first, int count) {
    beginRemoveRows({}, first, first + count - 1);
}

void RecordSetModel::rowsRemoved(int, int) {
    endRemoveRows();
}

void RecordSetModel::rowChanged(int index) {
    emit dataChanged(this->index(index, 0), this->index(index, columnCount() - 1));
}

void followWindow(QAbstractItemView* view, RecordSetModel* model) {
    QScrollBar* bar = view->verticalScrollBar();
    // The shifts made here are not the operator scrolling to the top.
    auto shifting = std::make_shared<bool>(false);
    auto shift = [=](int by) {
        *shifting = true;
        bar->setValue(bar->value() + by);
        *shifting = false;
    };
    // Scroll steps per row: one when scrolling by rows, the row height when by pixels.
    auto step = [view] {
        // sizeHintForRow returns -1 when there is no such row; the lower bound keeps the step
        // positive.
        return view->verticalScrollMode() == QAbstractItemView::ScrollPerItem
                   ? 1
                   : std::max(1, view->sizeHintForRow(0));
    };
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, view,
                     [=](const QModelIndex&, int first, int last) {
                         // Only removals at the top move what is visible. Dropping rows 0 to 19
                         // when scrolling by rows takes 20 off the scroll value, so 50 becomes 30.
                         if (first == 0) {
                             bar->setValue(bar->value() - (last + 1) * step());
                         }
                     });
    QObject::connect(model, &QAbstractItemModel::rowsInserted, view,
                     [=](const QModelIndex&, int first, int last) {
                         // Rows put in front of existing ones shift the view: 20 added before 40
                         // give 60 > 20. A first fill of 40 rows gives 40 > 40, which is false,
                         // and the grid stays at the top.
                         if (first == 0 && model->rowCount() > last + 1) {
                             bar->setValue(bar->value() + (last + 1) * step());
                         }
                     });
    QObject::connect(bar, &QScrollBar::valueChanged, view, [=](int value) {
        if (!*shifting && value == bar->minimum() && model->recordSet().canFetchEarlier()) {
            model->recordSet().fetchEarlier();
        }
    });
}

} // namespace parkora::ui
