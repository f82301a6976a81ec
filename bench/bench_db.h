#pragma once
// The benchmarks' database: 1,000,000 passages, 20,000 cards with two tags each, 50 panels.

#include "data/database.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace parkora::bench {

constexpr int64_t kPassages = 1'000'000;
constexpr int64_t kCards = 20'000;
constexpr int64_t kTagsPerCard = 2;
constexpr int64_t kPanels = 50;
constexpr int kRepeatWindow = 30;
constexpr int64_t kCommitEvery = 50'000;

data::ConnectionParams paramsFor(const std::string& path);
// The tag number of link n, as a panel sends it (seven digits).
std::string tagText(int64_t number);
std::string serialOf(int64_t panel);

// Holder columns of a card, made up from its number so the passage rows can repeat them.
struct Holder {
    std::string adi, soyadi, kartNo, tcKimlik, plaka, grubu, firma, departman, blok, daire, tel, cep, uyelik;
};
Holder holder(int64_t card);

// " VALUES (?, ?, ...)" for `n` columns.
std::string valuesFor(int n);
// Binds values to the '?' of a statement in order and runs it.
void run(data::Statement& s, const std::vector<data::Value>& values);

int64_t count(data::Connection& db, const char* table);
// Whether the file holds the benchmark's counts of cards, links, panels and passages.
bool hasTheCounts(const std::string& path);
// Turns the server's synchronous page writes on or off for a database file nobody has open.
void setForcedWrites(const std::string& path, bool on);
bool forcedWrites(data::Connection& db);
// Creates and fills the database at `path`.
void fillDatabase(const std::string& path);

// A new folder under the system's temporary folder, removed with its files at the end.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace parkora::bench
