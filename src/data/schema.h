#pragma once

#include <string>
#include <vector>

namespace parkora::data {

class Connection;

// One column of a table as it is created. `type` is the SQL type without character set or
// collation ("INTEGER", "VARCHAR(20)", "DATE", "TIME", "FLOAT", "BLOB SUB_TYPE 1 SEGMENT SIZE 1024");
// the generator adds "CHARACTER SET WIN1254 COLLATE PXW_TURK" to every VARCHAR/CHAR column.
struct ColumnDef {
    std::string name;
    std::string type;
};

struct TableDef {
    std::string name;
    std::vector<ColumnDef> columns;
};

struct IndexDef {
    std::string name;
    std::string table;
    std::vector<std::string> columns;
    bool descending = false;
    bool unique = false;
};

// Every table of a new database, in creation order, each with its columns in table order.
const std::vector<TableDef>& schemaTables();
// Every index of a new database.
const std::vector<IndexDef>& schemaIndexes();

// The DDL statements that build a new database from nothing, in order: tables, indexes, the
// passage trigger.
std::vector<std::string> schemaStatements();

// Creates a new database file (dialect 3, WIN1254, PXW_TURK) at `path` with the whole schema.
// Throws DbError when the file exists or the server refuses.
void createDatabase(const std::string& path, const std::string& user, const std::string& password);

} // namespace parkora::data
