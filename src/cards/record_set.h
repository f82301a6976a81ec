#pragma once

#include "cards/prompt.h"
#include "data/database.h"
#include "data/value.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace parkora::cards {

// One column of a record set's order.
struct OrderColumn {
    std::string column;
    bool descending = false;
};

// What a record set shows: one table, its key, its order and an optional base condition.
//
// Rows are ordered by the order columns and then by the key (unless the key is already one of
// them), so that rows with equal order values keep a fixed order. A NULL order value counts as
// lower than every other value: NULLs come first in an ascending order and last in a descending
// one (the database's own default, so its indexes serve both directions). Keys are expected to be
// unique; rows are addressed by key when they are stored or deleted.
struct RecordSetDefinition {
    std::string table;
    // The numbered column: SIRA in most tables, BLGLKODU in KOOPERATIF, BLRSKODU in CARI.
    std::string key = "SIRA";
    // Empty: by the key, ascending.
    std::vector<OrderColumn> order;
    // A condition written in code, with its values as :NAME parameters, e.g. "ISLEM = :KIND".
    // Names starting with RS_ belong to the record set itself.
    std::string condition;
    std::map<std::string, data::Value> conditionParams;
    // The columns read; empty reads every column of the table. Order columns and the key are
    // added when missing.
    std::vector<std::string> columns;
    // Rows read by one fetch (55 for the passage log, 20 for panel lists, 60 for search lists).
    int pageSize = 20;
    // The most rows the window keeps; reading a page beyond it drops as many rows from the other
    // end (never the current row), so scrolling through a long table keeps memory flat. 0 keeps
    // every row read.
    int maxWindowRows = 0;
};

// Told about changes of a record set's window, for a grid model over it.
class RecordSetObserver {
public:
    virtual ~RecordSetObserver() = default;
    // The window was read anew; indices from before mean nothing now.
    virtual void windowReset() {}
    // Rows [first, first + count) are about to be added to the window (a page read before or
    // after it), then were added.
    virtual void rowsAboutToBeInserted(int /*first*/, int /*count*/) {}
    virtual void rowsInserted(int /*first*/, int /*count*/) {}
    // Rows [first, first + count) are about to leave the window, then left it.
    virtual void rowsAboutToBeRemoved(int /*first*/, int /*count*/) {}
    virtual void rowsRemoved(int /*first*/, int /*count*/) {}
    // The values shown for window row `index` changed (edited, stored, cancelled).
    virtual void rowChanged(int /*index*/) {}
    // The current row or the state changed.
    virtual void currentChanged() {}
};

// A data set over one table, as every record screen uses it: a current row, first / prior /
// next / last, append / edit / post / cancel / remove, and a pending row that is stored when the
// current row moves.
//
// Rows are read in pages with keyset pagination on (order columns, key): the record set keeps a
// window of consecutive rows in the set's order and reads the page after or before it when the
// current row moves past its end, or when a grid asks for more. The whole table is never read and
// never counted unless countAll() is asked.
//
// Every write goes through the program's one connection: post and remove commit-retaining.
// Database errors are thrown as data::DbError; the step stops there and a pending row stays
// pending (see reportErrors()).
//
// A new row (append) is the current row but not part of the window until it is posted; a grid
// shows it after the rows it has. After a post the window is read again at the stored row,
// unless only columns outside the order changed.
class RecordSet {
public:
    enum class State { Closed, Browse, Inserting, Editing };

    // How much the record set has read; a page read reads at most the page size.
    struct Stats {
        int64_t queries = 0;
        int64_t rowsRead = 0;
    };

    using Columns = std::vector<std::pair<std::string, data::Value>>;

    // `connection` and `prompt` must outlive the record set.
    RecordSet(data::Connection& connection, Prompt& prompt, RecordSetDefinition definition);
    // Discards a pending row, as close() does.
    ~RecordSet();
    RecordSet(const RecordSet&) = delete;
    RecordSet& operator=(const RecordSet&) = delete;

    const RecordSetDefinition& definition() const { return def_; }
    // Replaces the base condition; it applies from the next open() or refresh().
    void setCondition(std::string condition, std::map<std::string, data::Value> params = {});

    // Reads the first page and makes its first row current. On an open set: refresh().
    void open();
    // Discards a pending row without storing it and forgets the rows read.
    void close();
    bool isOpen() const { return state_ != State::Closed; }
    State state() const { return state_; }

