#pragma once

#include "cards/record_set.h"

#include <QAbstractTableModel>

class QAbstractItemView;
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace parkora::ui {

// Shows a record set's rows in a grid, reading further pages as the grid scrolls (Qt's
// canFetchMore / fetchMore), never the whole table. Read-only.
class RecordSetModel : public QAbstractTableModel, public cards::RecordSetObserver {
public:
    struct Column {
        QString caption;
        std::string column; // the record set's column
    };
    // `set` must outlive the model; the model registers itself as the set's observer.
    RecordSetModel(cards::RecordSet& set, std::vector<Column> columns, QObject* parent = nullptr);
    ~RecordSetModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    cards::RecordSet& recordSet() const { return set_; }
    const std::vector<Column>& gridColumns() const { return columns_; }
    // The value of a grid cell (window row, grid column).
    const data::Value& cell(int row, int column) const;
    // Extra roles (colours, icons) for a cell; the base display role is the value's text.
    using Decorator = std::function<QVariant(const RecordSetModel&, int row, int column, int role)>;
    void setDecorator(Decorator d) { decorator_ = std::move(d); }

    // RecordSetObserver
    void windowReset() override;
    void rowsAboutToBeInserted(int first, int count) override;
    void rowsInserted(int first, int count) override;
    void rowsAboutToBeRemoved(int first, int count) override;
    void rowsRemoved(int first, int count) override;
    void rowChanged(int index) override;

private:
    cards::RecordSet& set_;
    std::vector<Column> columns_;
    std::vector<int> indexes_; // record set column index per grid column
    Decorator decorator_;
};

// Keeps a grid's place while its record set's window moves: rows dropped or added above the
// visible part shift the scroll position by as much, and scrolling to the top reads the page
// before the window. Use it with a record set that has a maxWindowRows.
void followWindow(QAbstractItemView* view, RecordSetModel* model);

// A value as a cell shows it: text as is, numbers without a fraction when whole, dates
// dd.mm.yyyy, times hh:mm:ss, nothing for null.
QString displayText(const data::Value& value);
QString toQString(const data::Value& value); // text values only; others via displayText
std::string fromQString(const QString& text);

} // namespace parkora::ui
