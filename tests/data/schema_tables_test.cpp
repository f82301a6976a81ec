/*
 * Checks the table and index descriptions from schemaTables() and schemaIndexes() purely in
 * memory, with no database involved. Loops over the full lists enforce general rules such as
 * unique names, allowed types and valid references. Literal lists then pin column counts,
 * positions, types and key layouts, so an intended schema change has to be made here too. The
 * lookup helpers return nullptr for an unknown name, which is why tests assert the result before
 * they use it.
 */
#include "data/schema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace parkora::data {
namespace {

// Compares names exactly, case included. The pointer leads into the list schemaTables() hands out,
// so it is good only while that list stays in place.
const TableDef* findTable(const std::string& name) {
    for (const auto& t : schemaTables()) {
        if (t.name == name) {
            return &t;
        }
    }
    return nullptr;
}

// Returns the first index with this name; that there is no second one is checked by
// ReferToExistingTablesAndColumns.
const IndexDef* findIndex(const std::string& name) {
    for (const auto& i : schemaIndexes()) {
        if (i.name == name) {
            return &i;
        }
    }
    return nullptr;
}

// Case matters here, unlike in Connection::hasColumn, which also finds "kart" and "fazladan".
bool hasColumn(const TableDef& t, const std::string& column) {
    return std::any_of(t.columns.begin(), t.columns.end(),
                       [&](const ColumnDef& c) { return c.name == column; });
}

// Takes zero-based positions, with "to" excluded. It stops at the end of a short table, so a
// missing column gives a shorter list and a failed comparison instead of a read past the end.
std::vector<std::string> columnNames(const TableDef& t, size_t from, size_t to) {
    std::vector<std::string> names;
    for (size_t i = from; i < to && i < t.columns.size(); ++i) {
        names.push_back(t.columns[i].name);
    }
    return names;
}

TEST(SchemaTables, NamesAreUniqueAndTypesAreBareSqlTypes) {
    // Character set and collation belong to the DDL generator; a type carrying them would be
    // written twice.
    const std::regex bareType(R"(INTEGER|FLOAT|FLOAT NOT NULL|DATE|TIME|VARCHAR\([1-9][0-9]*\))"
                              R"(|BLOB SUB_TYPE [013] SEGMENT SIZE 1024)");
    // insert() reports false in .second when the name was there already, which is how duplicates
    // are found here and in the index test.
    std::set<std::string> tableNames;
    for (const auto& t : schemaTables()) {
        // Adds the table name to each failure inside the loop, since the checks themselves mostly
        // know only the column.
        SCOPED_TRACE(t.name);
        EXPECT_TRUE(tableNames.insert(t.name).second) << "duplicate table";
        EXPECT_FALSE(t.columns.empty());
        std::set<std::string> columns;
        for (const auto& c : t.columns) {
            EXPECT_TRUE(columns.insert(c.name).second) << "duplicate column " << c.name;
            // regex_match must cover the whole text, so "VARCHAR(80) CHARACTER SET WIN1254" fails
            // although it begins with an allowed type. VARCHAR(0) fails as well, because the width
            // may not start with zero.
            EXPECT_TRUE(std::regex_match(c.type, bareType)) << c.name << " has type '" << c.type << "'";
        }
    }
}

TEST(SchemaIndexes, ReferToExistingTablesAndColumns) {
    std::set<std::string> names;
    for (const auto& idx : schemaIndexes()) {
        SCOPED_TRACE(idx.name);
        EXPECT_TRUE(names.insert(idx.name).second) << "duplicate index";
        const TableDef* t = findTable(idx.table);
        // An assertion, because t is dereferenced below: an unknown table ends the test here
        // instead of crashing it.
        ASSERT_NE(t, nullptr) << "unknown table " << idx.table;
        ASSERT_FALSE(idx.columns.empty());
        // Starts afresh for each index. A column may not repeat within one key, but several
        // indexes may share it, as those on SIRA and TARIH of ISLEM do.
        std::set<std::string> seen;
        for (const auto& c : idx.columns) {
            EXPECT_TRUE(hasColumn(*t, c)) << idx.table << " has no column " << c;
            EXPECT_TRUE(seen.insert(c).second) << "column repeated: " << c;
        }
    }
}

TEST(SchemaIndexes, KeyLayouts) {
    // The rows below are filled by position, so the order of these fields matters, above all for
    // the two booleans at the end.
    struct Case {
        const char* name;
        const char* table;
        // In key order. {"TARIH", "SAAT"} sorts by day and then by time; the same names the other
        // way round would be a different index and fail the comparison.
        std::vector<std::string> columns;
        bool descending;
        bool unique;
    };
    // SIRA of ISLEM is listed twice: ISLEM_SIRA is descending and allows duplicates,
    // ISLEM_SIRA_TEK is ascending and unique. Neither stands in for the other, so both have to
    // stay.
    const Case cases[] = {
        {"KART_SIRA", "KART", {"SIRA"}, false, false},
        {"KART_CARINO", "KART", {"CARINO"}, false, false},
        {"KARTETIKET_SIRA", "KARTETIKET", {"KARTID", "ETIKETNO"}, false, false},
        {"KARTETIKET_ETIKETAD", "KARTETIKET", {"ETIKETAD"}, false, false},
        {"ISLEM_SIRA", "ISLEM", {"SIRA"}, true, false},
        {"ISLEM_TARIH", "ISLEM", {"TARIH", "SAAT"}, true, false},
        {"ISLEM_SIRA_TEK", "ISLEM", {"SIRA"}, false, true},
        {"ISLEM_KARTID", "ISLEM", {"KARTID", "TARIH", "SAAT"}, true, false},
        {"PBAGLANTI_SIRA", "PBAGLANTI", {"SIRA"}, false, false},
        {"PBAGLANTI_MAKINENO", "PBAGLANTI", {"MAKINENO"}, false, false},
        {"KAPITANIM_SIRA", "KAPITANIM", {"SIRA"}, false, false},
        {"KOOPERATIF_SIRA", "KOOPERATIF", {"BLGLKODU"}, false, false},
        {"CARI_SIRA", "CARI", {"BLRSKODU"}, false, false},
        {"BLOKTANIM_ADI", "BLOKTANIM", {"AD"}, false, false},
        {"DEPARTMANTANIM_ADI", "DEPARTMANTANIM", {"AD"}, false, false},
        {"ETIKETTANIM_ADI", "ETIKETTANIM", {"AD"}, false, false},
        {"TEMPKART_GUN", "TEMPKART", {"GUN"}, false, false},
        {"TAHAKKUKAY_CARIKODU", "TAHAKKUKAY", {"CARIKODU"}, false, false},
        {"AYLIKBAKIYE_CARIKODU", "AYLIKBAKIYE", {"CARIKODU", "BLOK"}, false, false},
        {"ISPROJE_BLOK", "ISPROJE", {"BLOK", "CARIKODU"}, false, false},
        {"HESAPTANIM_KODU", "HESAPTANIM", {"HESAPKODU"}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const IndexDef* idx = findIndex(c.name);
        // Stops at the first missing index, as the lines below read through the pointer.
        ASSERT_NE(idx, nullptr) << "missing index";
        EXPECT_EQ(idx->table, c.table);
        EXPECT_EQ(idx->columns, c.columns);
        EXPECT_EQ(idx->descending, c.descending);
        EXPECT_EQ(idx->unique, c.unique);
    }

    // The remaining named indexes only need to exist; all of them are plain ascending indexes.
    for (const char* name :
         {"BLOKTANIM_SIRA", "DEPARTMANTANIM_SIRA", "GRUPTIPITANIM_SIRA", "KURAGRUPTANIM_SIRA",
          "ETIKETTIPITANIM_SIRA", "ETIKETTANIM_SIRA", "BAGLANTI_SIRA", "BORC_EVRAKNO", "BORC_ISLEMTAR"}) {
        EXPECT_NE(findIndex(name), nullptr) << "missing index " << name;
    }
    // Existing databases rely on non-unique numbering indexes; the passage number guard is the
    // one exception.
    for (const auto& idx : schemaIndexes()) {
        // Checks both directions at once: ISLEM_SIRA_TEK must be unique and each other index must
        // not be. A unique index cannot be built over a column that already holds duplicates, so
        // making another one unique could fail on a database in use.
        EXPECT_EQ(idx.unique, idx.name == "ISLEM_SIRA_TEK") << idx.name;
    }
}

TEST(SchemaTables, ColumnCounts) {
    struct Case {
        const char* table;
        size_t columns;
    };
    // KART is written as a sum: 77 columns, then the 17 the upgrade adds, 94 in all.
    // KartKeepsItsColumnOrder splits the table at the same place.
    const Case cases[] = {
        {"KART", 77 + 17},   {"KARTETIKET", 11}, {"ISLEM", 37},        {"PBAGLANTI", 22},  {"KAPITANIM", 31},
        {"KOOPERATIF", 43},  {"CARI", 34},       {"GECISPLANI", 27},   {"ETIKETTANIM", 8}, {"PERSONEL", 45},
        {"BAGLANTI", 18},    {"AILE", 35},       {"BANKAHAREKET", 14}, {"BORC", 30},       {"TEMPALACAK", 17},
        {"TURTANIM", 7},     {"FATURA", 42},     {"FATURADETAY", 7},   {"TEMPKART", 11},   {"TAHAKKUKAY", 15},
        {"AYLIKBAKIYE", 10}, {"TANIMLAR", 5},    {"HESAPTANIM", 4},
    };
    for (const auto& c : cases) {
        const TableDef* t = findTable(c.table);
        ASSERT_NE(t, nullptr) << "missing table " << c.table;
        // Catches a column added or dropped anywhere in a listed table, also between the positions
        // that the spot checks look at.
        EXPECT_EQ(t->columns.size(), c.columns) << c.table;
    }
}

// Checks single positions across the tables. One column inserted or removed early in a table
// shifts the later ones, so a few entries near the end notice it.
TEST(SchemaTables, ColumnSpotChecks) {
    struct Case {
        const char* table;
        size_t position; // 1-based, as in the column lists
        const char* name;
        const char* type;
    };
    // Types are pinned as they are, even where a name suggests another one: FAX is an INTEGER and
    // VERGIDAIRE a DATE. RESIM is a binary blob (SUB_TYPE 0) in KOOPERATIF, CARI and TEMPKART but
    // a text blob (SUB_TYPE 1) in PERSONEL and AILE, so code handling it has to go by the table,
    // not by the column name.
    const Case cases[] = {
        {"KART", 1, "SIRA", "INTEGER"},
        {"KART", 3, "CARINO", "INTEGER"},
        {"KART", 40, "FAX", "INTEGER"},
        {"KART", 41, "SINIRSIZ", "VARCHAR(10)"},
        {"KART", 62, "CARSAMBA", "VARCHAR(10)"},
        {"KART", 63, "GIRISSAATI", "TIME"},
        {"KART", 67, "ENGELLE", "VARCHAR(20)"},
        {"KART", 77, "ZSEBEBI", "VARCHAR(200)"},
        {"KART", 78, "DERSPLANIGRUP", "VARCHAR(100)"},
        {"KART", 94, "KIRACITCKIMLIK", "VARCHAR(20)"},
        {"KARTETIKET", 4, "ETIKETNO", "INTEGER"},
        {"KARTETIKET", 5, "ETIKETAD", "VARCHAR(120)"},
        {"ISLEM", 1, "SIRA", "INTEGER"},
        {"ISLEM", 19, "TARIH", "DATE"},
        {"ISLEM", 23, "SAAT", "TIME"},
        {"ISLEM", 26, "KAPIAD", "VARCHAR(80)"},
        {"ISLEM", 37, "PARMAKNO", "VARCHAR(20)"},
        {"PBAGLANTI", 8, "MAKINENO", "INTEGER"},
        {"PBAGLANTI", 17, "KAPIADI", "VARCHAR(30)"},
        {"PBAGLANTI", 22, "KAPASITE", "INTEGER"},
        {"KAPITANIM", 14, "PAZAR", "VARCHAR(10)"},
        {"KAPITANIM", 15, "PAZARTESI1", "TIME"},
        {"KOOPERATIF", 1, "BLGLKODU", "FLOAT NOT NULL"},
        {"KOOPERATIF", 13, "VERGIDAIRE", "DATE"},
        {"KOOPERATIF", 20, "RESIM", "BLOB SUB_TYPE 0 SEGMENT SIZE 1024"},
        {"KOOPERATIF", 27, "LOGO", "BLOB SUB_TYPE 0 SEGMENT SIZE 1024"},
        {"KOOPERATIF", 33, "INDIRIM", "FLOAT"},
        {"KOOPERATIF", 39, "RESIMYOLU", "VARCHAR(220)"},
        {"KOOPERATIF", 43, "ZAMAN", "INTEGER"},
        {"BLOKTANIM", 2, "AD", "VARCHAR(80)"},
        {"GRUPTIPITANIM", 2, "GRUPAD", "VARCHAR(80)"},
        {"KURAGRUPTANIM", 2, "KURAAD", "VARCHAR(80)"},
        {"CARI", 1, "ADI", "VARCHAR(25)"},
        {"CARI", 23, "BLRSKODU", "FLOAT"},
        {"CARI", 27, "RESIM", "BLOB SUB_TYPE 0 SEGMENT SIZE 1024"},
        {"CARI", 34, "DAIRENO", "VARCHAR(40)"},
        {"GECISPLANI", 6, "PAZARTESI", "VARCHAR(10)"},
        {"GECISPLANI", 7, "PAZARTESI1", "TIME"},
        {"GECISPLANI", 27, "ACIKLAMA", "VARCHAR(140)"},
        {"ETIKETTIPITANIM", 2, "AD", "VARCHAR(140)"},
        {"ETIKETTANIM", 3, "AD", "VARCHAR(80)"},
        {"PERSONEL", 16, "KULLANICI", "VARCHAR(60)"},
        {"PERSONEL", 17, "PAROLA", "VARCHAR(128)"},
        {"PERSONEL", 22, "RESIM", "BLOB SUB_TYPE 1 SEGMENT SIZE 1024"},
        {"AILE", 33, "RESIM", "BLOB SUB_TYPE 1 SEGMENT SIZE 1024"},
        {"AILE", 35, "ACIKLAMA", "VARCHAR(140)"},
        {"BANKAHAREKET", 11, "PARABIRIMI", "VARCHAR(20)"},
        {"BORC", 21, "CARINO", "VARCHAR(20)"},
        {"TEMPALACAK", 17, "MAKBUZNO", "VARCHAR(40)"},
        {"TURTANIM", 6, "HESAPKODU", "VARCHAR(40)"},
        {"TURTANIM", 7, "HESAPADI", "VARCHAR(140)"},
        {"FATURA", 42, "FATURASAAT", "TIME"},
        {"TEMPKART", 10, "RESIM", "BLOB SUB_TYPE 0 SEGMENT SIZE 1024"},
        {"TAHAKKUKAY", 15, "CARIKODU", "INTEGER"},
        {"TANIMLAR", 1, "SIRANO", "INTEGER"},
        {"TANIMLAR", 5, "ACIKLAMA", "BLOB SUB_TYPE 1 SEGMENT SIZE 1024"},
    };
    for (const auto& c : cases) {
        // Gives failures a label such as "KART #40", with the position counted as in the list
        // above.
        SCOPED_TRACE(std::string(c.table) + " #" + std::to_string(c.position));
        const TableDef* t = findTable(c.table);
        ASSERT_NE(t, nullptr) << "missing table";
        // Guards the index below: a table that has become too short fails here instead of being
        // read past its end.
        ASSERT_LE(c.position, t->columns.size());
        // Positions count from 1 and the vector from 0, so KART #40 is columns[39].
        EXPECT_EQ(t->columns[c.position - 1].name, c.name);
        EXPECT_EQ(t->columns[c.position - 1].type, c.type);
    }
}

TEST(SchemaTables, KartKeepsItsColumnOrder) {
    const TableDef* kart = findTable("KART");
    ASSERT_NE(kart, nullptr);
    // The weekly windows are not in day order in existing databases.
    const std::vector<std::string> windows = {
        "SINIRSIZ",   "PAZARTESI",  "PAZARTESI2", "PAZARTESI1", "SALI",   "SALI1",   "SALI2", "CARSAMBA1",
        "CARSAMBA2",  "PERSEMBE",   "PERSEMBE1",  "PERSEMBE2",  "CUMA",   "CUMA1",   "CUMA2", "CUMARTESI",
        "CUMARTESI1", "CUMARTESI2", "PAZAR",      "PAZAR1",     "PAZAR2", "CARSAMBA"};
    // Indexes 40 to 61 are columns 41 to 62, 22 names. PAZARTESI2 stands before PAZARTESI1, and
    // CARSAMBA comes last, far from CARSAMBA1; sorting them would break the match with existing
    // databases.
    EXPECT_EQ(columnNames(*kart, 40, 62), windows);
    // The columns the upgrade adds follow column 77 in the order the upgrade adds them.
    const std::vector<std::string> upgradeAdded = {
        "DERSPLANIGRUP", "EABONE",      "SUABONE",      "KIRAARTIS",     "KIRACIMESLEK",  "KIRACIPLAKA1",
        "WEBKULLANICI",  "WEBPAROLA",   "KIRACIPLAKA2", "ARACPLAKASI",   "ARACPLAKASI2",  "KIRACICEPTEL",
        "KIRACIISTEL",   "KIRACIEVTEL", "KIRACIEMAIL",  "KIRACIADSOYAD", "KIRACITCKIMLIK"};
    // Reads from column 78 to the real end of the table, so a column appended after KIRACITCKIMLIK
    // fails here too.
    EXPECT_EQ(columnNames(*kart, 77, kart->columns.size()), upgradeAdded);
}

TEST(SchemaTables, OlderDeviceTableMatchesThePanelTable) {
    const TableDef* baglanti = findTable("BAGLANTI");
    const TableDef* panel = findTable("PBAGLANTI");
    ASSERT_NE(baglanti, nullptr);
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(baglanti->columns.size(), 18u);
    // Only a lower bound: PBAGLANTI may go on after the shared part, and ColumnCounts puts it at
    // 22 columns. The check keeps the loop below within range.
    ASSERT_GE(panel->columns.size(), 18u);
    // Name and type must agree at the same position, so a change to one of these 18 columns has to
    // be made in both tables.
    for (size_t i = 0; i < 18; ++i) {
        EXPECT_EQ(baglanti->columns[i].name, panel->columns[i].name) << "column " << i + 1;
        EXPECT_EQ(baglanti->columns[i].type, panel->columns[i].type) << "column " << i + 1;
    }
    // The loop has shown both tables equal this far, so ANA is column 18 of PBAGLANTI as well.
    EXPECT_EQ(baglanti->columns.back().name, "ANA");
}

TEST(SchemaTables, OperatorRightsSkipNumber19) {
    const TableDef* personel = findTable("PERSONEL");
    ASSERT_NE(personel, nullptr);
    for (int i = 1; i <= 23; ++i) {
        const std::string name = "YETKI" + std::to_string(i);
        // Comparing with i != 19 demands two things: YETKI19 must be absent, and the other 22 must
        // be present. Closing the gap by renumbering would fail at 19 and again at 23.
        EXPECT_EQ(hasColumn(*personel, name), i != 19) << name;
    }
    EXPECT_EQ(personel->columns.back().name, "YETKI23");
    // Besides the rights, the table has to offer the login name, the password and the person's
    // name.
    for (const char* login : {"KULLANICI", "PAROLA", "AD", "SOYAD"}) {
        EXPECT_TRUE(hasColumn(*personel, login)) << login;
    }
}

TEST(SchemaTables, TablesTheUpgradeOpensExist) {
    for (const char* name : {"AILE", "BANKAHAREKET", "BORC", "TEMPALACAK", "TURTANIM", "ISPROJE", "KART",
                             "KOOPERATIF", "ISLEM", "ZBAGLANTI", "ODEME"}) {
        // Compares pointers only, so one missing table does not hide the next one in the list.
        EXPECT_NE(findTable(name), nullptr) << name;
    }
    const TableDef* zbaglanti = findTable("ZBAGLANTI");
    ASSERT_NE(zbaglanti, nullptr);
    // For ZBAGLANTI existence is not enough; these two columns are required as well.
    EXPECT_TRUE(hasColumn(*zbaglanti, "SIRA"));
    EXPECT_TRUE(hasColumn(*zbaglanti, "KARTID"));
}

} // namespace
} // namespace parkora::data
