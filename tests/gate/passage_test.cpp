/*
 * Feeds 40-character card reads to gate::PassageDecision, backed by a test database and a relay
 * that records commands, and checks the outcome, the commands sent and the resulting ISLEM row.
 * The tag leads through its link to a card, and the panel number to a panel row. A read that is no
 * repeat triggers the relay first and writes its row afterwards, so a relay failure leaves no row,
 * while a database failure comes after the barrier has opened. The fixture gives each test a new
 * database, relay and decision with a 30-second repeat window, so reads of one card must lie
 * further apart unless a repeat is intended.
 */
#include "gate/passage.h"
#include "support/recording_relay.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

using namespace parkora;
using data::Value;
using gate::ReadOutcome;

namespace {

using test::RecordingRelay;

// Builds one read of 40 characters: %CD, serial (4), panel (3), direction (1), ten zeros, tag (7),
// date (6) and time (6). Direction 1 is an entry and 2 an exit. The tag must be passed with
// exactly seven characters, blanks included, or everything behind it shifts.
std::string read(const std::string& tag, const std::string& ddmmyy, const std::string& hhmmss, char dir = '1',
                 const std::string& panel = "001", const std::string& serial = "1234") {
    return "%CD" + serial + panel + std::string(1, dir) + "0000000000" + tag + ddmmyy + hhmmss;
}

// A null or non-string value comes back as <?>, so a comparison fails with readable output instead
// of std::get throwing.
std::string str(const Value& v) {
    return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : "<?>";
}

class PassageTest : public ::testing::Test {
protected:
    test::TestDb tdb;
    data::Connection& db = tdb.db();
    RecordingRelay relay;
    // Built from db and relay, so it must stay below both: members are initialized in the order of
    // their declaration. The third argument is the repeat window in seconds.
    gate::PassageDecision decision{db, relay, 30};

