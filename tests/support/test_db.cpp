/*
 * Gives each test a real database of its own and fills it with rows. The schema is built once per
 * process in a template file; every TestDb copies that file into its own TempDir and connects to
 * the copy. The row helpers insert through the caller's connection and commit, so other
 * connections can see the result. Reading back through a second connection is how committed data
 * is told from pending data.
 */
#include "support/test_db.h"

#include "data/schema.h"

#include <cstdlib>
#include <mutex>
#include <random>

namespace parkora::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device rd;
    for (;;) {
        path_ = fs::temp_directory_path() / ("parkora-test-" + std::to_string(rd()));
        std::error_code ec;
        // False also means that the name is taken, so a folder is used only if this call created
        // it. That matters because the destructor deletes everything under path_.
        if (fs::create_directory(path_, ec)) {
            break;
        }
    }
}

TempDir::~TempDir() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void copyFreshDatabase(const std::string& path) {
    static std::once_flag once;
    static TempDir* templateDir = nullptr;
    static std::string templatePath;
    // Concurrent callers wait here until the template is complete. If creation throws, the flag
    // stays unset and the next call tries again.
    std::call_once(once, [] {
        templateDir = new TempDir(); // lives until the process ends
        templatePath = (templateDir->path() / "template.fdb").string();
        data::createDatabase(templatePath, "SYSDBA", "");
    });
    fs::copy_file(templatePath, path, fs::copy_options::overwrite_existing);
}

TestDb::TestDb() {
    // dir_ is declared before conn_ and so destroyed after it: the connection closes before its
    // folder is removed.
    path_ = (dir_.path() / "PARKORA.GDB").string();
    copyFreshDatabase(path_);
    conn_ = open();
}

std::unique_ptr<data::Connection> TestDb::open() const {
    data::ConnectionParams p;
    p.database = path_;
    return std::make_unique<data::Connection>(p);
}

void TestDb::reopen() {
    // Without this reset, the new connection would be opened while the old one was still there.
    conn_.reset();
    conn_ = open();
}

int64_t addCard(data::Connection& db, const std::string& adi, const std::string& soyadi, Columns extra) {
    const int64_t sira = db.nextNumber("KART");
    Columns cols = {{"SIRA", sira}, {"CARINO", sira},   {"DURUM", std::string("AKTİF")},
                    {"ADI", adi},   {"SOYADI", soyadi}, {"ISLEM", std::string("Üye Kayıt")}};
    // An extra column replaces the default of the same name, otherwise it is appended. Passing
    // DURUM thus changes the status without listing the column twice in the insert.
    for (auto& [name, value] : extra) {
        bool replaced = false;
        for (auto& c : cols) {
            if (c.first == name) {
                c.second = value;
                replaced = true;
            }
        }
        if (!replaced) {
            cols.emplace_back(name, value);
        }
    }
    db.insertRow("KART", cols);
    db.commitRetaining();
    return sira;
}

int64_t addTagLink(data::Connection& db, const std::string& tag, int64_t cardId) {
    const int64_t sira = db.nextNumber("KARTETIKET");
    db.insertRow("KARTETIKET", {{"SIRA", sira}, {"KARTID", cardId}, {"ETIKETAD", tag}});
    db.commitRetaining();
    return sira;
}

int64_t addPanel(data::Connection& db, int64_t makineNo, const std::string& ip, int port,
                 const std::string& serial, const std::string& role1, const std::string& role2,
                 Columns extra) {
    const int64_t sira = db.nextNumber("PBAGLANTI");
    Columns cols = {{"SIRA", sira},
                    {"CIHAZNO", sira},
                    {"MAKINENO", makineNo},
                    {"CIHAZADI", "Panel " + std::to_string(makineNo)},
                    {"KAPIADI", std::string("Ana Otopark")},
                    {"BAGTIP", std::string("Ethernet")},
                    {"IPADRES", ip},
                    {"PORTNO", std::to_string(port)},
                    {"SERINO", serial},
                    {"ROLE1", role1},
                    {"ROLE2", role2},
                    {"DURUMU", std::string("Giriş")}};
    // Unlike in addCard, extras are only appended, so they must not repeat a column from the list
    // above.
    cols.insert(cols.end(), extra.begin(), extra.end());
    db.insertRow("PBAGLANTI", cols);
    db.commitRetaining();
    return sira;
}

void addInstitution(data::Connection& db, int zaman) {
    db.insertRow("KOOPERATIF", {{"BLGLKODU", 1.0},
                                {"UNVANI", std::string("Deneme Sitesi")},
                                {"ZAMAN", int64_t{zaman}},
                                {"DURUM", std::string("ONLİNE")}});
    db.commitRetaining();
}

int64_t countRows(data::Connection& db, const std::string& table) {
    // A table name cannot be bound as a parameter, so it passes through checkedIdentifier before
    // joining the SQL text.
    return std::get<int64_t>(db.queryValue("SELECT COUNT(*) FROM " + data::checkedIdentifier(table)));
}

std::map<std::string, data::Value> committedPassage(const TestDb& tdb, int64_t sira) {
    // The new connection has its own transaction, so uncommitted changes of the test's connection
    // stay out of view.
    auto other = tdb.open();
    data::Statement q(*other, "SELECT * FROM ISLEM WHERE SIRA = :S");
    q.set("S", sira);
    q.execute();
    std::map<std::string, data::Value> r;
    if (q.fetch()) {
        for (int i = 0; i < q.columnCount(); ++i) {
            r[q.columnName(i)] = q.value(i);
        }
    }
    return r;
}

} // namespace parkora::test
