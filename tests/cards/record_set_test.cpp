/*
 * Runs RecordSet against a real test database and checks its paging, numbering, storing, deleting
 * and filtering. Rows are inserted and committed first, then a set is opened over them and driven
 * as a screen would drive it. Results are read back in three ways: from the set itself, through
 * the set's own connection, and through a second connection that sees committed rows. The rowsRead
 * counter shows how much a move fetched, and a QueuedPrompt supplies the answers to delete
 * questions. Expected keys are worked out by hand from small tables, so changing the test rows
 * means working them out again.
 */
#include "cards/record_set.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace parkora;
using cards::OrderColumn;
using cards::QueuedPrompt;
using cards::RecordSet;
using cards::RecordSetDefinition;
using data::Value;

namespace {

const Value kNull{};

// Brings both key types to one integer form: SIRA arrives as int64_t, while BLGLKODU and BLRSKODU
// arrive as double and are rounded. Another type, NULL included, records a failure without
// stopping the test, and the -1 returned matches no key used here.
int64_t keyOf(const Value& v) {
    if (const auto* i = std::get_if<int64_t>(&v)) {
        return *i;
    }
    if (const auto* d = std::get_if<double>(&v)) {
        return std::llround(*d);
    }
    ADD_FAILURE() << "not a number";
    return -1;
}

std::string repeated(const std::string& piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) {
        s += piece;
    }
    return s;
}

// Leaves the key at the definition's default, which the tests using this helper expect to be SIRA.
// CARINO is the sole order column, so rows with equal CARINO depend on the key for their place.
RecordSetDefinition kartByCarino(int pageSize) {
    RecordSetDefinition d;
    d.table = "KART";
    d.order = {{"CARINO", false}};
    d.pageSize = pageSize;
    return d;
}

class RecordSetTest : public ::testing::Test {
protected:
    test::TestDb tdb;
    // Bound to the connection inside tdb, so tdb has to be declared before it. A test that calls
    // tdb.reopen() must ask tdb.db() again afterwards instead of using this reference.
    data::Connection& db = tdb.db();
    QueuedPrompt prompt;

    // KART rows numbered 1..n, CARINO = 10 * SIRA.
    void addCards(int n) {
        // CARINO in steps of ten puts the cards in SIRA order and leaves room around them: a later
        // row with CARINO 5 sorts before card 1, and one with 60 after card 5.
        for (int64_t i = 1; i <= n; ++i) {
            db.insertRow("KART", {{"SIRA", i},
                                  {"CARINO", 10 * i},
                                  {"ADI", "Ad " + std::to_string(i)},
                                  {"SOYADI", "Soyad " + std::to_string(i)},
                                  {"ISLEM", std::string("Üye Kayıt")}});
        }
        db.commitRetaining();
    }

    // What another workstation sees: only committed rows.
    Value committed(const std::string& sql, const std::map<std::string, Value>& params = {}) {
        auto other = tdb.open();
        return other->queryValue(sql, params);
    }

    // Reads through the set's own connection, so it also sees changes not yet committed; use
    // committed() to prove a commit. A column name cannot be a bound parameter, which is why it
    // passes through checkedIdentifier while the key is bound.
    Value kartColumn(const std::string& column, int64_t sira) {
        return db.queryValue("SELECT " + data::checkedIdentifier(column) + " FROM KART WHERE SIRA = :S",
                             {{"S", sira}});
    }
};

// ---------------------------------------------------------------------------------------------
// Moving through pages

struct NavRow {
    int64_t key;
    std::vector<Value> order; // values of the order columns other than the key
};

// One table with its rows and the order expected from them. The rows are inserted as listed, which
// differs from the expected order, so a set that ignored its ORDER BY would fail.
struct NavCase {
    const char* name;
    std::string table;
    std::string key;
    std::vector<OrderColumn> order;
    std::vector<NavRow> rows;
    std::vector<int64_t> expected; // keys in the set's order
};

// GoogleTest finds this overload by the argument's type and uses it to print the parameter;
// otherwise it would fall back to a dump of the struct's bytes.
void PrintTo(const NavCase& c, std::ostream* os) {
    *os << c.name;
}

// Keys follow the position in the list, starting at 1: numbered({n(70), n(20)}) gives row 1 the
// value 70 and row 2 the value 20.
std::vector<NavRow> numbered(const std::vector<Value>& orderValues) {
    std::vector<NavRow> rows;
    for (std::size_t i = 0; i < orderValues.size(); ++i) {
        rows.push_back({static_cast<int64_t>(i + 1), {orderValues[i]}});
    }
    return rows;
}

Value d(int day) {
    return data::Date{2024, 5, day};
}
Value t(int hour) {
    return data::Time{hour, 0, 0, 0};
}
Value n(int64_t v) {
    return v;
}
Value s(const char* v) {
    return std::string(v);
}