    // Stores a card and links the tag to it. Entries in extra set further columns and can replace
    // a default one, as ADI does in the failure test.
    int64_t card(const std::string& tag, test::Columns extra = {}) {
        const int64_t id = test::addCard(db, "Ahmet", "Yılmaz", std::move(extra));
        test::addTagLink(db, tag, id);
        return id;
    }
    // Counts on the connection the decision itself uses, so a row written but not yet committed is
    // counted as well.
    int64_t rows() { return test::countRows(db, "ISLEM"); }
    std::map<std::string, Value> row(int64_t sira) { return test::committedPassage(tdb, sira); }
};

TEST_F(PassageTest, WorkedExampleLogsEveryColumnAndOpensTheBarrier) {
    const int64_t id = card("0012345", {{"PLAKANO", std::string("34 ABC 123")},
                                        {"TCKIMLIKNO", std::string("12345678901")},
                                        {"UYELIKTIPI", std::string("Ev Sahibi ; Kiracı")},
                                        {"GRUBU", std::string("Sakinler")},
                                        {"FIRMADI", std::string("Örnek A.Ş.")},
                                        {"DEPARTMAN", std::string("Güvenlik")},
                                        {"BLOKADI", std::string("B Blok")},
                                        {"DAIRENO", std::string("12")},
                                        {"TELEFONU", std::string("0212 555 00 00")},
                                        {"CEPTELEFONU", std::string("0532 555 0000")},
                                        {"KARTNO", std::string("K-9")},
                                        {"TURU", std::string("OGS")}});
    test::addPanel(db, 1, "10.0.0.5", 5600, "1234", "True", "False");

    // The date is day, month and two-digit year, so 150326 is stored as 15 March 2026; 081502 is
    // 08:15:02.
    const auto r = decision.handle(read("0012345", "150326", "081502"));
    ASSERT_EQ(r.outcome, ReadOutcome::Logged) << r.error;
    EXPECT_EQ(r.sira, 1);
    ASSERT_EQ(relay.sent.size(), 1u);
    EXPECT_EQ(relay.sent[0].host, "10.0.0.5");
    EXPECT_EQ(relay.sent[0].port, "5600");
    // After %DT come serial 1234, panel 001 and eight zeros. The 10 behind them follows the last
    // two arguments of addPanel: True gives 1, False gives 0.
    EXPECT_EQ(relay.sent[0].command, "%DT123400100000000"
                                     "10"
                                     "000000**CR\r\n");

    auto islem = row(1);
    // An entry fills GIRISSAATI and leaves CIKISSAATI null, while SAAT gets the time in either
    // direction. KARTID and CARINO both hold the card's id, and TIPI takes its text from
    // UYELIKTIPI.
    const std::map<std::string, Value> expected = {
        {"SIRA", int64_t{1}},
        {"KARTID", id},
        {"CARINO", id},
        {"DURUM", std::string("AKTİF")},
        {"ETIKETNO", std::string("0012345")},
        {"KARTNO", std::string("K-9")},
        {"TCKIMLIKNO", std::string("12345678901")},
        {"ADSOYAD", std::string("Ahmet Yılmaz")},
        {"PLAKANO", std::string("34 ABC 123")},
        {"TIPI", std::string("Ev Sahibi ; Kiracı")},
        {"GRUBU", std::string("Sakinler")},
        {"FIRMADI", std::string("Örnek A.Ş.")},
        {"DEPARTMAN", std::string("Güvenlik")},
        {"BLOKADI", std::string("B Blok")},
        {"DAIRENO", std::string("12")},
        {"TELEFONU", std::string("0212 555 00 00")},
        {"CEPTELEFONU", std::string("0532 555 0000")},
        {"ISLEMTIPI", std::string("Giriş")},
        {"TARIH", data::Date{2026, 3, 15}},
        {"GIRISSAATI", data::Time{8, 15, 2, 0}},
        {"CIKISSAATI", Value{}},
        {"ACIKLAMA", std::string("Giriş Onaylandı Teşekkürler")},
        {"SAAT", data::Time{8, 15, 2, 0}},
        {"PANELSERINO", std::string("1234")},
        {"PANELNO", std::string("1")},
        {"KAPIAD", std::string("Ana Otopark")},
        {"PANELADI", std::string("Panel 1")},
        {"TURU", std::string("OGS")},
        {"ACIKLAMA2", std::string("Panelden Tetikleme Yapılarak Geçiş İzni Verildi")},
        {"ETIKETTURU", Value{}},
        {"ISLEM", std::string("Üye Kayıt")},
        {"GECISTIPI", std::string("Online Etiketli Geçiş")},
        {"PANELIP", std::string("10.0.0.5")},
        {"ZADSOYAD", Value{}},
        {"ZNO", Value{}},
        {"DURUM2", std::string("Online Geçiş")},
        {"PARMAKNO", Value{}},
    };
    // Catches columns that the expected list lacks. It has to run before the loop, because
    // islem[column] inserts a key that is missing and would change the size.
    EXPECT_EQ(islem.size(), expected.size());
    for (const auto& [column, value] : expected) {
        EXPECT_EQ(islem[column], value) << column;
    }

    // The same tag 18 seconds later, inside the 30-second window: no trace.
    EXPECT_EQ(decision.handle(read("0012345", "150326", "081520")).outcome, ReadOutcome::Repeated);
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(relay.sent.size(), 1u);
}

TEST_F(PassageTest, ReadsThatFindNoCardLeaveNoTrace) {
    test::addPanel(db, 1, "10.0.0.5", 5600, "1234");
    // A link to card 0 counts as no link and gives UnknownTag, like a tag with no link at all.
    // UnknownCard is for a link whose non-zero id matches no card.
    test::addTagLink(db, "0000000", 0);  // a link to no card
    test::addTagLink(db, "0000099", 99); // a link to a card that does not exist
    // This card is there to be missed: shortened or blank-padded forms of its tag must not find
    // it.
    const int64_t id = card("0012345");
    (void)id;
    const struct {
        std::string tag;
        ReadOutcome outcome;
    } cases[] = {
        {"7654321", ReadOutcome::UnknownTag},
        {"0000000", ReadOutcome::UnknownTag},
        {"0000099", ReadOutcome::UnknownCard},
        {"012345 ", ReadOutcome::UnknownTag}, // compared as the exact seven characters
        {"12345  ", ReadOutcome::UnknownTag},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decision.handle(read(c.tag, "150326", "081502")).outcome, c.outcome) << c.tag;
    }
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(relay.sent.empty());
}