    // Movement. Each one first stores a pending row (post(), without a question) and then moves
    // from where that row now stands.
    void first();
    void prior();
    void next();
    void last();
    // Reads the set again from the first row (after rows were added elsewhere).
    void refresh();
    // Makes the row with this key current; false (and no movement) when the set has none.
    bool locate(const data::Value& key);
    // Makes window row `index` current (a click in a grid).
    void moveTo(int index);

    // As a dataset has them: bof() after first() or a prior() at the first row, eof() after
    // last() or a next() at the last row; both for an empty set.
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    // No current row (empty or closed); a new row being appended counts as a current row.
    bool empty() const;

    // The columns read, in select order.
    const std::vector<std::string>& columns() const { return columnNames_; }
    int columnIndex(std::string_view column) const; // -1 when not read
    // The current row's values, with the changes of a row being edited or appended. A null value
    // when there is no current row.
    const data::Value& value(std::string_view column) const;
    const std::vector<data::Value>& currentRow() const;
    data::Value key() const { return value(def_.key); }

    // Starts a new row: the caller's defaults, then the key numbered at once (MAX + 1 of the
    // table, 1 for an empty table). Returns the key. A pending row is stored first.
    data::Value append(const Columns& defaults = {});
    // Starts changing the current row (setValue() does this by itself).
    void edit();
    // Sets a column of the current row; text is cut to the column's width. Starts editing when
    // browsing.
    void setValue(std::string_view column, data::Value value);
    // Stores a new or changed row (insert, or update by key of the changed columns) and
    // commits-retaining. Nothing happens while browsing.
    void post();
    // Drops the changes of the row being edited, or the new row.
    void cancel();
    // Asks kDeleteQuestion; on Yes deletes the current row by key and commits-retaining (a new row
    // not yet stored is only dropped). The next row becomes current, or the previous one at the
    // end. Returns whether the row went.
    bool remove();

    // COUNT(*) of the rows under the base condition: reads the whole set, only when asked.
    int64_t countAll();

    // The window, for a grid model.
    int rowsInWindow() const { return static_cast<int>(window_.size()); }
    // Row `index` of the window; the row being edited shows its changes.
    const std::vector<data::Value>& windowRow(int index) const;
    // The current row's place in the window; -1 when there is none or a new row is current.
    int currentIndex() const;
    bool canFetchMore() const { return isOpen() && !atEnd_; }
    // Reads the page after the window; returns the number of rows added at its end.
    int fetchMore();
    bool canFetchEarlier() const { return isOpen() && !atStart_; }
    // Reads the page before the window; returns the number of rows added at its start.
    int fetchEarlier();

    const Stats& stats() const { return stats_; }
    void setObserver(RecordSetObserver* observer) { observer_ = observer; }

private:
    using Row = std::vector<data::Value>;
    struct SortColumn {
        int index;       // in the select list
        bool descending; // in the set's order
    };

    void resolveColumns();
    void requireOpen() const;
    void postPending();
    data::Statement& statement(const std::string& sql);
    void bindCondition(data::Statement& s) const;
    std::string selectHead() const;
    std::string orderBy(bool backward) const;
    // Up to `limit` rows following `from` in the set's order (backward: preceding it, nearest
    // first); from the start (or the end) when `from` is null.
    std::vector<Row> readPage(const Row* from, bool backward, int limit);
    std::optional<Row> readByKey(const data::Value& key, bool withCondition);
    void loadFirst();
    void loadLast();
    // Reads the window anew starting at the row with this key; false when the set has none.
    bool loadAt(const data::Value& key);
    // Keeps the window within maxWindowRows after a page was added at one end.
    void trimWindow(bool dropFront);
    bool sortColumnChanged() const;
    void notifyReset();
    void notifyCurrent();

    data::Connection& db_;
    Prompt& prompt_;
    RecordSetDefinition def_;

    std::vector<std::string> columnNames_;
    std::vector<data::ColumnInfo> columnInfo_;
    std::vector<SortColumn> sort_;
    int keyIndex_ = -1;
    bool floatKey_ = false;

    std::deque<Row> window_;
    int current_ = -1;
    bool atStart_ = true;
    bool atEnd_ = true;
    bool bof_ = true;
    bool eof_ = true;
    uint64_t generation_ = 0; // counts window resets

    State state_ = State::Closed;
    Row buffer_;
    std::vector<bool> modified_;

    std::map<std::string, std::unique_ptr<data::Statement>> statements_;
    Stats stats_;
    RecordSetObserver* observer_ = nullptr;
};

} // namespace parkora::cards
