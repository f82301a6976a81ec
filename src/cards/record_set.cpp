/*
 * Gives a screen a movable window onto the rows of one table, read a page at a time, with one row
 * open for change. open() resolves columns and sort order; loads and fetches then fill window_
 * through readPage(), which continues from a given row, not from an offset. Changes collect in
 * buffer_ until post() writes and commits them and brings the window up to date. Moves store
 * pending changes first, so a move can raise a database error even when its target is already in
 * the window. The observer is told of window changes as they happen.
 */
#include "cards/record_set.h"

#include <algorithm>
#include <stdexcept>

namespace parkora::cards {

using data::Value;

namespace {

// Field types as the database's system tables give them.
constexpr int kSmallint = 7;
constexpr int kInteger = 8;
constexpr int kFloat = 10;
constexpr int kBigint = 16;
constexpr int kDouble = 27;
constexpr int kTimestamp = 35;
constexpr int kBlob = 261;

bool numericType(int type) {
    return type == kSmallint || type == kInteger || type == kFloat || type == kBigint || type == kDouble;
}

std::string upper(std::string_view s) {
    return data::upperName(s);
}

// NULL and text give nullopt, which sends sameKey() to the plain comparison of the two values.
std::optional<double> number(const Value& v) {
    if (const auto* i = std::get_if<int64_t>(&v)) {
        return static_cast<double>(*i);
    }
    if (const auto* d = std::get_if<double>(&v)) {
        return *d;
    }
    return std::nullopt;
}

// Keys are compared as numbers: a FLOAT key reads back as a double but may be given as an integer.
bool sameKey(const Value& a, const Value& b) {
    const auto x = number(a);
    const auto y = number(b);
    if (x && y) {
        return *x == *y;
    }
    return a == b;
}

// The number is the position in sort_, not in the column list, so the same kind of range gives the
// same SQL text on every page.
std::string param(std::size_t sortPosition) {
    return "RS_P" + std::to_string(sortPosition);
}

// A static object, so value() can return a reference even when there is no row or no such column.
const Value& nullValue() {
    static const Value v;
    return v;
}

const std::vector<Value>& noRow() {
    static const std::vector<Value> row;
    return row;
}

} // namespace

// Names are brought to upper case once here, because later lookups compare them exactly with the
// names in the database's column list.
RecordSet::RecordSet(data::Connection& connection, Prompt& prompt, RecordSetDefinition definition)
    : db_(connection), prompt_(prompt), def_(std::move(definition)) {
    if (def_.pageSize < 1) {
        throw std::invalid_argument("A record set reads at least one row per page");
    }
    def_.table = upper(def_.table);
    def_.key = upper(def_.key);
    for (auto& o : def_.order) {
        o.column = upper(o.column);
    }
    for (auto& c : def_.columns) {
        c = upper(c);
    }
    // Passes the initial condition through the same check of parameter names as a later one.
    setCondition(def_.condition, def_.conditionParams);
}

// Pending changes in buffer_ are dropped, not posted.
RecordSet::~RecordSet() {
    // Statements go before the connection might; nothing pending is stored.
    statements_.clear();
}

// Only stores the new condition: rows already in the window stay until the next load, for instance
// by refresh(). A refused parameter name throws before anything is changed.
void RecordSet::setCondition(std::string condition, std::map<std::string, Value> params) {
    for (const auto& [name, value] : params) {
        if (upper(name).starts_with("RS_")) {
            throw std::invalid_argument("Parameter names starting with RS_ belong to the record set: " +
                                        name);
        }
    }
    // The condition is part of the SQL text, so a new one makes the cached statements useless. New
    // parameter values alone keep them, as values are bound afresh at each use.
    if (condition != def_.condition) {
        statements_.clear();
    }
    def_.condition = std::move(condition);
    def_.conditionParams = std::move(params);
}

// ---------------------------------------------------------------------------------------------
// Columns and statements

void RecordSet::resolveColumns() {
    const auto& tableColumns = db_.columns(data::checkedIdentifier(def_.table));
    if (tableColumns.empty()) {
        throw data::DbError("Table unknown: " + def_.table);
    }
    auto info = [&](const std::string& name) -> const data::ColumnInfo& {
        auto it = std::find_if(tableColumns.begin(), tableColumns.end(),
                               [&](const data::ColumnInfo& c) { return c.name == name; });
        if (it == tableColumns.end()) {
            throw data::DbError("Column unknown: " + def_.table + "." + name);
        }
        return *it;
    };

    // Requested columns keep their positions; order columns and the key are added behind them when
    // missing, since paging and storing need their values in every row. With columns NAME, order
    // CODE and key ID, a row is NAME, CODE, ID.
    std::vector<std::string> names = def_.columns;
    if (names.empty()) {
        for (const auto& c : tableColumns) {
            names.push_back(c.name);
        }
    }
    auto addMissing = [&](const std::string& name) {
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    };
    for (const auto& o : def_.order) {
        addMissing(o.column);
    }
    addMissing(def_.key);

    // Both lists are rebuilt together and share one index, which also addresses the values of a
    // row, buffer_ and modified_.
    columnNames_.clear();
    columnInfo_.clear();
    for (const auto& name : names) {
        columnInfo_.push_back(info(data::checkedIdentifier(name)));
        columnNames_.push_back(name);
    }
    keyIndex_ = columnIndex(def_.key);
    const int keyType = columnInfo_[static_cast<std::size_t>(keyIndex_)].fieldType;
    if (!numericType(keyType)) {
        throw data::DbError("The key " + def_.table + "." + def_.key + " is not a number column");
    }
    // Remembered so that append() can make a new key of the same kind as one read back from the
    // table.
    floatKey_ = keyType == kFloat || keyType == kDouble;

    // The sort must end in a total order. If two rows could tie on all sort columns, continuing
    // "beyond" one of them would skip the other. The key settles ties, and is added only when the
    // order does not name it already.
    sort_.clear();
    bool keyInOrder = false;
    for (const auto& o : def_.order) {
        const int index = columnIndex(o.column);
        const int type = columnInfo_[static_cast<std::size_t>(index)].fieldType;
        // A timestamp reads back without its time and a BLOB does not compare: neither can mark
        // a place in the order.
        if (type == kTimestamp || type == kBlob) {
            throw data::DbError("A record set cannot be ordered by " + def_.table + "." + o.column);
        }
        keyInOrder = keyInOrder || index == keyIndex_;
        sort_.push_back({index, o.descending});
    }
    if (!keyInOrder) {
        // Ties are broken by the key in the direction of the last order column.
        sort_.push_back({keyIndex_, def_.order.empty() ? false : def_.order.back().descending});
    }
}

// Gives -1 for an unknown column; callers must test for it before they index a row.
int RecordSet::columnIndex(std::string_view column) const {
    const std::string name = upper(column);
    auto it = std::find(columnNames_.begin(), columnNames_.end(), name);
    return it == columnNames_.end() ? -1 : static_cast<int>(it - columnNames_.begin());
}

// Statements are cached by their exact text, so whatever varies between calls should be a
// parameter, as the row limit is. Parameters of the previous use are cleared, so the caller must
// bind the full set again.
data::Statement& RecordSet::statement(const std::string& sql) {
    auto it = statements_.find(sql);
    if (it == statements_.end()) {
        it = statements_.emplace(sql, std::make_unique<data::Statement>(db_, sql)).first;
    }
    data::Statement& s = *it->second;
    s.clearParameters();
    return s;
}

void RecordSet::bindCondition(data::Statement& s) const {
    for (const auto& [name, value] : def_.conditionParams) {
        s.set(name, value);
    }
}

// The text begins with a space because callers put it straight behind "SELECT FIRST n": columns ID
// and NAME of T give " ID, NAME FROM T".
std::string RecordSet::selectHead() const {
    std::string sql;
    for (std::size_t i = 0; i < columnNames_.size(); ++i) {
        sql += (i ? ", " : " ") + columnNames_[i];
    }
    return sql + " FROM " + def_.table;
}

// Backward flips each column, and the NULL placement with it, so the result is the exact mirror of
// the forward order. Ascending has NULLs first; read backward it is descending with NULLs last.
// The ranges in readPage() count on this placement.
std::string RecordSet::orderBy(bool backward) const {
    std::string sql = " ORDER BY ";
    for (std::size_t i = 0; i < sort_.size(); ++i) {
        const bool descending = sort_[i].descending != backward;
        sql += (i ? ", " : "") + columnNames_[static_cast<std::size_t>(sort_[i].index)] +
               (descending ? " DESC NULLS LAST" : " ASC NULLS FIRST");
    }
    return sql;
}

// The rows after a place (o1..on) of the order are the union of ranges that follow one another
// in that order: first the rows equal on o1..on-1 and beyond on on, then those equal on o1..on-2
// and beyond on on-1, and so on. "Beyond" a value in an ascending column is a greater value (after
// a NULL: any value); in a descending column it is a smaller value and then NULL (after a NULL:
// nothing). Each range is one query of plain comparisons that an index serves, and the ranges are
// read in turn until the page is full, so no query reads more than the rows still wanted.
std::vector<RecordSet::Row> RecordSet::readPage(const Row* from, bool backward, int limit) {
    struct Range {
        std::string where;
        std::vector<std::size_t> params; // sort positions bound as RS_P<n>
    };
    std::vector<Range> ranges;
    // Without a place to start from, one range without a clause reads from the start of the order,
    // or from its end when backward.
    if (!from) {
        ranges.push_back({});
    } else {
        // Goes from the longest prefix to the shortest, which is the order in which the rows
        // follow. Sorted by A, then ID, both ascending, from the row (5, 7): first A = 5 AND ID >
        // 7, then A > 5.
        for (std::size_t i = sort_.size(); i-- > 0;) {
            Range prefix;
            for (std::size_t j = 0; j < i; ++j) {
                const std::string& column = columnNames_[static_cast<std::size_t>(sort_[j].index)];
                // In SQL a comparison with NULL is never true, so "= :RS_P0" bound to NULL would
                // find no rows; the test has to be IS NULL, and it takes no parameter.
                if (data::isNull((*from)[static_cast<std::size_t>(sort_[j].index)])) {
                    prefix.where += " AND " + column + " IS NULL";
                } else {
                    prefix.where += " AND " + column + " = :" + param(j);
                    prefix.params.push_back(j);
                }
            }
            const std::string& column = columnNames_[static_cast<std::size_t>(sort_[i].index)];
            const bool isNullHere = data::isNull((*from)[static_cast<std::size_t>(sort_[i].index)]);
            // The direction of this reading, not of the definition: an ascending column read
            // backward is handled as descending.
            const bool descending = sort_[i].descending != backward;
            // Each range starts from its own copy of the prefix, as a descending column may need
            // two ranges with the same prefix.
            auto add = [&](const std::string& clause, bool bound) {
                Range r = prefix;
                r.where += " AND " + clause;
                if (bound) {
                    r.params.push_back(i);
                }
                ranges.push_back(std::move(r));
            };
            if (!descending) {
                if (isNullHere) {
                    add(column + " IS NOT NULL", false);
                } else {
                    add(column + " > :" + param(i), true);
                }
            } else if (!isNullHere) {
                // "Less than" never matches NULL, so the NULLs that end a descending column need a
                // range of their own, and it must come after the smaller values to keep the rows
                // in order.
                add(column + " < :" + param(i), true);
                add(column + " IS NULL", false);
            }
        }
    }

    std::vector<Row> rows;
    const std::string head = "SELECT FIRST :RS_N" + selectHead();
    const std::string order = orderBy(backward);
    for (const Range& range : ranges) {
        // With a limit of 10 and 4 rows from the first range, the second query asks for 6. A limit
        // of 0, which loadAt() passes for a page size of 1, runs no query.
        const int wanted = limit - static_cast<int>(rows.size());
        if (wanted <= 0) {
            break;
        }
        // The parentheses keep an OR inside the condition from escaping the range clauses joined
        // to it.
        std::string where = def_.condition.empty() ? std::string() : " AND (" + def_.condition + ")";
        where += range.where;
        // Each clause starts with " AND", and the first one is cut off after WHERE: " AND (X = 1)
        // AND ID > :RS_P0" becomes " WHERE (X = 1) AND ID > :RS_P0".
        const std::string sql = head + (where.empty() ? "" : " WHERE" + where.substr(4)) + order;
        data::Statement& s = statement(sql);
        s.set("RS_N", int64_t{wanted});
        bindCondition(s);
        for (std::size_t p : range.params) {
            s.set(param(p), (*from)[static_cast<std::size_t>(sort_[p].index)]);
        }
        ++stats_.queries;
        s.execute();
        while (static_cast<int>(rows.size()) < limit && s.fetch()) {
            Row row;
            row.reserve(columnNames_.size());
            for (int c = 0; c < static_cast<int>(columnNames_.size()); ++c) {
                row.push_back(s.value(c));
            }
            rows.push_back(std::move(row));
            ++stats_.rowsRead;
        }
        // The loop can stop at the limit before fetch() reports the end, so the cursor is closed
        // here before the cached statement is used again.
        s.close();
    }
    return rows;
}

// With the condition, a row outside it counts as not found, as positioning needs. post() reads
// without it, so that a row just edited out of the condition can still be shown.
std::optional<RecordSet::Row> RecordSet::readByKey(const Value& key, bool withCondition) {
    std::string sql = "SELECT FIRST 1" + selectHead() + " WHERE " + def_.key + " = :RS_KEY";
    if (withCondition && !def_.condition.empty()) {
        sql += " AND (" + def_.condition + ")";
    }
    data::Statement& s = statement(sql);
    s.set("RS_KEY", key);
    if (withCondition) {
        bindCondition(s);
    }
    ++stats_.queries;
    s.execute();
    std::optional<Row> row;
    if (s.fetch()) {
        row.emplace();
        for (int c = 0; c < static_cast<int>(columnNames_.size()); ++c) {
            row->push_back(s.value(c));
        }
        ++stats_.rowsRead;
    }
    s.close();
    return row;
}

// ---------------------------------------------------------------------------------------------
// Window

void RecordSet::loadFirst() {
    auto rows = readPage(nullptr, false, def_.pageSize);
    window_.assign(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    atStart_ = true;
    // A short page proves that the end was reached. A full page leaves it open: with 10 rows and a
    // page size of 10, atEnd_ stays false until a later fetch finds nothing.
    atEnd_ = static_cast<int>(window_.size()) < def_.pageSize;
    current_ = window_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = window_.empty();
    notifyReset();
}

// Reads the last page backward from the end and turns it round, so that the window is in forward
// order as after loadFirst().
void RecordSet::loadLast() {
    auto rows = readPage(nullptr, true, def_.pageSize);
    window_.assign(std::make_move_iterator(rows.rbegin()), std::make_move_iterator(rows.rend()));
    atEnd_ = true;
    atStart_ = static_cast<int>(window_.size()) < def_.pageSize;
    current_ = static_cast<int>(window_.size()) - 1;
    eof_ = true;
    bof_ = window_.empty();
    notifyReset();
}

// Builds a window that starts at the row with this key. If the row is missing or outside the
// condition, it returns false before touching the window, so the old position holds.
bool RecordSet::loadAt(const Value& key) {
    auto row = readByKey(key, true);
    if (!row) {
        return false;
    }
    // The found row takes one place of the page, so one row fewer is read after it.
    auto rows = readPage(&*row, false, def_.pageSize - 1);
    window_.clear();
    window_.push_back(std::move(*row));
    window_.insert(window_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    atStart_ = false; // found out by the next fetchEarlier()
    atEnd_ = static_cast<int>(window_.size()) < def_.pageSize;
    current_ = 0;
    bof_ = false;
    eof_ = false;
    notifyReset();
    return true;
}

// Extends the window at its end and returns the number of rows read, which may be more than it
// grew by, since trimming follows.
int RecordSet::fetchMore() {
    if (!canFetchMore()) {
        return 0;
    }
    if (window_.empty()) {
        atEnd_ = true;
        return 0;
    }
    const Row anchor = window_.back();
    auto rows = readPage(&anchor, false, def_.pageSize);
    const int first = rowsInWindow();
    const int count = static_cast<int>(rows.size());
    atEnd_ = count < def_.pageSize;
    if (count > 0 && observer_) {
        // The observer is called on both sides of the change, with the same range, so it can
        // follow the window step by step; window_ must not change outside such a pair or a reset.
        observer_->rowsAboutToBeInserted(first, count);
    }
    window_.insert(window_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    if (count > 0 && observer_) {
        observer_->rowsInserted(first, count);
    }
    // Comes after the insert is reported, because trimming sends its own pair of removal calls.
    trimWindow(true);
    return count;
}

int RecordSet::fetchEarlier() {
    if (!canFetchEarlier()) {
        return 0;
    }
    if (window_.empty()) {
        atStart_ = true;
        return 0;
    }
    const Row anchor = window_.front();
    auto rows = readPage(&anchor, true, def_.pageSize);
    const int count = static_cast<int>(rows.size());
    atStart_ = count < def_.pageSize;
    if (count > 0 && observer_) {
        observer_->rowsAboutToBeInserted(0, count);
    }
    // The page arrives nearest row first, so pushing each to the front restores forward order:
    // before row 8, the rows 7, 6, 5 end up as 5, 6, 7, 8.
    for (auto& row : rows) {
        window_.push_front(std::move(row));
    }
    if (current_ >= 0) {
        // The same row stays current although its index has shifted.
        current_ += count;
    }
    if (count > 0 && observer_) {
        observer_->rowsInserted(0, count);
    }
    trimWindow(false);
    return count;
}

// Brings the window back to maxWindowRows by dropping rows at the end opposite to the one just
// extended; a maximum of 0 or less means no limit.
void RecordSet::trimWindow(bool dropFront) {
    const int max = def_.maxWindowRows;
    const int size = rowsInWindow();
    if (max <= 0 || size <= max) {
        return;
    }
    int excess = size - max;
    // A row being edited or appended stays in the window; a browsed current row moves to the
    // nearest row kept, as a grid's current row follows its scrolling.
    const bool keepCurrent = state_ != State::Browse && current_ >= 0;
    bool moved = false;
    if (dropFront) {
        // Rows before the current one are all that may go while it is being changed. With 35 rows,
        // a maximum of 30 and current_ 3, only 3 are dropped, and the window stays above its
        // maximum.
        excess = keepCurrent ? std::min(excess, current_) : excess;
        if (excess <= 0) {
            return;
        }
        if (observer_) {
            observer_->rowsAboutToBeRemoved(0, excess);
        }
        window_.erase(window_.begin(), window_.begin() + excess);
        if (current_ >= 0) {
            current_ -= excess;
            if (current_ < 0) {
                current_ = 0;
                moved = true;
            }
        }
        // Rows now exist before the window again, so fetchEarlier() must be able to read them
        // back.
        atStart_ = false;
        bof_ = false;
        if (observer_) {
            observer_->rowsRemoved(0, excess);
        }
    } else {
        // The mirror case: only rows behind the current one may go while it is being changed.
        excess = keepCurrent ? std::min(excess, size - 1 - current_) : excess;
        if (excess <= 0) {
            return;
        }
        if (observer_) {
            observer_->rowsAboutToBeRemoved(size - excess, excess);
        }
        window_.erase(window_.end() - excess, window_.end());
        if (current_ >= rowsInWindow()) {
            current_ = rowsInWindow() - 1;
            moved = true;
        }
        atEnd_ = false;
        eof_ = false;
        if (observer_) {
            observer_->rowsRemoved(size - excess, excess);
        }
    }
    // Reported only when the current row itself was dropped; a mere shift of its index leaves the
    // same row current.
    if (moved) {
        notifyCurrent();
    }
}

// Shows the unsaved values for the row being edited, so a grid draws what the operator has typed.
// The reference holds only until the window or the buffer changes.
const std::vector<Value>& RecordSet::windowRow(int index) const {
    if (index < 0 || index >= rowsInWindow()) {
        throw std::out_of_range("No window row " + std::to_string(index));
    }
    if (state_ == State::Editing && index == current_) {
        return buffer_;
    }
    return window_[static_cast<std::size_t>(index)];
}

// A row being appended is not in the window, hence -1. current_ itself keeps the old position, to
// which cancel() returns.
int RecordSet::currentIndex() const {
    return state_ == State::Inserting ? -1 : current_;
}

void RecordSet::notifyReset() {
    // Counts window replacements; moveTo() compares it to learn whether an index from before a
    // post() still means the same row.
    ++generation_;
    if (observer_) {
        observer_->windowReset();
        observer_->currentChanged();
    }
}

void RecordSet::notifyCurrent() {
    if (observer_) {
        observer_->currentChanged();
    }
}

// ---------------------------------------------------------------------------------------------
// Opening and moving

void RecordSet::requireOpen() const {
    if (state_ == State::Closed) {
        throw std::logic_error("The record set of " + def_.table + " is not open");
    }
}

// Opening an open set is a refresh, which posts pending changes first.
void RecordSet::open() {
    if (isOpen()) {
        refresh();
        return;
    }
    resolveColumns();
    // Set before the load, so that an observer called from loadFirst() finds the set open; a
    // failed load sets it back to closed.
    state_ = State::Browse;
    try {
        loadFirst();
    } catch (...) {
        state_ = State::Closed;
        throw;
    }
}

// Drops a pending edit or new row without storing it; a caller that wants it kept must post()
// first.
void RecordSet::close() {
    state_ = State::Closed;
    buffer_.clear();
    modified_.clear();
    window_.clear();
    current_ = -1;
    atStart_ = atEnd_ = bof_ = eof_ = true;
    notifyReset();
}

// If post() throws, state and buffer are still as they were, so the calling move does not happen
// and the operator can correct the row or cancel.
void RecordSet::postPending() {
    if (state_ == State::Inserting || state_ == State::Editing) {
        post();
    }
}

void RecordSet::first() {
    requireOpen();
    postPending();
    // When the window already begins at the first row, only the position changes and nothing is
    // read; refresh() is the way to see rows added by others.
    if (atStart_ && !window_.empty()) {
        current_ = 0;
        bof_ = true;
        eof_ = false;
        notifyCurrent();
    } else {
        loadFirst();
    }
}

void RecordSet::last() {
    requireOpen();
    postPending();
    if (atEnd_ && !window_.empty()) {
        current_ = rowsInWindow() - 1;
        eof_ = true;
        bof_ = false;
        notifyCurrent();
    } else {
        loadLast();
    }
}

// eof_ is set only when a step beyond the last row fails; the last row then stays current.
void RecordSet::next() {
    requireOpen();
    postPending();
    if (window_.empty()) {
        bof_ = eof_ = true;
        return;
    }
    if (current_ + 1 < rowsInWindow() || fetchMore() > 0) {
        // Comes after the fetch, which may have lowered current_ by the rows trimmed at the front.
        ++current_;
        bof_ = eof_ = false;
    } else {
        eof_ = true;
    }
    notifyCurrent();
}

void RecordSet::prior() {
    requireOpen();
    postPending();
    if (window_.empty()) {
        bof_ = eof_ = true;
        return;
    }
    // At index 0, fetching 10 earlier rows moves current_ to 10, and the step back then lands on
    // 9, the row directly before.
    if (current_ > 0 || fetchEarlier() > 0) {
        --current_;
        bof_ = eof_ = false;
    } else {
        bof_ = true;
    }
    notifyCurrent();
}

// Returns to the first row; a caller that wants to keep its place must remember the key and
// locate() it afterwards.
void RecordSet::refresh() {
    requireOpen();
    postPending();
    loadFirst();
}

// Searches the window before asking the database. False leaves window and position alone, but a
// pending change has been posted by then.
bool RecordSet::locate(const Value& key) {
    requireOpen();
    postPending();
    for (int i = 0; i < rowsInWindow(); ++i) {
        if (sameKey(window_[static_cast<std::size_t>(i)][static_cast<std::size_t>(keyIndex_)], key)) {
            current_ = i;
            bof_ = eof_ = false;
            notifyCurrent();
            return true;
        }
    }
    return loadAt(key);
}

void RecordSet::moveTo(int index) {
    requireOpen();
    if (index < 0 || index >= rowsInWindow()) {
        throw std::out_of_range("No window row " + std::to_string(index));
    }
    if (state_ == State::Inserting || state_ == State::Editing) {
        // The key is taken before post(), which may replace the window and make the index point to
        // another row.
        const Value target = window_[static_cast<std::size_t>(index)][static_cast<std::size_t>(keyIndex_)];
        const uint64_t before = generation_;
        post();
        // An unchanged generation means the row was updated in place, so the index is still right.
        if (generation_ != before) {
            locate(target);
            return;
        }
    }
    current_ = index;
    bof_ = eof_ = false;
    notifyCurrent();
}

// A new row being appended counts as content, even in a table without rows.
bool RecordSet::empty() const {
    return state_ == State::Closed || (state_ != State::Inserting && current_ < 0);
}

const std::vector<Value>& RecordSet::currentRow() const {
    if (state_ == State::Inserting || state_ == State::Editing) {
        return buffer_;
    }
    if (state_ == State::Closed || current_ < 0) {
        return noRow();
    }
    return window_[static_cast<std::size_t>(current_)];
}

// An unknown column and a missing row both give NULL here, whereas setValue() throws for an
// unknown column.
const Value& RecordSet::value(std::string_view column) const {
    const int index = columnIndex(column);
    const auto& row = currentRow();
    if (index < 0 || static_cast<std::size_t>(index) >= row.size()) {
        return nullValue();
    }
    return row[static_cast<std::size_t>(index)];
}

// ---------------------------------------------------------------------------------------------
// Changes

Value RecordSet::append(const Columns& defaults) {
    requireOpen();
    postPending();
    buffer_.assign(columnNames_.size(), Value{});
    modified_.assign(columnNames_.size(), false);
    // Set before the defaults are written: setValue() calls edit(), which would otherwise load the
    // current row into the buffer.
    state_ = State::Inserting;
    try {
        for (const auto& [column, value] : defaults) {
            setValue(column, value);
        }
        // The number is set after the defaults, so it wins over a default given for the key
        // column.
        const int64_t number = db_.nextNumber(def_.table, def_.key);
        const Value key = floatKey_ ? Value(static_cast<double>(number)) : Value(number);
        setValue(def_.key, key);
    } catch (...) {
        state_ = State::Browse;
        buffer_.clear();
        modified_.clear();
        throw;
    }
    notifyCurrent();
    return buffer_[static_cast<std::size_t>(keyIndex_)];
}

// Does nothing while a row is already being edited or appended, so setValue() can call it each
// time without losing earlier changes.
void RecordSet::edit() {
    requireOpen();
    if (state_ != State::Browse) {
        return;
    }
    if (current_ < 0) {
        throw std::logic_error("The record set of " + def_.table + " has no row to edit");
    }
    buffer_ = window_[static_cast<std::size_t>(current_)];
    modified_.assign(columnNames_.size(), false);
    state_ = State::Editing;
    notifyCurrent();
}

// Starts editing by itself when browsing. The column is checked first, so a wrong name does not
// leave the set in the editing state.
void RecordSet::setValue(std::string_view column, Value value) {
    requireOpen();
    const int index = columnIndex(column);
    if (index < 0) {
        throw data::DbError("Column unknown: " + def_.table + "." + std::string(column));
    }
    edit();
    const auto& info = columnInfo_[static_cast<std::size_t>(index)];
    if (info.text()) {
        if (auto* text = std::get_if<std::string>(&value)) {
            *text = data::cutToWidth(*text, info.width);
        }
    }
    buffer_[static_cast<std::size_t>(index)] = std::move(value);
    // Marks the column as written even when the value is the same; post() stores every marked
    // column.
    modified_[static_cast<std::size_t>(index)] = true;
    if (state_ == State::Editing && observer_) {
        observer_->rowChanged(current_);
    }
}

// Tells whether the row may have left its place in the order. The comparison includes the type, so
// an integer 5 over a stored double 5.0 counts as changed, which costs only a reload. The key is
// in sort_, so a changed key always counts.
bool RecordSet::sortColumnChanged() const {
    const Row& stored = window_[static_cast<std::size_t>(current_)];
    return std::any_of(sort_.begin(), sort_.end(), [&](const SortColumn& s) {
        const auto i = static_cast<std::size_t>(s.index);
        return modified_[i] && !(buffer_[i] == stored[i]);
    });
}

void RecordSet::post() {
    requireOpen();
    if (state_ == State::Inserting) {
        Columns values;
        // Only columns that were set go into the insert; the others are left out, not sent as
        // NULL.
        for (std::size_t i = 0; i < columnNames_.size(); ++i) {
            if (modified_[i]) {
                values.emplace_back(columnNames_[i], buffer_[i]);
            }
        }
        db_.insertRow(def_.table, values);
        db_.commitRetaining();
        // Copied out because the buffer is cleared before the row is looked up again. State and
        // buffer change only after the commit, so a refused insert leaves the new row open for
        // correction.
        const Value key = buffer_[static_cast<std::size_t>(keyIndex_)];
        state_ = State::Browse;
        buffer_.clear();
        modified_.clear();
        if (!loadAt(key)) {
            loadFirst(); // the new row lies outside the base condition
        }
        return;
    }
    if (state_ != State::Editing) {
        return;
    }

    // The window still holds the row as it was read, so the update finds it by its old key even
    // when the key itself was changed.
    const Row& stored = window_[static_cast<std::size_t>(current_)];
    const Value oldKey = stored[static_cast<std::size_t>(keyIndex_)];
    if (data::isNull(oldKey)) {
        throw data::DbError("A row of " + def_.table + " without " + def_.key + " cannot be stored");
    }
    std::string sql;
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < columnNames_.size(); ++i) {
        if (modified_[i]) {
            // Setting NAME and PRICE gives "NAME = :RS_V0, PRICE = :RS_V1". The numbers count the
            // changed columns, and changed maps them back to their place in the buffer.
            sql +=
                (changed.empty() ? "" : ", ") + columnNames_[i] + " = :RS_V" + std::to_string(changed.size());
            changed.push_back(i);
        }
    }
    if (!changed.empty()) {
        data::Statement& s =
            statement("UPDATE " + def_.table + " SET " + sql + " WHERE " + def_.key + " = :RS_KEY");
        for (std::size_t n = 0; n < changed.size(); ++n) {
            s.set("RS_V" + std::to_string(n), buffer_[changed[n]]);
        }
        s.set("RS_KEY", oldKey);
        s.execute();
        db_.commitRetaining();
    }

    // Must be worked out before the buffer is moved away and the marks are cleared, as it compares
    // both with the stored row.
    const bool moved = sortColumnChanged();
    const Value newKey = buffer_[static_cast<std::size_t>(keyIndex_)];
    Row edited = std::move(buffer_);
    state_ = State::Browse;
    buffer_.clear();
    modified_.clear();
    if (changed.empty()) {
        notifyCurrent();
        return;
    }
    // The row belongs elsewhere in the order now, so the window is rebuilt to start at it, or from
    // the first row if it no longer meets the condition.
    if (moved) {
        if (!loadAt(newKey)) {
            loadFirst();
        }
        return;
    }
    // Read back what the database holds now (its conversions, its triggers).
    auto fresh = readByKey(newKey, false);
    // If the row cannot be found any more, the values just written are shown instead.
    window_[static_cast<std::size_t>(current_)] = fresh ? std::move(*fresh) : std::move(edited);
    if (observer_) {
        observer_->rowChanged(current_);
        observer_->currentChanged();
    }
}

void RecordSet::cancel() {
    if (state_ != State::Inserting && state_ != State::Editing) {
        return;
    }
    const bool wasEditing = state_ == State::Editing;
    // Back to browsing before the observer is told, so that windowRow() hands it the stored row
    // and not the emptied buffer.
    state_ = State::Browse;
    buffer_.clear();
    modified_.clear();
    if (wasEditing && observer_) {
        observer_->rowChanged(current_);
    }
    notifyCurrent();
}

// Returns false when there is no row or the operator says no. For a row not yet stored, a yes only
// cancels the append, without any SQL.
bool RecordSet::remove() {
    requireOpen();
    if (empty()) {
        return false;
    }
    if (!prompt_.confirm(kDeleteQuestion)) {
        return false;
    }
    if (state_ == State::Inserting) {
        cancel();
        return true;
    }

    // A copy, because the row is erased from the window below and still serves as the place to
    // read on from.
    const Row gone = window_[static_cast<std::size_t>(current_)];
    const Value key = gone[static_cast<std::size_t>(keyIndex_)];
    if (data::isNull(key)) {
        throw data::DbError("A row of " + def_.table + " without " + def_.key + " cannot be deleted");
    }
    data::Statement& s = statement("DELETE FROM " + def_.table + " WHERE " + def_.key + " = :RS_KEY");
    s.set("RS_KEY", key);
    s.execute();
    db_.commitRetaining();

    // An unsaved edit of the deleted row is dropped with it, and windowRow() must not use the
    // buffer while the observer is being told.
    state_ = State::Browse;
    buffer_.clear();
    modified_.clear();
    const int index = current_;
    if (observer_) {
        observer_->rowsAboutToBeRemoved(index, 1);
    }
    window_.erase(window_.begin() + index);
    if (observer_) {
        observer_->rowsRemoved(index, 1);
    }
    bof_ = eof_ = false;
    if (window_.empty()) {
        // The window held only this row: go on from its place, forwards, else backwards.
        auto rows = atEnd_ ? std::vector<Row>{} : readPage(&gone, false, def_.pageSize);
        if (!rows.empty()) {
            window_.assign(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
            atEnd_ = static_cast<int>(rows.size()) < def_.pageSize;
            current_ = 0;
        } else {
            // Reached when nothing follows. The page comes in backward order and is turned round,
            // and its last row, the one before the deleted row, becomes current. If nothing
            // precedes either, the window stays empty and current_ is -1.
            rows = atStart_ ? std::vector<Row>{} : readPage(&gone, true, def_.pageSize);
            window_.assign(std::make_move_iterator(rows.rbegin()), std::make_move_iterator(rows.rend()));
            atEnd_ = true;
            atStart_ = static_cast<int>(rows.size()) < def_.pageSize;
            current_ = rowsInWindow() - 1;
            eof_ = true;
        }
        bof_ = window_.empty();
        eof_ = eof_ || window_.empty();
        notifyReset();
        return true;
    }
    // The next row slides into the freed index: after deleting index 2 of 5, the former row 3 is
    // current at 2. If the last window row went, a further page is tried before falling back to
    // the row before it.
    if (index < rowsInWindow() || fetchMore() > 0) {
        current_ = index;
    } else {
        current_ = rowsInWindow() - 1;
        eof_ = true;
    }
    notifyCurrent();
    return true;
}

// Asks the database under the same condition as the window, so the count covers rows not fetched,
// while a row still being appended is not in it.
int64_t RecordSet::countAll() {
    requireOpen();
    std::string sql = "SELECT COUNT(*) FROM " + def_.table;
    if (!def_.condition.empty()) {
        sql += " WHERE (" + def_.condition + ")";
    }
    data::Statement& s = statement(sql);
    bindCondition(s);
    ++stats_.queries;
    s.execute();
    int64_t count = 0;
    if (s.fetch()) {
        count = std::get<int64_t>(s.value(0));
    }
    s.close();
    return count;
}

} // namespace parkora::cards