TEST_F(PassageTest, FirstLinkOfATagDecides) {
    // Both cards get the same tag. The link stored first wins, so KARTID holds the first id and
    // not the newest.
    const int64_t first = card("0012345");
    card("0012345");
    const auto r = decision.handle(read("0012345", "150326", "081502"));
    ASSERT_EQ(r.outcome, ReadOutcome::Logged);
    EXPECT_EQ(row(r.sira)["KARTID"], Value{first});
}

// A blocked read is still Logged: its row carries the refusal texts, and what is left out is the
// command. Blocking takes the word True in exactly this spelling; true, TRUE, an empty text and
// null let the card pass.
TEST_F(PassageTest, OnlyTheExactFlagWordBlocks) {
    test::addPanel(db, 1, "10.0.0.5", 5600, "1234");
    const struct {
        Value engelle;
        bool blocked;
    } cases[] = {{std::string("True"), true},  {std::string("False"), false}, {std::string(""), false},
                 {std::string("true"), false}, {std::string("TRUE"), false},  {Value{}, false}};
    int n = 0;
    for (const auto& c : cases) {
        // Six characters plus one digit make the seven a tag needs, which holds for up to ten
        // cases.
        const std::string tag = "100000" + std::to_string(n++);
        card(tag, {{"ENGELLE", c.engelle}});
        for (char dir : {'1', '2'}) {
            // Emptied before each read so that the count below concerns this read alone.
            relay.sent.clear();
            // A day apart so the repeat window never interferes.
            const std::string day = dir == '1' ? "150326" : "160326";
            const auto r = decision.handle(read(tag, day, "081502", dir));
            ASSERT_EQ(r.outcome, ReadOutcome::Logged) << r.error;
            auto islem = row(r.sira);
            const bool entry = dir == '1';
            EXPECT_EQ(relay.sent.size(), c.blocked ? 0u : 1u) << tag;
            EXPECT_EQ(str(islem["ACIKLAMA"]),
                      c.blocked ? (entry ? "Engelli Giriş Onaylanmadı" : "Engelli Çıkış Onaylanmadı")
                                : (entry ? "Giriş Onaylandı Teşekkürler" : "Çıkış Onaylandı Teşekkürler"));
            EXPECT_EQ(str(islem["ACIKLAMA2"]), c.blocked
                                                   ? "Engelli Panelden Tetikleme Yapılamadı Geçiş İzni Yok"
                                                   : "Panelden Tetikleme Yapılarak Geçiş İzni Verildi");
            EXPECT_EQ(str(islem["GECISTIPI"]), c.blocked ? "Online Engelli Geçiş" : "Online Etiketli Geçiş");
            EXPECT_EQ(str(islem["DURUM2"]), "Online Geçiş");
        }
    }
}

TEST_F(PassageTest, ExitRowsCarryTheExitTime) {
    card("0012345");
    const auto r = decision.handle(read("0012345", "150326", "171030", '2'));
    ASSERT_EQ(r.outcome, ReadOutcome::Logged);
    auto islem = row(r.sira);
    EXPECT_EQ(str(islem["ISLEMTIPI"]), "Çıkış");
    // The mirror image of an entry: 17:10:30 goes into CIKISSAATI and SAAT, and GIRISSAATI stays
    // null.
    const Value exitTime = data::Time{17, 10, 30, 0};
    EXPECT_EQ(islem["CIKISSAATI"], exitTime);
    EXPECT_EQ(islem["SAAT"], exitTime);
    EXPECT_TRUE(data::isNull(islem["GIRISSAATI"]));
}

