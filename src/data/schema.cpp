/*
 * Turns the table and index lists into DDL text and runs it against a newly created database.
 * schemaStatements() lays the statements out as tables, then indexes, then one trigger, and
 * createDatabase() finds the borders between those groups by position, from the sizes of the same
 * two lists. A statement inserted elsewhere in that order would shift the commits.
 */
#include "data/schema.h"

#include "data/database.h"

namespace parkora::data {

namespace {

bool isText(const std::string& type) {
    // Searching backwards from position 0 makes rfind a prefix test: "VARCHAR(20)" matches, while
    // "BLOB SUB_TYPE 1" does not and gets no character set clause.
    return type.rfind("VARCHAR", 0) == 0 || type.rfind("CHAR", 0) == 0;
}

std::string columnSql(const ColumnDef& c) {
    std::string sql = c.name + " " + c.type;
    if (isText(c.type)) {
        sql += " CHARACTER SET WIN1254 COLLATE PXW_TURK";
    }
    return sql;
}

std::string joined(const std::vector<std::string>& names) {
    std::string r;
    for (const auto& n : names) {
        r += (r.empty() ? "" : ", ") + n;
    }
    return r;
}

} // namespace

std::vector<std::string> schemaStatements() {
    std::vector<std::string> out;
    for (const auto& t : schemaTables()) {
        std::string sql = "CREATE TABLE " + t.name + " (";
        for (std::size_t i = 0; i < t.columns.size(); ++i) {
            sql += (i ? ", " : "") + columnSql(t.columns[i]);
        }
        out.push_back(sql + ")");
    }
    for (const auto& ix : schemaIndexes()) {
        out.push_back(std::string("CREATE ") + (ix.unique ? "UNIQUE " : "") +
                      (ix.descending ? "DESCENDING " : "") + "INDEX " + ix.name + " ON " + ix.table + " (" +
                      joined(ix.columns) + ")");
    }
    // Every new passage row tells the consoles of all workstations.
    out.push_back("CREATE TRIGGER KAYIT FOR ISLEM ACTIVE AFTER INSERT POSITION 0 AS "
                  "BEGIN POST_EVENT 'KAYIT_DEGISTI'; END");
    return out;
}

void createDatabase(const std::string& path, const std::string& user, const std::string& password) {
    ConnectionParams p;
    p.database = path;
    p.user = user;
    p.password = password;
    auto conn = Connection::create(p);
    // Tables first, then what refers to them, each step committed so the next one sees it.
    const auto statements = schemaStatements();
    const std::size_t tables = schemaTables().size();
    const std::size_t indexes = schemaIndexes().size();
    for (std::size_t i = 0; i < statements.size(); ++i) {
        conn->executeImmediate(statements[i]);
        // With the present 31 tables and 30 indexes there are 62 statements, so the commits fall
        // after i = 30, 60 and 61.
        if (i + 1 == tables || i + 1 == tables + indexes || i + 1 == statements.size()) {
            conn->commit();
        }
    }
}

} // namespace parkora::data
