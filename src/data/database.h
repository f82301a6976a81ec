#pragma once

#include "data/value.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Firebird {
class IAttachment;
class IStatement;
class IResultSet;
class IMessageMetadata;
class ITransaction;
} // namespace Firebird

namespace parkora::data {

// An error reported by the database client or server; what() carries the server's own text.
class DbError : public std::runtime_error {
public:
    explicit DbError(const std::string& text, std::vector<long> codes = {})
        : std::runtime_error(text), codes_(std::move(codes)) {}
    const std::vector<long>& codes() const { return codes_; }
    bool hasCode(long code) const;
    // Another transaction holds or has just stored the same key (retry may succeed).
    bool isConflict() const;

private:
    std::vector<long> codes_;
};

struct ConnectionParams {
    // A local file (opened by the embedded engine) or "host:path" / "host/port:path" (a server).
    std::string database;
    std::string user = "SYSDBA";
    std::string password;
    // Character set on the wire; the database stores WIN1254 either way.
    std::string charset = "UTF8";
};

// One column of a table as the database currently has it.
struct ColumnInfo {
    std::string name;
    int width = 0;     // characters, for text columns; 0 otherwise
    int fieldType = 0; // RDB$FIELD_TYPE
    int subType = 0;   // RDB$FIELD_SUB_TYPE
    bool text() const { return width > 0; }
};

class Connection;

// A prepared statement with parameters written as :NAME (or ?). Names are matched without
// regard to case; one name may stand in several places.
class Statement {
public:
    Statement(Connection& connection, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds a value; text longer than the parameter's declared width is cut to it.
    Statement& set(std::string_view name, const Value& value);
    Statement& set(int position, const Value& value); // 0-based position of a '?'
    void clearParameters();

    // Runs the statement. For a query the first fetch() reads the first row.
    void execute();
    // Moves to the next row of a query; false when there is none.
    bool fetch();
    // Closes the cursor of a query (also done by the next execute()).
    void close();

    int columnCount() const;
    const std::string& columnName(int index) const;
    int columnIndex(std::string_view name) const; // -1 when absent
    Value value(int index) const;
    Value value(std::string_view name) const;

    bool isQuery() const;
    const std::vector<std::string>& parameterNames() const { return paramNames_; }

private:
    struct Param;
    void bindInput(int index, const Value& value);
    void ensureColumns();

    Connection& conn_;
    Firebird::IStatement* stmt_ = nullptr;
    Firebird::IResultSet* cursor_ = nullptr;
    Firebird::IMessageMetadata* inMeta_ = nullptr;
    Firebird::IMessageMetadata* outMeta_ = nullptr;
    std::vector<unsigned char> inBuf_;
    std::vector<unsigned char> outBuf_;
    std::vector<std::string> paramNames_; // name of each '?', empty for a positional one
    std::vector<std::string> columnNames_;
    bool hasRow_ = false;
};

// Handle of a registration for a database event; cancelled when destroyed.
class EventRegistration {
public:
    virtual ~EventRegistration() = default;
};

// The one connection of a program, with its one transaction: "read_committed",
// "rec_version", "nowait". The transaction starts with the connection and is started again
// whenever a commit or rollback ends it. Closing the connection commits what is pending.
class Connection {
public:
    explicit Connection(const ConnectionParams& params);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Creates a new database file (SQL dialect 3, WIN1254, collation PXW_TURK) and attaches.
    static std::unique_ptr<Connection> create(const ConnectionParams& params);

    const ConnectionParams& params() const { return params_; }

    void commit();          // ends the transaction and starts a new one
    void commitRetaining(); // commits and keeps the transaction
    void rollback();        // ends the transaction and starts a new one

    // Runs one statement without parameter parsing (DDL, trigger bodies).
    void executeImmediate(std::string_view sql);
    // Runs a statement with named parameters and returns nothing.
    void execute(std::string_view sql, const std::map<std::string, Value>& params = {});
    // The first column of the first row of a query, or null.
    Value queryValue(std::string_view sql, const std::map<std::string, Value>& params = {});

    // The columns of a table in table order, as the database has them now. Cached until
    // forgetColumns(); an unknown table gives an empty list.
    const std::vector<ColumnInfo>& columns(const std::string& table);
    void forgetColumns();
    bool hasColumn(const std::string& table, const std::string& column);

    // The numbering rule: MAX(column) + 1 of the table, or 1 when it is empty.
    int64_t nextNumber(const std::string& table, const std::string& column = "SIRA");

    // Inserts one row; text is cut to each column's width. Columns the table lacks are an error.
    void insertRow(const std::string& table, const std::vector<std::pair<std::string, Value>>& values);

    // Inserts a row numbered by the numbering rule on `column` and returns the number. When
    // another workstation stores the same number at the same moment (a unique index rejects
    // the second), the number is read again and the insert retried.
    int64_t insertNumbered(const std::string& table, const std::string& column,
                           std::vector<std::pair<std::string, Value>> values);

    // Calls `onEvent` (on a client thread) each time the named event is posted and committed.
    std::unique_ptr<EventRegistration> registerEvent(const std::string& name, std::function<void()> onEvent);

    Firebird::IAttachment* attachment() const { return att_; }
    Firebird::ITransaction* transaction() const { return tra_; }

private:
    Connection() = default;
    void attach(bool createNew);
    void startTransaction();
    Statement& cachedStatement(const std::string& sql);

    ConnectionParams params_;
    Firebird::IAttachment* att_ = nullptr;
    Firebird::ITransaction* tra_ = nullptr;
    std::map<std::string, std::vector<ColumnInfo>> columnCache_;
    std::map<std::string, std::unique_ptr<Statement>> statementCache_;
};

// A table, column or parameter name in upper case (ASCII letters only: names carry no others).
std::string upperName(std::string_view name);

// Checks that a table or column name is a plain upper-case identifier, so it can be put into
// a statement's text; throws DbError otherwise.
const std::string& checkedIdentifier(const std::string& name);

} // namespace parkora::data