TEST_F(PassageTest, StatusAndValidityDoNotStopAPassage) {
    test::addPanel(db, 1, "10.0.0.5", 5600, "1234");
    // DURUM is PASİF, and BITTAR in 2020 lies years before the read in 2026 with SINIRSIZ at
    // False. The passage is logged and the command sent all the same, with DURUM copied into the
    // row as it stands.
    const test::Columns pasif = {{"DURUM", std::string("PASİF")},
                                 {"BITTAR", data::Date{2020, 1, 1}},
                                 {"SINIRSIZ", std::string("False")}};
    card("0012345", pasif);
    const auto r = decision.handle(read("0012345", "150326", "081502"));
    ASSERT_EQ(r.outcome, ReadOutcome::Logged);
    EXPECT_EQ(str(row(r.sira)["DURUM"]), "PASİF");
    EXPECT_EQ(relay.sent.size(), 1u);
}

TEST_F(PassageTest, VisitorRowsNameTheVisitedMember) {
    const int64_t member = test::addCard(db, "Ayşe", "Kaya");
    // ZUYENO of the visitor's card becomes ZNO in the row, while ISLEM and ZADSOYAD keep their
    // names.
    const int64_t visitor = test::addCard(db, "Mehmet", "Demir",
                                          {{"ISLEM", std::string("Ziyaretçi Kayıt")},
                                           {"ZUYENO", member},
                                           {"ZADSOYAD", std::string("Ayşe Kaya")}});
    test::addTagLink(db, "0054321", visitor);
    const auto r = decision.handle(read("0054321", "150326", "081502"));
    ASSERT_EQ(r.outcome, ReadOutcome::Logged);
    auto islem = row(r.sira);
    EXPECT_EQ(str(islem["ISLEM"]), "Ziyaretçi Kayıt");
    EXPECT_EQ(islem["ZNO"], Value{member});
    EXPECT_EQ(str(islem["ZADSOYAD"]), "Ayşe Kaya");
}

// A read is a repeat when the same card has a logged row of the same date, at the same or an
// earlier time, no more than the window before it. With a row at 12:00:00 and a window of 30,
// 12:00:30 is dropped and 12:00:31 is logged. Direction and panel play no part. A dropped read
// does not extend the window: after 08:00:00 and a dropped 08:00:20, the read at 08:00:40 is
// measured from 08:00:00, which makes 40 seconds, and passes.
TEST_F(PassageTest, RepeatWindow) {
    // Each case: earlier reads of the same card, then the read under test, with the window.
    struct Read {
        std::string day, time;
        char dir;
        std::string panel;
    };
    // The edges of the rule: 23:59:50 and 00:00:05 on the next day are 15 seconds apart, yet both
    // are logged because the dates differ. A row stamped 00:00:00 is not counted, so 00:00:01
    // passes. A window of 0 still drops a second read within the same second.
    const struct {
        const char* name;
        int window;
        std::vector<Read> before;
        Read read;
        bool logged;
    } cases[] = {
        {"20 s after, window 30",
         30,
         {{"150326", "080000", '1', "001"}},
         {"150326", "080020", '1', "001"},
         false},
        {"exactly the window",
         30,
         {{"150326", "120000", '1', "001"}},
         {"150326", "120030", '1', "001"},
         false},
        {"one second past", 30, {{"150326", "120000", '1', "001"}}, {"150326", "120031", '1', "001"}, true},
        {"40 s after the last logged",
         30,
         {{"150326", "080000", '1', "001"}, {"150326", "080020", '1', "001"}},
         {"150326", "080040", '1', "001"},
         true},
        {"exit at another panel",
         30,
         {{"150326", "090000", '1', "001"}},
         {"150326", "090010", '2', "002"},
         false},
        {"midnight never blocks",
         30,
         {{"150326", "000000", '1', "001"}},
         {"150326", "000001", '1', "001"},
         true},
        {"window 0, same second",
         0,
         {{"150326", "100000", '1', "001"}},
         {"150326", "100000", '1', "001"},
         false},
        {"window 0, next second",
         0,
         {{"150326", "100000", '1', "001"}},
         {"150326", "100001", '1', "001"},
         true},
        {"next day", 30, {{"150326", "235950", '1', "001"}}, {"160326", "000005", '1', "001"}, true},
        {"close to midnight",
         30,
         {{"150326", "235950", '1', "001"}},
         {"150326", "235959", '1', "001"},
         false},
        {"a later row does not count",
         30,
         {{"150326", "100020", '1', "001"}},
         {"150326", "100000", '1', "001"},
         true},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The rows of earlier cases stay in the table. A new card and seven-digit tag for each
        // case keep them out of the check.
        const std::string uniqueTag = std::to_string(3000000 + n++);
        card(uniqueTag);
        decision.setRepeatWindow(c.window);
        for (const auto& b : c.before) {
            decision.handle(read(uniqueTag, b.day, b.time, b.dir, b.panel));
        }
        // Taken after the earlier reads, whether those were logged or dropped, so the difference
        // below comes from the read under test.
        const int64_t before = rows();
        const auto r = decision.handle(read(uniqueTag, c.read.day, c.read.time, c.read.dir, c.read.panel));
        EXPECT_EQ(r.outcome == ReadOutcome::Logged, c.logged) << c.name;
        EXPECT_EQ(rows(), before + (c.logged ? 1 : 0)) << c.name;
    }
}

