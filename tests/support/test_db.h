#pragma once

#include "data/database.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace parkora::test {

// A folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A fresh database with the whole schema, opened by the embedded engine.
class TestDb {
public:
    TestDb();
    data::Connection& db() { return *conn_; }
    const std::string& path() const { return path_; }
    // Opens a second connection (another workstation on the same file).
    std::unique_ptr<data::Connection> open() const;
    // Closes and reopens the program's connection.
    void reopen();

private:
    TempDir dir_;
    std::string path_;
    std::unique_ptr<data::Connection> conn_;
};

// Copies a freshly created schema database (built once per process) to `path`.
void copyFreshDatabase(const std::string& path);

using Columns = std::vector<std::pair<std::string, data::Value>>;

// Rows for fixtures; each returns the new SIRA and commits.
int64_t addCard(data::Connection& db, const std::string& adi, const std::string& soyadi, Columns extra = {});
int64_t addTagLink(data::Connection& db, const std::string& tag, int64_t cardId);
int64_t addPanel(data::Connection& db, int64_t makineNo, const std::string& ip, int port,
                 const std::string& serial, const std::string& role1 = "True",
                 const std::string& role2 = "False", Columns extra = {});
void addInstitution(data::Connection& db, int zaman);

int64_t countRows(data::Connection& db, const std::string& table);

// A passage row as another workstation reads it (so only what is committed), column by column;
// empty when there is no such row.
std::map<std::string, data::Value> committedPassage(const TestDb& tdb, int64_t sira);

} // namespace parkora::test