// The cases aim at the place where one page ends and the next begins. With pages of three,
// DuplicateOrderValuesAcrossPageEnds splits into 5 6 1, 2 3 4, 7 8 9 and 10, and rows 1 to 4 share
// CARINO 5. Continuing after row 1 with CARINO > 5 would lose rows 2 to 4, and CARINO >= 5 would
// read row 1 again, so the key has to take part in the comparison. The NULL cases need the same
// care, because an SQL comparison with NULL is not true for any row.
const std::vector<NavCase> kNavCases = {
    {"AscendingByAnotherColumn",
     "KART",
     "SIRA",
     {{"CARINO", false}},
     numbered({n(70), n(20), n(100), n(40), n(10), n(90), n(30), n(60), n(80), n(50)}),
     {5, 2, 7, 4, 10, 8, 1, 9, 6, 3}},
    {"PassageLogNewestFirst",
     "ISLEM",
     "SIRA",
     {{"SIRA", true}},
     {{3, {}}, {1, {}}, {4, {}}, {10, {}}, {5, {}}, {9, {}}, {2, {}}, {6, {}}, {8, {}}, {7, {}}},
     {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
    {"DuplicateOrderValuesAcrossPageEnds",
     "KART",
     "SIRA",
     {{"CARINO", false}},
     numbered({n(5), n(5), n(5), n(5), n(2), n(2), n(9), n(9), n(9), n(9)}),
     {5, 6, 1, 2, 3, 4, 7, 8, 9, 10}},
    {"NullsFirstAscending",
     "KART",
     "SIRA",
     {{"CARINO", false}},
     numbered({n(4), kNull, n(2), kNull, n(4), n(1), kNull, n(3), n(2), n(4)}),
     {2, 4, 7, 6, 3, 9, 8, 1, 5, 10}},
    // Ties are broken by the key in the direction of the order column.
    {"NullsLastDescending",
     "KART",
     "SIRA",
     {{"CARINO", true}},
     numbered({n(4), kNull, n(2), kNull, n(4), n(1), kNull, n(3), n(2), n(4)}),
     {10, 5, 1, 8, 9, 3, 6, 7, 4, 2}},
    // Places in a text order are compared under the Turkish collation, as the order itself.
    {"TurkishTextWithNullsAndTies",
     "KART",
     "SIRA",
     {{"ADI", false}},
     numbered({s("Deniz"), s("Çağla"), kNull, s("Cem"), s("Ali"), s("Deniz"), kNull, s("Ümit"), s("Zeki"),
               s("Ömer")}),
     {3, 7, 5, 4, 2, 1, 6, 10, 8, 9}},
    {"TwoOrderColumnsWithNulls",
     "ISLEM",
     "SIRA",
     {{"TARIH", true}, {"SAAT", true}},
     {{1, {d(1), t(8)}},
      {2, {d(2), kNull}},
      {3, {d(1), t(8)}},
      {4, {kNull, t(9)}},
      {5, {d(2), t(7)}},
      {6, {d(1), t(10)}},
      {7, {d(2), t(7)}},
      {8, {kNull, kNull}},
      {9, {d(1), kNull}},
      {10, {d(3), t(12)}}},
     {10, 7, 5, 2, 6, 3, 1, 9, 4, 8}},
    {"InstitutionsByFloatKey",
     "KOOPERATIF",
     "BLGLKODU",
     {{"BLGLKODU", false}},
     {{3, {}}, {1, {}}, {7, {}}, {2, {}}, {5, {}}, {4, {}}, {6, {}}},
     {1, 2, 3, 4, 5, 6, 7}},
};

class RecordSetNavigationTest : public RecordSetTest, public ::testing::WithParamInterface<NavCase> {
protected:
    // Smaller than half of the shortest case, so each case spans at least three pages: seven rows
    // read as 3+3+1, ten as 3+3+3+1.
    static constexpr int kPage = 3;

    void SetUp() override {
        const NavCase& c = GetParam();
        const bool floatKey = c.table == "KOOPERATIF";
        for (const NavRow& row : c.rows) {
            test::Columns cols = {{c.key, floatKey ? Value(static_cast<double>(row.key)) : Value(row.key)}};
            std::size_t v = 0;
            // row.order holds no entry for the key, so v advances only on the other order columns.
            // For TARIH, SAAT it takes entries 0 and 1; for an order by SIRA alone it takes none.
            // at() throws if a row lists too few values.
            for (const OrderColumn& o : c.order) {
                if (o.column != c.key) {
                    cols.emplace_back(o.column, row.order.at(v++));
                }
            }
            db.insertRow(c.table, cols);
        }
        db.commitRetaining();
    }

    std::unique_ptr<RecordSet> makeSet() {
        const NavCase& c = GetParam();
        RecordSetDefinition def;
        def.table = c.table;
        def.key = c.key;
        def.order = c.order;
        def.pageSize = kPage;
        return std::make_unique<RecordSet>(db, prompt, def);
    }

    // Runs one move and checks that it read at most one page.
    void step(RecordSet& rs, const std::function<void()>& move) {
        // rowsRead is a running total, so the cost of one move is the difference around it. A move
        // inside the window costs 0, and one that crosses a page end may cost up to three rows.
        const int64_t before = rs.stats().rowsRead;
        move();
        EXPECT_LE(rs.stats().rowsRead - before, kPage);
    }
};

// Walks the whole set once in each direction. Arriving on the last row does not set eof(); it
// takes one more next() that finds nothing, and that is why the loop collects the last key before
// it ends. prior() and bof() mirror this at the other end.
TEST_P(RecordSetNavigationTest, ForwardsAndBackwardsAcrossPages) {
    const NavCase& c = GetParam();
    const auto total = static_cast<int64_t>(c.rows.size());

    auto forward = makeSet();
    std::vector<int64_t> keys;
    step(*forward, [&] { forward->open(); });
    EXPECT_TRUE(forward->bof());
    while (!forward->eof()) {
        keys.push_back(keyOf(forward->key()));
        step(*forward, [&] { forward->next(); });
    }
    EXPECT_EQ(keys, c.expected);
    // Equality rules out both overlapping pages and an extra row fetched just to see whether more
    // follow: ten rows must cost 3+3+3+1 = 10.
    EXPECT_EQ(forward->stats().rowsRead, total) << "every row read exactly once";
    EXPECT_EQ(keyOf(forward->key()), c.expected.back()) << "next() at the end stays on the last row";

    auto backward = makeSet();
    backward->open();
    // open() has already read the first page, which the backward walk does not use. Subtracting it
    // leaves the rows read by last() and the prior() calls, and these must again add up to the
    // whole table.
    const int64_t afterOpen = backward->stats().rowsRead;
    keys.clear();
    step(*backward, [&] { backward->last(); });
    // Unlike arriving by next(), last() reports eof() at once, just as open() reports bof() at
    // once.
    EXPECT_TRUE(backward->eof());
    while (!backward->bof()) {
        keys.push_back(keyOf(backward->key()));
        step(*backward, [&] { backward->prior(); });
    }
    EXPECT_EQ(keys, std::vector<int64_t>(c.expected.rbegin(), c.expected.rend()));
    EXPECT_EQ(backward->stats().rowsRead - afterOpen, total);
    EXPECT_EQ(keyOf(backward->key()), c.expected.front());
}

TEST_P(RecordSetNavigationTest, BackwardsFromALocatedRowAndForwardAgain) {
    const NavCase& c = GetParam();
    auto rs = makeSet();
    rs->open();
    // A row beyond the first page: the window is read anew at it.
    const std::size_t at = c.expected.size() - 3;
    // The index is 7 of ten rows or 4 of seven, both past the first page (0 to 2), and rows remain
    // on either side. ASSERT_TRUE inside the lambda leaves only the lambda, so the key check that
    // follows still runs.
    step(*rs, [&] { ASSERT_TRUE(rs->locate(c.expected[at])); });
    EXPECT_EQ(keyOf(rs->key()), c.expected[at]);
    // The test compares before it decrements, so i runs from at - 1 down to 0 and the unsigned
    // index is not used after it wraps. bof() has to stay false even on row 0, since that row was
    // reached by a real move.
    for (std::size_t i = at; i-- > 0;) {
        step(*rs, [&] { rs->prior(); });
        ASSERT_FALSE(rs->bof());
        EXPECT_EQ(keyOf(rs->key()), c.expected[i]);
    }
    rs->prior();
    EXPECT_TRUE(rs->bof());
    EXPECT_EQ(keyOf(rs->key()), c.expected.front());
    // Goes through the entire order again from the first row. Rows were added to the front of the
    // window on the way back, and this shows that they joined the later ones without a gap or a
    // repeat.
    for (std::size_t i = 1; i < c.expected.size(); ++i) {
        rs->next();
        EXPECT_EQ(keyOf(rs->key()), c.expected[i]);
    }
    rs->next();
    EXPECT_TRUE(rs->eof());
}

// The case name becomes part of the test name, so it must be unique within the suite and contain
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Orders, RecordSetNavigationTest, ::testing::ValuesIn(kNavCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordSetTest, AnEmptySetIsAtBothEnds) {
    RecordSet rs(db, prompt, kartByCarino(3));
    rs.open();
    EXPECT_TRUE(rs.bof());
    EXPECT_TRUE(rs.eof());
    EXPECT_TRUE(rs.empty());
    EXPECT_TRUE(data::isNull(rs.value("ADI")));
    // Moves on an empty set must be harmless in both directions. No answer is queued either, so a
    // remove() that did ask would throw std::logic_error instead of returning false.
    rs.next();
    rs.last();
    rs.prior();
    EXPECT_TRUE(rs.empty());
    EXPECT_FALSE(rs.remove());
    EXPECT_TRUE(prompt.asked().empty()) << "nothing to delete, nothing asked";
}

TEST_F(RecordSetTest, ALargeTableIsReadAPageAtATime) {
    // One prepared statement is reused with new values for the thousand inserts; a single commit
    // after the loop covers them all.
    data::Statement insert(db, "INSERT INTO ISLEM (SIRA, ADSOYAD) VALUES (:S, :A)");
    for (int64_t i = 1; i <= 1000; ++i) {
        insert.set("S", i).set("A", "Geçen " + std::to_string(i));
        insert.execute();
    }
    db.commitRetaining();

    RecordSetDefinition def;
    def.table = "ISLEM";
    def.order = {{"SIRA", true}};
    def.pageSize = 55;
    RecordSet log(db, prompt, def);
    log.open();
    EXPECT_EQ(keyOf(log.key()), 1000);
    EXPECT_EQ(log.rowsInWindow(), 55);
    EXPECT_EQ(log.stats().rowsRead, 55);
    // The order is descending, so 60 steps lead from 1000 to 940. The first page holds 1000 to 946
    // and the second 945 to 891, which makes 110 rows read. last() then reads one page from the
    // far end, 55 to 1, and brings the total to 165 without touching the rows between.
    for (int i = 0; i < 60; ++i) {
        log.next();
    }
    EXPECT_EQ(keyOf(log.key()), 940);
    EXPECT_EQ(log.stats().rowsRead, 110);
    log.last();
    EXPECT_EQ(keyOf(log.key()), 1);
    EXPECT_EQ(log.stats().rowsRead, 165);
    ASSERT_TRUE(log.locate(int64_t{500}));
    EXPECT_EQ(std::get<std::string>(log.value("ADSOYAD")), "Geçen 500");
    EXPECT_LE(log.stats().rowsRead, 165 + 55);
    // prior() goes to the higher key here because the order is descending. Row 500 may be the
    // first of its window, so one more page is allowed for this step.
    log.prior();
    EXPECT_EQ(keyOf(log.key()), 501);
    EXPECT_LE(log.stats().rowsRead, 165 + 2 * 55);
    EXPECT_EQ(log.countAll(), 1000);
}

// ---------------------------------------------------------------------------------------------
// The window a grid shows

class RecordingObserver : public cards::RecordSetObserver {
public:
    // Notifications in the order received, written as first index + row count: "inserted 3+3"
    // means three rows from index 3 on. Comparing the whole list also catches missing or surplus
    // notifications.
    std::vector<std::string> events;
    void windowReset() override { events.push_back("reset"); }
    void rowsInserted(int first, int count) override {
        events.push_back("inserted " + std::to_string(first) + "+" + std::to_string(count));
    }
    void rowsRemoved(int first, int count) override {
        events.push_back("removed " + std::to_string(first) + "+" + std::to_string(count));
    }
    void rowChanged(int index) override { events.push_back("changed " + std::to_string(index)); }
};

TEST_F(RecordSetTest, GridWindowGrowsAtBothEnds) {
    addCards(10);
    RecordSet rs(db, prompt, kartByCarino(3));
    RecordingObserver seen;
    // Set before open() so that the first "reset" is recorded too.
    rs.setObserver(&seen);
    rs.open();
    const int adi = rs.columnIndex("ADI");
    ASSERT_GE(adi, 0);
    ASSERT_EQ(rs.rowsInWindow(), 3);
    EXPECT_FALSE(rs.canFetchEarlier());
    ASSERT_TRUE(rs.canFetchMore());
    EXPECT_EQ(rs.fetchMore(), 3);
    // The window now holds cards 1 to 6, so index 4 is card 5. windowRow() gives the values in
    // column order, hence the lookup by columnIndex().
    EXPECT_EQ(std::get<std::string>(rs.windowRow(4)[static_cast<std::size_t>(adi)]), "Ad 5");
    EXPECT_EQ(rs.currentIndex(), 0) << "fetching is not moving";

    rs.last();
    ASSERT_EQ(rs.rowsInWindow(), 3);
    EXPECT_EQ(rs.currentIndex(), 2);
    EXPECT_FALSE(rs.canFetchMore());
    // last() replaced the window with cards 8 to 10 and made index 2 current. Three earlier rows
    // go in front, so the same card 10 is now index 2 + 3 = 5. Two more fetches bring cards 2 to 4
    // and then card 1 alone, which is where the count of 1 comes from.
    EXPECT_EQ(rs.fetchEarlier(), 3);
    EXPECT_EQ(rs.currentIndex(), 5) << "the current row stays the same row";
    EXPECT_EQ(keyOf(rs.key()), 10);
    EXPECT_EQ(rs.fetchEarlier(), 3);
    EXPECT_EQ(rs.fetchEarlier(), 1);
    EXPECT_FALSE(rs.canFetchEarlier());
    EXPECT_EQ(rs.rowsInWindow(), 10);
    EXPECT_EQ(seen.events, (std::vector<std::string>{"reset", "inserted 3+3", "reset", "inserted 0+3",
                                                     "inserted 0+3", "inserted 0+1"}));

    // The row being edited shows its changes; a new row is current but not in the window.
    rs.moveTo(4);
    // setValue() starts editing by itself; no edit() call is needed first.
    rs.setValue("ADI", std::string("Değişti"));
    EXPECT_EQ(std::get<std::string>(rs.windowRow(4)[static_cast<std::size_t>(adi)]), "Değişti");
    rs.cancel();
    EXPECT_EQ(std::get<std::string>(rs.windowRow(4)[static_cast<std::size_t>(adi)]), "Ad 5");
    rs.append();
    // -1 tells a grid that no window row is current, while empty() stays false because the new row
    // counts as a current row. cancel() brings index 4 back.
    EXPECT_EQ(rs.currentIndex(), -1);
    EXPECT_EQ(rs.rowsInWindow(), 10);
    EXPECT_FALSE(rs.empty());
    rs.cancel();
    EXPECT_EQ(rs.currentIndex(), 4);
}

// ---------------------------------------------------------------------------------------------
// Numbering, storing, cancelling

struct NumberCase {
    const char* name;
    std::string table;
    std::string key;
    // Keys stored before the set is opened, in the order of insertion, which need not be sorted.
    std::vector<int64_t> present;
    int64_t expected;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordSetNumberingTest : public RecordSetTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(RecordSetNumberingTest, NewRowIsNumberedAtOnceAndStoredOnPost) {
    const NumberCase& c = GetParam();
    // Among the tables of this suite KART and KAPITANIM have integer keys and the others floating
    // ones. The type matters for the rows inserted here and for the check on the key that append()
    // returns.
    const bool floatKey = c.table != "KART" && c.table != "KAPITANIM";
    for (int64_t k : c.present) {
        db.insertRow(c.table, {{c.key, floatKey ? Value(static_cast<double>(k)) : Value(k)}});
    }
    db.commitRetaining();
    RecordSetDefinition def;
    def.table = c.table;
    def.key = c.key;
    RecordSet rs(db, prompt, def);
    rs.open();

    const Value key = rs.append();
    EXPECT_EQ(keyOf(key), c.expected);
    EXPECT_EQ(floatKey, std::holds_alternative<double>(key)) << "the key keeps its column's type";
    EXPECT_EQ(keyOf(rs.key()), c.expected) << "the number is in the row before anything is typed";
    EXPECT_EQ(rs.state(), RecordSet::State::Inserting);
    const std::string count = "SELECT COUNT(*) FROM " + c.table + " WHERE " + c.key + " = :K";
    // Asked on the set's own connection, which would see even an uncommitted insert, so 0 proves
    // that append() wrote nothing. The check after post() uses a second connection and so proves
    // that post() also committed.
    EXPECT_EQ(std::get<int64_t>(db.queryValue(count, {{"K", key}})), 0) << "written only on post";

    rs.post();
    EXPECT_EQ(rs.state(), RecordSet::State::Browse);
    EXPECT_EQ(keyOf(rs.key()), c.expected);
    EXPECT_EQ(std::get<int64_t>(committed(count, {{"K", key}})), 1);
}

// Highest key plus one, whatever the order or the gaps: {7, 41, 3} gives 42, whereas the row count
// or the last row inserted would give 4. An empty table starts at 1.
INSTANTIATE_TEST_SUITE_P(
    Tables, RecordSetNumberingTest,
    ::testing::Values(NumberCase{"EmptyTable", "KAPITANIM", "SIRA", {}, 1},
                      NumberCase{"HighestPlusOneAfterGaps", "KART", "SIRA", {41}, 42},
                      NumberCase{"HighestPlusOneUnordered", "KART", "SIRA", {7, 41, 3}, 42},
                      NumberCase{"InstitutionFloatKey", "KOOPERATIF", "BLGLKODU", {1, 2}, 3},
                      NumberCase{"FirmFloatKeyEmpty", "CARI", "BLRSKODU", {}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordSetTest, AppendTakesDefaultsButTheNumberingRuleOwnsTheKey) {
    addCards(2);
    RecordSet rs(db, prompt, kartByCarino(3));
    rs.open();
    // The default 99 for SIRA is overruled: cards 1 and 2 exist, so the key is 3. The remaining
    // defaults stay in the row and are stored by post().
    const Value key = rs.append({{"SIRA", int64_t{99}},
                                 {"DURUM", std::string("AKTİF")},
                                 {"ISLEM", std::string("Üye Kayıt")},
                                 {"BASTAR", data::Date{2024, 5, 1}}});
    EXPECT_EQ(keyOf(key), 3);
    rs.setValue("CARINO", key);
    rs.setValue("ADI", std::string("Yeni Üye"));
    rs.post();
    EXPECT_EQ(std::get<std::string>(kartColumn("DURUM", 3)), "AKTİF");
    EXPECT_EQ(std::get<std::string>(kartColumn("ADI", 3)), "Yeni Üye");
    EXPECT_EQ(std::get<data::Date>(kartColumn("BASTAR", 3)), (data::Date{2024, 5, 1}));
    EXPECT_EQ(keyOf(kartColumn("CARINO", 3)), 3);
    EXPECT_TRUE(data::isNull(kartColumn("SOYADI", 3))) << "columns never set stay NULL";
    // An unknown column in the defaults fails before a new row is begun, so the set is still in
    // Browse and usable.
    EXPECT_THROW(rs.append({{"YOKBOYLE", int64_t{1}}}), data::DbError);
    EXPECT_EQ(rs.state(), RecordSet::State::Browse);
}

TEST_F(RecordSetTest, PostedRowsTakeTheirPlaceInTheOrder) {
    addCards(5); // CARINO 10..50
    RecordSet rs(db, prompt, kartByCarino(3));
    rs.open();

    // A new row with a low CARINO lands first.
    rs.append();
    // 5 is below the lowest CARINO, 10, so after post() new card 6 stands first. The prior() below
    // therefore finds nothing before it, and next() leads to card 1.
    rs.setValue("CARINO", int64_t{5});
    rs.post();
    EXPECT_EQ(keyOf(rs.key()), 6);
    rs.prior();
    EXPECT_TRUE(rs.bof());
    EXPECT_EQ(keyOf(rs.key()), 6);
    rs.next();
    EXPECT_EQ(keyOf(rs.key()), 1);

    // Changing the order column moves the row; the current row follows it.
    ASSERT_TRUE(rs.locate(int64_t{2}));
    rs.setValue("CARINO", int64_t{100});
    // By CARINO the cards now stand 6 (5), 1 (10), 3 (30), 4 (40), 5 (50), 2 (100). Card 2 is
    // last, so next() reaches eof() and prior() leads to card 5.
    rs.post();
    EXPECT_EQ(keyOf(rs.key()), 2);
    rs.next();
    EXPECT_TRUE(rs.eof());
    rs.prior();
    EXPECT_EQ(keyOf(rs.key()), 5);
    EXPECT_EQ(keyOf(committed("SELECT CARINO FROM KART WHERE SIRA = 2")), 100);
}

TEST_F(RecordSetTest, UpdateWritesOnlyTheChangedColumns) {
    addCards(3);
    RecordSet rs(db, prompt, kartByCarino(3));
    rs.open();
    ASSERT_TRUE(rs.locate(int64_t{2}));
    // Another workstation changes the surname after this one read the row.
    {
        auto other = tdb.open();
        other->execute("UPDATE KART SET SOYADI = :S WHERE SIRA = 2", {{"S", std::string("Başkası")}});
        other->commit();
    }
    rs.edit();
    // Only ADI may appear in the update. Writing back all columns as they were read would restore
    // the old SOYADI and undo the other workstation's change.
    rs.setValue("ADI", std::string("Yeni Ad"));
    rs.post();
    EXPECT_EQ(std::get<std::string>(committed("SELECT ADI FROM KART WHERE SIRA = 2")), "Yeni Ad");
    EXPECT_EQ(std::get<std::string>(committed("SELECT SOYADI FROM KART WHERE SIRA = 2")), "Başkası");
    // The stored row is read back.
    EXPECT_EQ(std::get<std::string>(rs.value("SOYADI")), "Başkası");
    EXPECT_EQ(keyOf(rs.key()), 2);
    EXPECT_EQ(rs.currentIndex(), 1);

    // A post with nothing changed writes nothing and leaves editing.
    rs.edit();
    rs.post();
    EXPECT_EQ(rs.state(), RecordSet::State::Browse);
}

TEST_F(RecordSetTest, TextIsCutToTheColumnWidth) {
    addCards(1);
    // 123 characters, of which the 120 "Ş" take two bytes each in UTF-8, so a cut counted in bytes
    // would give a different length. Widths 11, 15 and 100 shorten the text; width 200 leaves all
    // 123 characters.
    const std::string longText = repeated("Ş", 120) + "ğüı";
    for (const auto& [column, width] : std::vector<std::pair<std::string, int>>{
             {"ADI", 100}, {"TCKIMLIKNO", 11}, {"CEPTELEFONU", 15}, {"OZELNOT", 200}}) {
        SCOPED_TRACE(column);
        const std::string cut = data::cutToWidth(longText, width);
        // The new row stored at the end of a pass has no CARINO, and NULLs sort first. From the
        // second pass on open() therefore does not land on card 1, and it has to be located.
        RecordSet rs(db, prompt, kartByCarino(3));
        rs.open();

        // Changing a stored row.
        ASSERT_TRUE(rs.locate(int64_t{1}));
        rs.setValue(column, longText);
        EXPECT_EQ(std::get<std::string>(rs.value(column)), cut) << "the screen shows what will be stored";
        rs.post();
        EXPECT_EQ(std::get<std::string>(kartColumn(column, 1)), cut);

        // A new row.
        const int64_t key = keyOf(rs.append());
        rs.setValue(column, longText);
        rs.post();
        EXPECT_EQ(std::get<std::string>(kartColumn(column, key)), cut);
        EXPECT_EQ(data::characterCount(std::get<std::string>(kartColumn(column, key))),
                  std::min(width, data::characterCount(longText)));
    }
}

TEST_F(RecordSetTest, CancelDropsChangesAndNewRows) {
    addCards(3);
    RecordSet rs(db, prompt, kartByCarino(3));
    rs.open();
    rs.next();
    rs.setValue("ADI", std::string("Vazgeçilen"));
    EXPECT_EQ(rs.state(), RecordSet::State::Editing);
    rs.cancel();
    EXPECT_EQ(rs.state(), RecordSet::State::Browse);
    EXPECT_EQ(std::get<std::string>(rs.value("ADI")), "Ad 2");
    EXPECT_EQ(std::get<std::string>(kartColumn("ADI", 2)), "Ad 2");

    EXPECT_EQ(keyOf(rs.append()), 4);
    rs.setValue("ADI", std::string("Vazgeçilen"));
    rs.cancel();
    EXPECT_EQ(keyOf(rs.key()), 2) << "back on the row that was current";
    EXPECT_EQ(test::countRows(db, "KART"), 3);
    // append() counts from the rows stored in the table. The cancelled row 4 was not written, so
    // the highest key is still 3.
    EXPECT_EQ(keyOf(rs.append()), 4) << "a dropped row uses up no number";
}

TEST_F(RecordSetTest, APostTheServerRefusesKeepsTheRowPending) {
    RecordSetDefinition def;
    def.table = "ISLEM";
    def.order = {{"SIRA", true}};
    RecordSet rs(db, prompt, def);
    rs.open();
    EXPECT_EQ(keyOf(rs.append()), 1);
    rs.setValue("ADSOYAD", std::string("Bekleyen"));
    // Another workstation stores the same number first; the unique index rejects this one.
    {
        auto other = tdb.open();
        // The set took number 1 when append() ran on the empty table, but nothing reserves it on
        // the server. This insert gets there first, and the clash comes to light only when the set
        // posts.
        other->insertRow("ISLEM", {{"SIRA", int64_t{1}}});
        other->commit();
    }
    EXPECT_FALSE(cards::reportErrors(prompt, [&] { rs.post(); }));
    ASSERT_EQ(prompt.asked().size(), 1u);
    EXPECT_EQ(prompt.asked()[0].kind, QueuedPrompt::Kind::Error);
    EXPECT_FALSE(prompt.asked()[0].text.empty());
    EXPECT_EQ(rs.state(), RecordSet::State::Inserting);
    EXPECT_EQ(std::get<std::string>(rs.value("ADSOYAD")), "Bekleyen");
    // A move cannot store it either, so the row does not move.
    EXPECT_THROW(rs.first(), data::DbError);
    EXPECT_EQ(rs.state(), RecordSet::State::Inserting);
    rs.cancel();
    // After the cancel a fresh append() sees the other workstation's row 1 and takes 2. Numbering
    // again is the way out of the clash; posting the same row again would fail as before.
    EXPECT_EQ(keyOf(rs.append()), 2);
}

// ---------------------------------------------------------------------------------------------
// The pending row

struct Move {
    // One way of leaving a row, tried once from an edited row and once from a new one. An expected
    // key of -1 means that the key is not checked: after append() the set is on another new row
    // and not in Browse.
    const char* name;
    std::function<void(RecordSet&)> act;
    int64_t afterEdit;   // current key after moving away from a changed row 3
    int64_t afterAppend; // current key after moving away from new row 6 (CARINO 60)
};

TEST_F(RecordSetTest, MovingStoresThePendingRowWithoutAQuestion) {
    addCards(5);
    const std::vector<Move> moves = {
        {"next", [](RecordSet& rs) { rs.next(); }, 4, 6},
        {"prior", [](RecordSet& rs) { rs.prior(); }, 2, 5},
        {"first", [](RecordSet& rs) { rs.first(); }, 1, 1},
        {"last", [](RecordSet& rs) { rs.last(); }, 5, 6},
        {"moveTo", [](RecordSet& rs) { rs.moveTo(0); }, 1, 1},
        {"locate", [](RecordSet& rs) { rs.locate(int64_t{1}); }, 1, 1},
        {"refresh", [](RecordSet& rs) { rs.refresh(); }, 1, 1},
        {"append", [](RecordSet& rs) { rs.append(); }, -1, -1},
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(move.name);
        RecordSet rs(db, prompt, kartByCarino(3));
        rs.open();
        ASSERT_TRUE(rs.locate(int64_t{3}));
        // Card 3 belongs to the first page, so the window holds cards 1 to 3 and moveTo(0) leads
        // to card 1.
        ASSERT_EQ(rs.rowsInWindow(), 3);
        const std::string changed = std::string("Bekleyen ") + move.name;
        rs.setValue("ADI", changed);
        move.act(rs);
        EXPECT_EQ(std::get<std::string>(committed("SELECT ADI FROM KART WHERE SIRA = 3")), changed);
        if (move.afterEdit > 0) {
            EXPECT_EQ(rs.state(), RecordSet::State::Browse);
            EXPECT_EQ(keyOf(rs.key()), move.afterEdit);
        }
        // Needed for the "append" move, which stores card 3 and then leaves a new row pending. If
        // that row stayed, the locate() below would store it.
        rs.cancel();

        db.execute("DELETE FROM KART WHERE SIRA > 5");
        db.commitRetaining();
        ASSERT_TRUE(rs.locate(int64_t{3}));
        const Value key = rs.append();
        ASSERT_EQ(keyOf(key), 6);
        // 60 puts new card 6 behind card 5 (CARINO 50). That explains the expected keys: next and
        // last stay on 6, while prior leads to 5.
        rs.setValue("CARINO", int64_t{60});
        rs.setValue("ADI", changed);
        move.act(rs);
        EXPECT_EQ(std::get<std::string>(committed("SELECT ADI FROM KART WHERE SIRA = 6")), changed);
        if (move.afterAppend > 0) {
            EXPECT_EQ(keyOf(rs.key()), move.afterAppend);
        }
        rs.cancel();
        // Card 6 has been stored by the move. If it stayed, append() in the next pass would give 7
        // and the check for 6 would fail.
        db.execute("DELETE FROM KART WHERE SIRA > 5");
        db.commitRetaining();
    }
    EXPECT_TRUE(prompt.asked().empty());
}

TEST_F(RecordSetTest, ClosingDiscardsThePendingRow) {
    addCards(2);
    {
        RecordSet rs(db, prompt, kartByCarino(3));
        rs.open();
        rs.setValue("ADI", std::string("Kapatılan"));
        rs.close();
        EXPECT_FALSE(rs.isOpen());
        EXPECT_TRUE(data::isNull(rs.value("ADI")));

        // A closed set can be opened again. This time a new row is pending at close(), after the
        // edited row of the first round.
        rs.open();
        rs.append();
        rs.setValue("ADI", std::string("Kapatılan"));
        rs.close();

        rs.open();
        rs.last();
        rs.setValue("ADI", std::string("Yok Edilen"));
    } // destroyed while editing
    {
        RecordSet rs(db, prompt, kartByCarino(3));
        rs.open();
        rs.append();
    }             // destroyed while appending
    tdb.reopen(); // also ends the transaction; nothing was written to commit
    // Goes through tdb.db() because reopen() replaced the connection that the fixture's db refers
    // to.
    EXPECT_EQ(test::countRows(tdb.db(), "KART"), 2);
    EXPECT_EQ(std::get<std::string>(tdb.db().queryValue("SELECT ADI FROM KART WHERE SIRA = 1")), "Ad 1");
    EXPECT_EQ(std::get<std::string>(tdb.db().queryValue("SELECT ADI FROM KART WHERE SIRA = 2")), "Ad 2");
    EXPECT_TRUE(prompt.asked().empty());
}

// ---------------------------------------------------------------------------------------------
// Deleting

TEST_F(RecordSetTest, DeleteAsksTheTwoLineQuestionAndRespectsNo) {
    addCards(3);
    RecordSet rs(db, prompt, kartByCarino(3));
    rs.open();
    rs.next();
    // The answer must be queued before remove() is called, since QueuedPrompt throws when it is
    // asked without one.
    prompt.queueAnswer(false);
    EXPECT_FALSE(rs.remove());
    ASSERT_EQ(prompt.asked().size(), 1u);
    EXPECT_EQ(prompt.asked()[0],
              (QueuedPrompt::Asked{QueuedPrompt::Kind::Confirm,
                                   "Bu Kayıt Silinecektir.\nDevam Etmek İsiyor musunuz ?"}));
    EXPECT_EQ(keyOf(rs.key()), 2);
    EXPECT_EQ(test::countRows(db, "KART"), 3);

    // No while editing keeps the changes being made.
    rs.setValue("ADI", std::string("Düzenlenen"));
    prompt.queueAnswer(false);
    EXPECT_FALSE(rs.remove());
    EXPECT_EQ(rs.state(), RecordSet::State::Editing);
    EXPECT_EQ(std::get<std::string>(rs.value("ADI")), "Düzenlenen");

    // Yes while editing deletes the row; its changes go with it.
    prompt.queueAnswer(true);
    EXPECT_TRUE(rs.remove());
    EXPECT_EQ(rs.state(), RecordSet::State::Browse);
    EXPECT_EQ(std::get<int64_t>(committed("SELECT COUNT(*) FROM KART WHERE SIRA = 2")), 0);
    // Card 3 followed the deleted card 2 and takes over as the current row.
    EXPECT_EQ(keyOf(rs.key()), 3);

    // A new row not yet stored is only dropped.
    rs.append();
    prompt.queueAnswer(true);
    // The question is asked for an unstored row as well and uses up the last queued answer.
    // pendingAnswers() at 0 confirms that each of the four remove() calls asked exactly once.
    EXPECT_TRUE(rs.remove());
    EXPECT_EQ(rs.state(), RecordSet::State::Browse);
    EXPECT_EQ(test::countRows(db, "KART"), 2);
    EXPECT_EQ(prompt.pendingAnswers(), 0u);
}

TEST_F(RecordSetTest, AfterDeleteTheNextRowIsCurrentOrThePreviousAtTheEnd) {
    struct Case {
        const char* name;
        int64_t deleted;
        int64_t current;
        bool eof;
    };
    // Page size 2 over five rows: the first window holds rows 1 and 2.
    for (const Case& c : std::vector<Case>{{"FirstOfSet", 1, 2, false},
                                           {"LastOfWindow", 2, 3, false},
                                           {"Middle", 3, 4, false},
                                           {"LastOfSet", 5, 4, true}}) {
        SCOPED_TRACE(c.name);
        // Not committed on its own; the commit in addCards() covers the delete and the five new
        // cards together.
        db.execute("DELETE FROM KART");
        addCards(5);
        RecordSet rs(db, prompt, kartByCarino(2));
        rs.open();
        // Steps to the row with next(), so the window is the one a user would have. For
        // LastOfWindow it still holds just cards 1 and 2, and after the delete card 3 must be
        // fetched from the table.
        while (keyOf(rs.key()) != c.deleted) {
            rs.next();
        }
        prompt.queueAnswer(true);
        ASSERT_TRUE(rs.remove());
        EXPECT_EQ(keyOf(rs.key()), c.current);
        // Deleting the last card leaves card 4 current with eof() true at once, without a further
        // next().
        EXPECT_EQ(rs.eof(), c.eof);
        EXPECT_EQ(std::get<int64_t>(committed("SELECT COUNT(*) FROM KART")), 4);
        // The order goes on correctly on both sides.
        std::vector<int64_t> keys;
        for (rs.first(); !rs.eof(); rs.next()) {
            keys.push_back(keyOf(rs.key()));
        }
        std::vector<int64_t> expected;
        for (int64_t k = 1; k <= 5; ++k) {
            if (k != c.deleted) {
                expected.push_back(k);
            }
        }
        EXPECT_EQ(keys, expected);
    }
}

TEST_F(RecordSetTest, DeletingTheOnlyRowLeavesAnEmptySet) {
    addCards(1);
    RecordSet rs(db, prompt, kartByCarino(3));
    rs.open();
    prompt.queueAnswer(true);
    // With no row after or before the deleted one, the set must end up exactly like one opened on
    // an empty table, at both ends.
    ASSERT_TRUE(rs.remove());
    EXPECT_TRUE(rs.empty());
    EXPECT_TRUE(rs.bof());
    EXPECT_TRUE(rs.eof());
    EXPECT_EQ(rs.rowsInWindow(), 0);
}

TEST_F(RecordSetTest, AfterDeletingTheHighestRowItsNumberIsTakenAgain) {
    addCards(3);
    RecordSet rs(db, prompt, kartByCarino(3));
    rs.open();
    EXPECT_EQ(keyOf(rs.append()), 4);
    rs.post();
    prompt.queueAnswer(true);
    ASSERT_TRUE(rs.remove());
    // Cards 1 to 3 are left, so the highest key plus one is 4 again. A number belongs to a row
    // only while the row is stored.
    EXPECT_EQ(keyOf(rs.append()), 4);
}

// ---------------------------------------------------------------------------------------------
// The base condition

TEST_F(RecordSetTest, BaseConditionWithABoundParameter) {
    // The wanted kind carries a quote: it must travel as a value, not as statement text.
    const std::string wanted = "D'Üye Kayıt";
    const std::vector<std::string> kinds = {"Üye Kayıt", wanted,      "Ziyaretçi Kayıt", "Üye Kayıt", wanted,
                                            wanted,      "Üye Kayıt", "Ziyaretçi Kayıt", wanted};
    // Keys follow the position, so the wanted kind sits at 2, 5, 6 and 9. With pages of two, the
    // condition has to hold on the first page and on the following one, in both directions.
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const auto k = static_cast<int64_t>(i + 1);
        db.insertRow("KART", {{"SIRA", k}, {"CARINO", k}, {"ISLEM", kinds[i]}});
    }
    db.commitRetaining();

    RecordSetDefinition def = kartByCarino(2);
    def.condition = "ISLEM = :KIND";
    def.conditionParams = {{"KIND", wanted}};
    RecordSet rs(db, prompt, def);
    rs.open();
    std::vector<int64_t> keys;
    for (; !rs.eof(); rs.next()) {
        keys.push_back(keyOf(rs.key()));
    }
    EXPECT_EQ(keys, (std::vector<int64_t>{2, 5, 6, 9}));
    keys.clear();
    for (rs.last(); !rs.bof(); rs.prior()) {
        keys.push_back(keyOf(rs.key()));
    }
    EXPECT_EQ(keys, (std::vector<int64_t>{9, 6, 5, 2}));
    EXPECT_EQ(rs.countAll(), 4);
    EXPECT_FALSE(rs.locate(int64_t{3})) << "a row outside the condition is not in the set";
    // A failed locate() leaves the current row alone: the backward walk above ended on card 2.
    EXPECT_EQ(keyOf(rs.key()), 2);

    // A new row of the kind joins the set.
    const Value key = rs.append({{"ISLEM", wanted}});
    // The new key is 10, the highest of the whole table plus one, not of the filtered rows. Using
    // it as CARINO places the card last.
    rs.setValue("CARINO", key);
    rs.post();
    EXPECT_EQ(keyOf(rs.key()), 10);
    EXPECT_EQ(rs.countAll(), 5);

    // The screen changes the condition's value and reads again.
    rs.setCondition("ISLEM = :KIND", {{"KIND", std::string("Ziyaretçi Kayıt")}});
    rs.refresh();
    keys.clear();
    // No first() is needed: refresh() reads with the new value and stands on the first matching
    // row.
    for (; !rs.eof(); rs.next()) {
        keys.push_back(keyOf(rs.key()));
    }
    EXPECT_EQ(keys, (std::vector<int64_t>{3, 8}));

    EXPECT_THROW(rs.setCondition("SIRA = :RS_N", {{"RS_N", int64_t{1}}}), std::invalid_argument);
}

TEST_F(RecordSetTest, DefinitionsNameRealColumns) {
    struct Case {
        const char* name;
        std::function<void(RecordSetDefinition&)> change;
    };
    for (const Case& c : std::vector<Case>{
             {"UnknownTable", [](RecordSetDefinition& d) { d.table = "YOKBOYLE"; }},
             {"UnknownOrderColumn",
              [](RecordSetDefinition& d) {
                  d.order = {{"YOKBOYLE", false}};
              }},
             {"NotAnIdentifier",
              [](RecordSetDefinition& d) {
                  d.order = {{"CARINO; DROP TABLE KART", false}};
              }},
             {"TextKey", [](RecordSetDefinition& d) { d.key = "ADI"; }},
             {"UnknownColumn",
              [](RecordSetDefinition& d) {
                  d.columns = {"ADI", "YOKBOYLE"};
              }},
         }) {
        SCOPED_TRACE(c.name);
        RecordSetDefinition def = kartByCarino(3);
        c.change(def);
        // A wrong definition does not fail here but in open(), which must leave the set closed.
        // TextKey names a real column, yet a text column cannot serve as a numbered key.
        RecordSet rs(db, prompt, def);
        EXPECT_THROW(rs.open(), data::DbError);
        EXPECT_FALSE(rs.isOpen());
    }

    // A narrow column list still carries the order and the key.
    addCards(2);
    RecordSetDefinition def = kartByCarino(3);
    def.columns = {"ADI"};
    RecordSet rs(db, prompt, def);
    rs.open();
    // Requested columns come first, then the missing order columns, then the key. The set needs
    // these to find its place between pages and to address a row when storing.
    EXPECT_EQ(rs.columns(), (std::vector<std::string>{"ADI", "CARINO", "SIRA"}));
    // SOYADI exists in KART, but this set did not read it, so it cannot be set through it.
    EXPECT_THROW(rs.setValue("SOYADI", std::string("x")), data::DbError);
}

} // namespace

namespace {

// A window with a ceiling: walking a long table keeps at most that many rows, in order, both ways.
TEST(RecordSetWindow, ACeilingKeepsTheWindowSmallWhileWalking) {
    test::TestDb tdb;
    for (int64_t i = 1; i <= 40; ++i) {
        tdb.db().insertRow("KAPITANIM",
                           {{"SIRA", i}, {"KAPIAD", std::string("Otopark ") + std::to_string(i)}});
    }
    tdb.db().commitRetaining();
    cards::QueuedPrompt prompt;
    cards::RecordSetDefinition d;
    d.table = "KAPITANIM";
    d.pageSize = 4;
    // Room for two pages of four. Once a third is fetched, rows at the opposite end have to leave
    // the window, and walking back must read them again.
    d.maxWindowRows = 8;
    cards::RecordSet set(tdb.db(), prompt, d);
    set.open();
    std::vector<int64_t> seen{std::get<int64_t>(set.key())};
    for (;;) {
        set.next();
        if (set.eof()) {
            break;
        }
        seen.push_back(std::get<int64_t>(set.key()));
        EXPECT_LE(set.rowsInWindow(), 8);
    }
    // next() at the end left the set on row 40, so this walk starts there and collects 40 down to
    // 1.
    std::vector<int64_t> back;
    for (;;) {
        back.push_back(std::get<int64_t>(set.key()));
        set.prior();
        if (set.bof()) {
            break;
        }
        EXPECT_LE(set.rowsInWindow(), 8);
    }
    ASSERT_EQ(seen.size(), 40u);
    for (int64_t i = 0; i < 40; ++i) {
        EXPECT_EQ(seen[static_cast<std::size_t>(i)], i + 1);
        EXPECT_EQ(back[static_cast<std::size_t>(i)], 40 - i);
    }
    // A grid scrolling away from the current row: the current row follows the window.
    set.first();
    // Five fetches of up to four rows after the first page add up to 24 rows, three times the
    // ceiling, so row 1 drops out at the front although it is current. The row now at index 0
    // becomes current in its place, and earlier rows can be fetched again.
    for (int i = 0; i < 5; ++i) {
        set.fetchMore();
    }
    EXPECT_LE(set.rowsInWindow(), 8);
    EXPECT_EQ(set.currentIndex(), 0);
    // Column 0 is the key here, so this compares the current key with the first window row and
    // shows that index and key moved together.
    EXPECT_EQ(std::get<int64_t>(set.key()), std::get<int64_t>(set.windowRow(0)[0]));
    EXPECT_TRUE(set.canFetchEarlier());
}

} // namespace