// The serial in the command comes from the panel row and not from the read: the read says 1234,
// but panel 7 is addressed as AB12. The flags need the exact word True, so panel 9 with true and
// True gets 01.
TEST_F(PassageTest, PanelRowDecidesTheCommand) {
    card("0012345");
    test::addPanel(db, 7, "10.0.0.7", 5601, "AB12", "True", "True");
    test::addPanel(db, 8, "10.0.0.8", 5600, "0008", "False", "False");
    test::addPanel(db, 9, "10.0.0.9", 5600, "0009", "true", "True");
    test::addPanel(db, 10, "", 5600, "0010");
    // Two rows with one number: the last one returned is used.
    test::addPanel(db, 11, "10.0.0.1", 5600, "OLD1");
    test::addPanel(db, 11, "10.0.0.2", 5600, "NEW1");
    const struct {
        std::string panel;
        std::string command; // empty: none sent
        std::string panelName;
    } cases[] = {
        {"007",
         "%DTAB1200700000000"
         "11"
         "000000**CR\r\n",
         "Panel 7"},
        {"008",
         "%DT000800800000000"
         "00"
         "000000**CR\r\n",
         "Panel 8"},
        {"009",
         "%DT000900900000000"
         "01"
         "000000**CR\r\n",
         "Panel 9"},
        {"010", "", "Panel 10"}, // no address: logged, nothing sent
        {"011",
         "%DTNEW101100000000"
         "10"
         "000000**CR\r\n",
         "Panel 11"},
        {"042", "", ""}, // no such panel: logged with empty panel columns
    };
    // The same card is read in every case, one minute later each time (08:10:00, 08:11:00 and so
    // on), which is past the 30-second window. The minute needs two digits to keep the read at 40
    // characters.
    int minute = 10;
    for (const auto& c : cases) {
        relay.sent.clear();
        const auto r =
            decision.handle(read("0012345", "150326", "08" + std::to_string(minute++) + "00", '1', c.panel));
        ASSERT_EQ(r.outcome, ReadOutcome::Logged) << c.panel << r.error;
        if (c.command.empty()) {
            EXPECT_TRUE(relay.sent.empty()) << c.panel;
        } else {
            ASSERT_EQ(relay.sent.size(), 1u) << c.panel;
            EXPECT_EQ(relay.sent[0].command, c.command);
        }
        auto islem = row(r.sira);
        // PANELNO is stored without leading zeros, 007 as 7. Panel 042 has no row, but its number
        // from the read is still logged as 42.
        EXPECT_EQ(str(islem["PANELNO"]), std::to_string(std::stoi(c.panel)));
        EXPECT_EQ(str(islem["ACIKLAMA2"]), "Panelden Tetikleme Yapılarak Geçiş İzni Verildi");
        if (c.panelName.empty()) { // the panel columns stay empty
            for (const char* column : {"PANELADI", "KAPIAD", "PANELIP"}) {
                EXPECT_TRUE(data::isNull(islem[column])) << column;
            }
        } else {
            EXPECT_EQ(str(islem["PANELADI"]), c.panelName);
        }
    }
}

