/*
 * Exercises the database layer on a real database: numbering, text conversion, value kinds,
 * parameters, transactions, column lists and events. The fixture owns one TestDb, and tests that
 * need a second workstation open another connection through tdb.open(). What one connection writes
 * reaches the other only after a commit, so the calls to commitRetaining() are part of what is
 * tested. Expected counts and numbers rely on the tables being empty when a test begins.
 */
#include "data/database.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace parkora;
using data::Value;

namespace {

class DatabaseTest : public ::testing::Test {
protected:
    test::TestDb tdb;
    // Bound to the connection tdb holds at construction, so tdb has to be declared first. After
    // tdb.reopen() a test asks tdb.db() again instead of using this reference.
    data::Connection& db = tdb.db();

    // std::get throws when the value is NULL or not text, so a wrong kind fails the test instead
    // of comparing as an empty string.
    std::string text(const std::string& sql, const std::map<std::string, Value>& params = {}) {
        return std::get<std::string>(db.queryValue(sql, params));
    }
};

TEST_F(DatabaseTest, NumberingRuleTakesHighestPlusOne) {
    EXPECT_EQ(db.nextNumber("KAPITANIM"), 1);
    for (int64_t s : {int64_t{1}, int64_t{7}, int64_t{41}}) {
        db.insertRow("KAPITANIM", {{"SIRA", s}});
    }
    db.execute("DELETE FROM KAPITANIM WHERE SIRA < 41");
    // Only 41 is left, so the next number is 41 + 1; the gap below it is not filled.
    EXPECT_EQ(db.nextNumber("KAPITANIM"), 42);
    db.execute("DELETE FROM KAPITANIM WHERE SIRA = 41");
    // With the highest row gone as well, the count starts over at 1: numbers of deleted rows come
    // back.
    EXPECT_EQ(db.nextNumber("KAPITANIM"), 1);

    // The institution and firm tables number a FLOAT column.
    db.insertRow("KOOPERATIF", {{"BLGLKODU", 3.0}});
    EXPECT_EQ(db.nextNumber("KOOPERATIF", "BLGLKODU"), 4);
    EXPECT_EQ(db.nextNumber("CARI", "BLRSKODU"), 1);
    // A table name cannot be bound as a parameter, so text that is not a plain identifier has to
    // be refused.
    EXPECT_THROW(db.nextNumber("KART; DROP TABLE KART", "SIRA"), data::DbError);
}

TEST_F(DatabaseTest, TextIsCutToTheColumnWidthInCharacters) {
    const std::string name35 = "Büyük Çarşı Otoparkı Güney Kapısı 1"; // 35 characters, more bytes
    ASSERT_EQ(data::characterCount(name35), 35);
    db.insertRow("KAPITANIM", {{"SIRA", int64_t{1}}, {"KAPIAD", name35}});
    // KAPIADI is VARCHAR(30) here, so the same 35 characters lose their last five, while KAPIAD in
    // KAPITANIM keeps them whole.
    db.insertRow("PBAGLANTI", {{"SIRA", int64_t{1}}, {"KAPIADI", name35}});
    EXPECT_EQ(text("SELECT KAPIAD FROM KAPITANIM"), name35);
    EXPECT_EQ(text("SELECT KAPIADI FROM PBAGLANTI"), data::cutToWidth(name35, 30));
    EXPECT_EQ(data::characterCount(text("SELECT KAPIADI FROM PBAGLANTI")), 30);

    // A bound parameter is cut to its declared width as well, never rejected.
    std::string thirty;
    // Ş takes two bytes in UTF-8: thirty of them are 60 bytes. A cut by bytes would keep only 15
    // letters.
    for (int i = 0; i < 30; ++i) {
        thirty += "Ş";
    }
    db.execute("UPDATE PBAGLANTI SET SERINO = :S", {{"S", thirty + thirty}});
    EXPECT_EQ(text("SELECT SERINO FROM PBAGLANTI"), thirty);
    // An unknown column is an error; dropping it silently would lose data.
    EXPECT_THROW(db.insertRow("PBAGLANTI", {{"YOKBOYLE", std::string("x")}}), data::DbError);
}

TEST_F(DatabaseTest, TurkishLettersSurviveAndUpperCaseTheTurkishWay) {
    const std::string name = "Işıl Şükrü Göğüş ÇİĞDEM iğneada";
    db.insertRow("BLOKTANIM", {{"SIRA", int64_t{1}}, {"AD", name}});
    // The second connection can read the row only once it is committed, and what it reads has to
    // come from storage.
    db.commitRetaining();
    auto other = tdb.open();
    EXPECT_EQ(std::get<std::string>(other->queryValue("SELECT AD FROM BLOKTANIM")), name);
    EXPECT_EQ(text("SELECT UPPER(AD) FROM BLOKTANIM"), "IŞIL ŞÜKRÜ GÖĞÜŞ ÇİĞDEM İĞNEADA");
    // Search as you type: both sides upper-cased under the Turkish collation.
    const Value hit = db.queryValue("SELECT SIRA FROM BLOKTANIM WHERE UPPER(AD) CONTAINING "
                                    "UPPER(CAST(:T AS VARCHAR(80) CHARACTER SET WIN1254) COLLATE PXW_TURK)",
                                    {{"T", std::string("iğne")}});
    // "iğne" turns into "İĞNE", which "İĞNEADA" contains. A plain upper-casing to "IĞNE" would
    // miss the row.
    EXPECT_EQ(std::get<int64_t>(hit), 1);
}

TEST_F(DatabaseTest, TextTheStorageCannotHoldIsAClearError) {
    // Neither the Chinese characters nor the emoji has a code in the Turkish character set
    // WIN1254.
    for (const std::string bad : {"Ahmet 中文", "plaka 🚗"}) {
        try {
            db.insertRow("BLOKTANIM", {{"SIRA", int64_t{1}}, {"AD", bad}});
            FAIL() << "stored " << bad;
        } catch (const data::DbError& e) {
            EXPECT_NE(std::string(e.what()).find("transliterate"), std::string::npos) << e.what();
        }
    }
    db.commitRetaining();
    // The refused inserts leave no partial row behind, even after a commit.
    EXPECT_EQ(test::countRows(db, "BLOKTANIM"), 0);
}

TEST_F(DatabaseTest, EveryValueKindRoundTrips) {
    // Far longer than the 1024-byte blob segment, so writing and reading must loop. As 7 and 256
    // share no factor, the pattern runs through all 256 byte values, zero included.
    std::string binary(100000, '\0');
    for (std::size_t i = 0; i < binary.size(); ++i) {
        binary[i] = static_cast<char>(i * 7 % 256);
    }
    // The Turkish letters stand at the very end, so a lost tail or a missing conversion shows up.
    const std::string longText = std::string(50000, 'a') + "ğüşiöç";
    db.insertRow("KOOPERATIF", {{"BLGLKODU", 1.0},
                                {"ZAMAN", int64_t{30}},
                                {"FAIZORANI", 5.25},
                                {"DOGTAR", data::Date{2026, 3, 15}},
                                {"LOGO", data::Bytes{binary}},
                                {"UNVANI", Value{}}});
    db.insertRow("PERSONEL", {{"SIRA", int64_t{1}}, {"RESIM", longText}});
    db.insertRow("ISLEM", {{"SIRA", int64_t{1}}, {"SAAT", data::Time{8, 15, 2, 0}}});
    db.commitRetaining();

    data::Statement q(db, "SELECT BLGLKODU, ZAMAN, FAIZORANI, DOGTAR, LOGO, UNVANI FROM KOOPERATIF");
    q.execute();
    ASSERT_TRUE(q.fetch());
    EXPECT_EQ(std::get<double>(q.value("BLGLKODU")), 1.0);
    EXPECT_EQ(std::get<int64_t>(q.value("ZAMAN")), 30);
    // FAIZORANI is a single-precision FLOAT column, so the comparison is made in float.
    EXPECT_FLOAT_EQ(static_cast<float>(std::get<double>(q.value("FAIZORANI"))), 5.25f);
    EXPECT_EQ(std::get<data::Date>(q.value("DOGTAR")), (data::Date{2026, 3, 15}));
    EXPECT_EQ(std::get<data::Bytes>(q.value("LOGO")).data, binary);
    EXPECT_TRUE(data::isNull(q.value("UNVANI")));
    EXPECT_FALSE(q.fetch());
    EXPECT_EQ(text("SELECT RESIM FROM PERSONEL"), longText);
    EXPECT_EQ(std::get<data::Time>(db.queryValue("SELECT SAAT FROM ISLEM")), (data::Time{8, 15, 2, 0}));
    // Dates and times given as the texts a panel read produces.
    EXPECT_EQ(std::get<int64_t>(db.queryValue("SELECT COUNT(*) FROM ISLEM WHERE SAAT = :S",
                                              {{"S", std::string("08:15:02")}})),
              1);
    // The day comes first in the text: 15.03.2026 is the Date{2026, 3, 15} stored above.
    EXPECT_EQ(std::get<int64_t>(db.queryValue("SELECT COUNT(*) FROM KOOPERATIF WHERE DOGTAR = :D",
                                              {{"D", std::string("15.03.2026")}})),
              1);
}

TEST_F(DatabaseTest, NamedParametersAreBoundNeverSpliced) {
    db.insertRow("BLOKTANIM", {{"SIRA", int64_t{1}}, {"AD", std::string("A Blok")}});
    data::Statement q(db,
                      "SELECT COUNT(*) FROM BLOKTANIM WHERE (AD = :AD OR ACIKLAMA = :AD) AND ':AD' <> :X");
    // One entry per occurrence, in order, duplicates included. The quoted ':AD' is a literal and
    // does not count.
    EXPECT_EQ(q.parameterNames(), (std::vector<std::string>{"AD", "AD", "X"}));
    // Names match regardless of case, and one set() fills both AD places. X is "y" so that the
    // last condition holds.
    q.set("ad", std::string("A Blok")).set("X", std::string("y"));
    q.execute();
    ASSERT_TRUE(q.fetch());
    EXPECT_EQ(std::get<int64_t>(q.value(0)), 1);
    // The open cursor is closed before the same statement is bound and run again.
    q.close();
    // Spliced into the SQL, this would end the literal and match the row through 1=1. Bound, it is
    // a name that no row has, so the count is 0.
    q.set("AD", std::string("' OR 1=1 --"));
    q.execute();
    ASSERT_TRUE(q.fetch());
    EXPECT_EQ(std::get<int64_t>(q.value(0)), 0);
    EXPECT_THROW(q.set("NOPE", int64_t{1}), data::DbError);
}

TEST_F(DatabaseTest, ErrorsCarryTheServersText) {
    try {
        db.execute("SELECT * FROM TABLO_YOK");
        FAIL();
    } catch (const data::DbError& e) {
        EXPECT_NE(std::string(e.what()).find("TABLO_YOK"), std::string::npos) << e.what();
    }
    data::ConnectionParams missing;
    // Connecting to a path without a database must throw, not create one.
    missing.database = tdb.path() + ".yok";
    EXPECT_THROW(data::Connection c(missing), data::DbError);
}

TEST_F(DatabaseTest, OneReadCommittedNoWaitTransaction) {
    auto other = tdb.open();
    db.insertRow("BLOKTANIM", {{"SIRA", int64_t{1}}, {"AD", std::string("A")}});
    EXPECT_EQ(test::countRows(*other, "BLOKTANIM"), 0); // not yet committed
    db.commitRetaining();
    EXPECT_EQ(test::countRows(*other, "BLOKTANIM"), 1); // read committed: seen at once

    // Left uncommitted on purpose: the pending change keeps the row locked against the other
    // connection.
    db.execute("UPDATE BLOKTANIM SET AD = 'B'");
    // No wait: the second workstation is refused at once instead of hanging.
    try {
        other->execute("UPDATE BLOKTANIM SET AD = 'C'");
        FAIL();
    } catch (const data::DbError& e) {
        EXPECT_TRUE(e.isConflict()) << e.what();
    }
    // Undoes only the update to 'B', as 'A' was committed before it.
    db.rollback();
    EXPECT_EQ(text("SELECT AD FROM BLOKTANIM"), "A");

    // Closing the connection commits what was posted.
    db.insertRow("BLOKTANIM", {{"SIRA", int64_t{2}}, {"AD", std::string("D")}});
    tdb.reopen();
    EXPECT_EQ(test::countRows(tdb.db(), "BLOKTANIM"), 2);
}

TEST_F(DatabaseTest, ColumnListFollowsTheTableAsItIsNow) {
    const auto& cols = db.columns("ISLEM");
    ASSERT_EQ(cols.size(), 37u);
    EXPECT_EQ(cols.front().name, "SIRA");
    EXPECT_EQ(cols[4].name, "ETIKETNO");
    EXPECT_EQ(cols[4].width, 40);
    EXPECT_FALSE(cols[0].text());
    // An unknown table gives an empty list, not an error.
    EXPECT_TRUE(db.columns("YOKBOYLE").empty());

    const std::size_t kart = db.columns("KART").size();
    db.executeImmediate("ALTER TABLE KART ADD FAZLADAN VARCHAR(10)");
    db.commit();
    // The list read for KART above is still cached, so the new column stays unseen until
    // forgetColumns().
    EXPECT_FALSE(db.hasColumn("KART", "FAZLADAN"));
    db.forgetColumns();
    EXPECT_TRUE(db.hasColumn("kart", "fazladan"));
    EXPECT_EQ(db.columns("KART").size(), kart + 1);
}

TEST_F(DatabaseTest, NewPassageRowsPostTheirEvent) {
    std::mutex m;
    std::condition_variable cv;
    int seen = 0;
    // The callback uses m, cv and seen by reference. They are declared before reg, so they are
    // destroyed after it.
    auto reg = db.registerEvent("KAYIT_DEGISTI", [&] {
        std::lock_guard lock(m);
        ++seen;
        cv.notify_all();
    });
    auto other = tdb.open();
    other->insertRow("ISLEM", {{"SIRA", int64_t{1}}});
    // A posted event reaches its listeners only when the transaction commits.
    other->commitRetaining();
    std::unique_lock lock(m);
    // The predicate covers an event that came before the wait as well as a spurious wake-up; 30
    // seconds is only the upper limit.
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return seen >= 1; }));
    // The callback needs this mutex, so it is released before further events are caused.
    lock.unlock();

    // Other tables post nothing.
    other->insertRow("BLOKTANIM", {{"SIRA", int64_t{1}}});
    other->commitRetaining();
    other->insertRow("ISLEM", {{"SIRA", int64_t{2}}});
    other->commitRetaining();
    lock.lock();
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return seen >= 2; }));
    // The BLOKTANIM commit came before the second ISLEM event, so an event for it would have
    // pushed the count past 2.
    EXPECT_EQ(seen, 2);
}

TEST_F(DatabaseTest, ConcurrentNumberedInsertsNeverShareANumber) {
    auto other = tdb.open();
    // Takes number 1 and keeps its transaction open while the thread asks for a number too.
    other->insertNumbered("ISLEM", "SIRA", {{"ADSOYAD", std::string("A")}}); // not yet committed
    int64_t second = 0;
    std::thread t([&] { second = db.insertNumbered("ISLEM", "SIRA", {{"ADSOYAD", std::string("B")}}); });
    // Gives the thread time to run into the uncommitted row. If it starts later, it simply reads
    // MAX = 1 and still gets 2.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    other->commitRetaining();
    // Until here db and second belong to the thread, so neither is touched before the join.
    t.join();
    db.commitRetaining();
    EXPECT_EQ(second, 2); // still MAX + 1 once the first is committed
    EXPECT_EQ(std::get<int64_t>(db.queryValue("SELECT COUNT(DISTINCT SIRA) FROM ISLEM")), 2);
}

} // namespace