TEST_F(PassageTest, LongLotNameIsCutOnTheWayIntoTheLog) {
    card("0012345");
    const std::string lot = "Büyük Çarşı Otoparkı Güney Kapısı 1"; // 35 characters
    const int64_t p = test::addPanel(db, 1, "10.0.0.5", 5600, "1234");
    // KAPIADI of the panel row is the source of KAPIAD in the log. The row is picked by the SIRA
    // that addPanel returned.
    db.execute("UPDATE PBAGLANTI SET KAPIADI = :K WHERE SIRA = :S", {{"K", lot}, {"S", p}});
    db.commitRetaining();
    const auto r = decision.handle(read("0012345", "150326", "081502"));
    // Compared with cutToWidth rather than a plain substr, since letters such as ü and ş take two
    // bytes in UTF-8 and a cut by bytes could split one.
    EXPECT_EQ(str(row(r.sira)["KAPIAD"]), data::cutToWidth(lot, 30));
}

TEST_F(PassageTest, FailuresCommitNothingAndTheNextReadIsHandled) {
    test::addPanel(db, 1, "10.0.0.5", 5600, "1234");
    card("0012345");
    card("0054321", {{"ADI", std::string("BOZUK")}});
    // A database that refuses one row.
    db.executeImmediate("CREATE EXCEPTION RED 'red'");
    db.commit();
    // ADSOYAD begins with the card's ADI, so the trigger refuses the row of the BOZUK card and
    // lets the other card's row through.
    db.executeImmediate("CREATE TRIGGER RED_ISLEM FOR ISLEM BEFORE INSERT AS BEGIN "
                        "IF (NEW.ADSOYAD STARTING WITH 'BOZUK') THEN EXCEPTION RED; END");
    db.commit();

    // A send that fails this way is not recorded in sent, so the single command counted further
    // down belongs to the second read.
    relay.failWith = "no answer";
    auto r = decision.handle(read("0012345", "150326", "081502"));
    EXPECT_EQ(r.outcome, ReadOutcome::Failed);
    EXPECT_EQ(rows(), 0);

    relay.failWith.clear();
    r = decision.handle(read("0054321", "150326", "081502"));
    EXPECT_EQ(r.outcome, ReadOutcome::Failed);
    // The text red is the message of the exception raised in the database, so the error must pass
    // on the database's own words.
    EXPECT_NE(r.error.find("red"), std::string::npos) << r.error;
    EXPECT_EQ(relay.sent.size(), 1u); // the barrier had opened already
    // Commits anything the failed read might have left pending. The count of 0 after it shows that
    // there was nothing.
    db.commitRetaining();
    EXPECT_EQ(rows(), 0);

    // The panel failure left no row, so the same card passes at once.
    r = decision.handle(read("0012345", "150326", "081503"));
    EXPECT_EQ(r.outcome, ReadOutcome::Logged) << r.error;
    // The number is still 1, so neither failure used one up.
    EXPECT_EQ(r.sira, 1);
}

TEST_F(PassageTest, BadDatagramsAreDropped) {
    test::addPanel(db, 1, "10.0.0.5", 5600, "1234");
    card("0012345");
    const std::string good = read("0012345", "150326", "081502");
    // Among the broken reads, 39 characters are one too few, %cd has the wrong case, 0x1 is no
    // panel number, 31 February and hour 25 do not exist, 3 is no direction, and 8232 characters
    // are too many. The last entry is given its length of 7 because the zero byte inside would
    // otherwise end the string.
    const std::string cases[] = {
        "",
        "%CD",
        good.substr(0, 39),
        "%cd" + good.substr(3),
        read("0012345", "150326", "081502", '1', "0x1"),
        read("0012345", "310226", "081502"),
        read("0012345", "150326", "250000"),
        read("0012345", "150326", "081502", '3'),
        good + std::string(8192, 'x'),
        std::string("\xff\x00\x01%CD", 7),
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decision.handle(c).outcome, ReadOutcome::Ignored);
    }
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(relay.sent.empty());
}

TEST_F(PassageTest, DatabaseWithExtraColumnsStillWorks) {
    db.executeImmediate("ALTER TABLE ISLEM ADD EKALAN VARCHAR(10)");
    db.executeImmediate("ALTER TABLE KART ADD EKALAN2 INTEGER");
    db.commit();
    // From here on the test asks tdb.db() again and builds its own PassageDecision, because the
    // fixture's db and decision were bound before the reopen.
    tdb.reopen();
    test::addInstitution(tdb.db(), 45);
    const int64_t id = test::addCard(tdb.db(), "Ali", "Veli");
    test::addTagLink(tdb.db(), "0012345", id);
    // The window is read from the institution row, 45 here, in place of the fixture's fixed 30.
    gate::PassageDecision d(tdb.db(), relay, gate::readRepeatWindow(tdb.db()));
    EXPECT_EQ(d.repeatWindow(), 45);
    EXPECT_EQ(d.handle(read("0012345", "150326", "081502")).outcome, ReadOutcome::Logged);
}

TEST(RepeatWindowSetting, FirstInstitutionRowAndEmptyAsZero) {
    test::TestDb tdb;
    EXPECT_EQ(gate::readRepeatWindow(tdb.db()), 0);
    // The row with BLGLKODU 2 is inserted first, yet the one with BLGLKODU 1 decides. Its null
    // ZAMAN reads as 0 rather than falling back to the other row's 90, and the update then turns
    // the result into 15. Without any row the window is 0 too.
    tdb.db().insertRow("KOOPERATIF", {{"BLGLKODU", 2.0}, {"ZAMAN", int64_t{90}}});
    tdb.db().insertRow("KOOPERATIF", {{"BLGLKODU", 1.0}, {"ZAMAN", Value{}}});
    EXPECT_EQ(gate::readRepeatWindow(tdb.db()), 0);
    tdb.db().execute("UPDATE KOOPERATIF SET ZAMAN = 15 WHERE BLGLKODU = 1");
    EXPECT_EQ(gate::readRepeatWindow(tdb.db()), 15);
}

} // namespace

namespace {

// Between beginBatch and endBatch, rows are written but neither committed nor reported. endBatch
// commits them together and then the callback has received each number, in the order the reads
// were handled.
TEST_F(PassageTest, ABurstIsCommittedTogetherAndStillDropsRepeats) {
    card("0000001");
    card("0000002");
    std::vector<int64_t> reported;
    decision.setOnStored([&](int64_t sira) { reported.push_back(sira); });
    // Uncommitted rows are invisible to this second connection, so its counts show when a commit
    // happens: 0 during the burst, 2 after endBatch, 3 after the single read that follows.
    auto other = tdb.open();
    decision.beginBatch();
    EXPECT_EQ(decision.handle(read("0000001", "150326", "081500")).outcome, ReadOutcome::Logged);
    EXPECT_EQ(decision.handle(read("0000002", "150326", "081500")).outcome, ReadOutcome::Logged);
    // The burst's own rows count for the repeat window before they are committed.
    EXPECT_EQ(decision.handle(read("0000001", "150326", "081510")).outcome, ReadOutcome::Repeated);
    EXPECT_EQ(test::countRows(*other, "ISLEM"), 0);
    EXPECT_TRUE(reported.empty());
    decision.endBatch();
    EXPECT_EQ(test::countRows(*other, "ISLEM"), 2);
    EXPECT_EQ(reported, (std::vector<int64_t>{1, 2}));
    // Outside a burst every row is committed on its own again.
    EXPECT_EQ(decision.handle(read("0000002", "150326", "091500")).outcome, ReadOutcome::Logged);
    EXPECT_EQ(test::countRows(*other, "ISLEM"), 3);
    EXPECT_EQ(reported.size(), 3u);
}

} // namespace
