/*
 * Tests opening a gate by hand, from the choice of panel and member to the relay command and the
 * ISLEM row. Picking a panel copies its values and may set the direction, picking a member loads
 * the card, and grant() acts on both. It reads the panel's row again for the command, sends that
 * first and stores the passage afterwards. The result is Logged, GateOpened, Reset or Nothing, or
 * a ManualPassageError that leaves the choices in place. A recording relay and a fixed clock stand
 * in for the hardware and the time, while the database is real.
 */
#include "gate/manual_passage.h"
#include "support/recording_relay.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>

using namespace parkora;
using data::Value;
using gate::Direction;
using gate::ManualOutcome;

namespace {

using test::RecordingRelay;

// Builds the exact text expected on the wire. command("AB12", "007", "01") gives
// "%DTAB120070000000001000000**CR" followed by a carriage return and a line feed; the CR before
// them is two plain letters. Relays are "10" for an entry and "01" for an exit.
std::string command(const std::string& serial, const std::string& number, const std::string& relays) {
    return "%DT" + serial + number + "00000000" + relays + "000000**CR\r\n";
}

// NULL or a value that is not text becomes "<?>", so a comparison fails with something readable
// instead of an exception from std::get.
std::string str(const Value& v) {
    return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : "<?>";
}

// Members are built in the order they are declared: store needs db, and area needs store, relay
// and clock, so area comes last. The 30 is the repeat window in seconds, which a test can change
// through setRepeatWindow().
class ManualPassageTest : public ::testing::Test {
protected:
    test::TestDb tdb;
    data::Connection& db = tdb.db();
    RecordingRelay relay;
    // Time stands still unless a test calls clock.set(). Two grants for one card without a new
    // time fall into the repeat window.
    data::FixedClock clock{data::Date{2026, 3, 15}, data::Time{14, 30, 5, 0}};
    gate::PassageStore store{db};
    gate::ManualPassage area{store, relay, clock, 30};

    int64_t rows() { return test::countRows(db, "ISLEM"); }
    std::map<std::string, Value> row(int64_t sira) { return test::committedPassage(tdb, sira); }
    // Reads the row anew on each pick, so changes made by setPanel() before it are included. A
    // failed ASSERT leaves only this helper, and the calling test goes on.
    void pickPanel(int64_t makineNo, const std::string& durumu = "Giriş") {
        const auto p = store.panel(makineNo);
        ASSERT_TRUE(p) << makineNo;
        area.pickPanel(*p, durumu);
    }
    // Changes the row behind the area's back, as another workstation could after the pick. The
    // column name cannot be bound, so it goes through checkedIdentifier(); the value and the
    // number are bound.
    void setPanel(int64_t makineNo, const std::string& column, const Value& value) {
        db.execute("UPDATE PBAGLANTI SET " + data::checkedIdentifier(column) + " = :V WHERE MAKINENO = :M",
                   {{"V", value}, {"M", makineNo}});
        db.commitRetaining();
    }
    // The area as a reset leaves it.
    void expectReset(const std::string& context) {
        EXPECT_FALSE(area.panelChosen()) << context;
        EXPECT_TRUE(area.panel().cihazAdi.empty() && area.panel().ipAdres.empty() &&
                    area.panel().makineNo == 0)
            << context;
        EXPECT_TRUE(area.memberName().empty()) << context;
        EXPECT_EQ(area.memberNumber(), 0) << context;
        EXPECT_EQ(area.direction(), Direction::Entry) << context;
    }
};

TEST_F(ManualPassageTest, MemberPassageLogsTheManualRowAndOpensTheChosenRelay) {
    const int64_t id = test::addCard(db, "Ayşe", "Kaya",
                                     {{"PLAKANO", std::string("34 ABC 123")},
                                      {"FIRMADI", std::string("Örnek A.Ş.")},
                                      {"BLOKADI", std::string("B Blok")},
                                      {"DAIRENO", std::string("12")},
                                      {"UYELIKTIPI", std::string("Kiracı")}});
    // The panel's relay settings play no part in a manual opening.
    const struct {
        // role1 and role2 are what the panel's row says about its two relays; relays holds the two
        // digits the command must carry. Each direction is also tried with roles that point the
        // other way.
        Direction direction;
        std::string role1, role2;
        std::string relays;
    } cases[] = {
        {Direction::Entry, "False", "True", "10"},
        {Direction::Entry, "False", "False", "10"},
        {Direction::Exit, "True", "False", "01"},
        {Direction::Exit, "True", "True", "01"},
    };
    int n = 0;
    for (const auto& c : cases) {
        ++n;
        const std::string ctx = "case " + std::to_string(n);
        test::addPanel(db, n, "10.0.0." + std::to_string(n), 5600 + n, "S00" + std::to_string(n), c.role1,
                       c.role2);
        // An hour apart: the repeat window never interferes.
        const data::Time at{8 + n, 15, 2, 0};
        clock.set(data::Date{2026, 3, 15}, at);
        relay.sent.clear();
        // The state text says exit in all four cases, also in the two entries: it must not
        // influence the direction.
        pickPanel(n, "Çıkış");
        // Has to follow the pick, because picking a panel with a "True" relay sets the direction
        // itself.
        area.setDirection(c.direction);
        ASSERT_TRUE(area.pickMember(id));
        EXPECT_EQ(area.memberName(), "Ayşe Kaya");
        area.setReason("Etiketi okunmadı");

        const auto r = area.grant();
        ASSERT_EQ(r.outcome, ManualOutcome::Logged) << ctx;
        EXPECT_TRUE(r.commandSent) << ctx;
        // An assertion, since sent[0] is read next.
        ASSERT_EQ(relay.sent.size(), 1u) << ctx;
        EXPECT_EQ(relay.sent[0].host, "10.0.0." + std::to_string(n));
        EXPECT_EQ(relay.sent[0].port, std::to_string(5600 + n));
        // The panel number is padded to three digits, so panel 1 is sent as "001".
        EXPECT_EQ(relay.sent[0].command,
                  command("S00" + std::to_string(n), "00" + std::to_string(n), c.relays))
            << ctx;

        const bool entry = c.direction == Direction::Entry;
        auto islem = row(r.sira);
        // SIRA equals the case number because each case adds one row to an empty table. An entry
        // fills GIRISSAATI and leaves CIKISSAATI NULL, an exit does the reverse; KARTID and CARINO
        // both hold the card's number.
        const std::map<std::string, Value> expected = {
            {"SIRA", int64_t{n}},
            {"KARTID", id},
            {"CARINO", id},
            {"DURUM", std::string("AKTİF")},
            {"ISLEM", std::string("Üye Kayıt")},
            {"ADSOYAD", std::string("Ayşe Kaya")},
            {"PLAKANO", std::string("34 ABC 123")},
            {"FIRMADI", std::string("Örnek A.Ş.")},
            {"BLOKADI", std::string("B Blok")},
            {"DAIRENO", std::string("12")},
            {"TIPI", std::string("Kiracı")},
            {"DURUM2", std::string("Manuel Geçiş")},
            {"ETIKETNO", std::string("Manuel")},
            {"TARIH", data::Date{2026, 3, 15}},
            {"SAAT", at},
            {"GIRISSAATI", entry ? Value(at) : Value()},
            {"CIKISSAATI", entry ? Value() : Value(at)},
            {"ISLEMTIPI", std::string(entry ? "Giriş" : "Çıkış")},
            {"ACIKLAMA", std::string(entry ? "Giriş Onaylandı Teşekkürler" : "Çıkış Onaylandı Teşekkürler")},
            {"ACIKLAMA2", std::string("Panelden Tetikleme Yapılarak Geçiş İzni Verildi")},
            {"GECISTIPI", std::string("Manuel Etiketsiz Geçiş")},
            {"PANELSERINO", std::string("S00" + std::to_string(n))},
            {"PANELNO", std::to_string(n)},
            {"PANELIP", std::string("10.0.0." + std::to_string(n))},
            {"PANELADI", std::string("Panel " + std::to_string(n))},
            {"KAPIAD", std::string("Ana Otopark")},
            {"ETIKETTURU", Value{}},
        };
        for (const auto& [column, value] : expected) {
            EXPECT_EQ(islem[column], value) << ctx << " " << column;
        }
        // The area is empty again; the reason stays as typed and is stored nowhere.
        expectReset(ctx);
        EXPECT_EQ(area.reason(), "Etiketi okunmadı");
    }
    // Searches for the stem without its last letter, which is enough to find "okunmadı" in one of
    // these texts.
    data::Statement q(db, "SELECT COUNT(*) FROM ISLEM WHERE ACIKLAMA2 LIKE '%okunmad%' OR "
                          "ACIKLAMA LIKE '%okunmad%' OR GECISTIPI LIKE '%okunmad%'");
    q.execute();
    ASSERT_TRUE(q.fetch());
    EXPECT_EQ(q.value(0), Value{int64_t{0}});
}

TEST_F(ManualPassageTest, PickingAPanelSetsTheDirectionFromItsRelays) {
    const struct {
        // The first relay stands for entry and the second for exit. Where a pick must change the
        // direction, "before" is the opposite of "after"; where neither relay is set, both
        // directions are tried, to show that the earlier one stays.
        std::string role1, role2;
        Direction before, after;
    } cases[] = {
        {"True", "False", Direction::Exit, Direction::Entry},
        {"False", "True", Direction::Entry, Direction::Exit},
        {"True", "True", Direction::Entry, Direction::Exit}, // the exit wins
        {"False", "False", Direction::Exit, Direction::Exit},
        {"False", "False", Direction::Entry, Direction::Entry},
        {"true", "TRUE", Direction::Exit, Direction::Exit}, // only the exact word counts
        {"", "", Direction::Exit, Direction::Exit},
    };
    int n = 0;
    for (const auto& c : cases) {
        ++n;
        test::addPanel(db, n, "10.0.0.1", 5600, "0001", c.role1, c.role2);
        area.setDirection(c.before);
        pickPanel(n);
        EXPECT_EQ(area.direction(), c.after) << c.role1 << "/" << c.role2;
    }
    // The operator can still change it before granting.
    const int64_t id = test::addCard(db, "Ali", "Veli");
    // Panel 3 has both relays set, so the pick chooses Exit. The command below carries "10" only
    // because of the change to Entry.
    pickPanel(3);
    area.setDirection(Direction::Entry);
    area.pickMember(id);
    ASSERT_EQ(area.grant().outcome, ManualOutcome::Logged);
    ASSERT_EQ(relay.sent.size(), 1u);
    EXPECT_EQ(relay.sent[0].command, command("0001", "003", "10"));
}

TEST_F(ManualPassageTest, PickTakesEveryPanelValueAndForgetsTheEarlierPanel) {
    test::addPanel(db, 1, "10.0.0.1", 5600, "AAAA");
    // The second panel has neither address nor serial number, so a value left over from the first
    // would show up in the empty fields.
    test::addPanel(db, 2, "", 5600, "", "True", "False", {{"ACIKLAMA", std::string("Bağlandı")}});
    setPanel(2, "KAPIADI", std::string("Arka Otopark"));
    pickPanel(1, "Giriş");
    pickPanel(2, "Çıkış");
    // durumu is the text passed with the pick. The row's ACIKLAMA, "Bağlandı", does not replace
    // it.
    const auto& p = area.panel();
    EXPECT_EQ(p.kapiAdi, "Arka Otopark");
    EXPECT_EQ(p.makineNo, 2);
    EXPECT_EQ(p.cihazAdi, "Panel 2");
    EXPECT_EQ(p.durumu, "Çıkış");
    EXPECT_EQ(p.seriNo, "");  // not AAAA of the earlier pick
    EXPECT_EQ(p.ipAdres, ""); // not 10.0.0.1
}

TEST_F(ManualPassageTest, APanelWithoutLotNameCannotBeOpened) {
    const int64_t id = test::addCard(db, "Ali", "Veli");
    test::addPanel(db, 1, "10.0.0.1", 5600, "0001");
    // A NULL lot name and an empty one count the same.
    for (const Value& lot : {Value{}, Value{std::string()}}) {
        setPanel(1, "KAPIADI", lot);
        pickPanel(1);
        // Such a pick does not count as chosen, so there is nothing for grant() to open.
        EXPECT_FALSE(area.panelChosen());
        EXPECT_EQ(area.grant().outcome, ManualOutcome::Nothing); // without a member
        area.pickMember(id);
        EXPECT_EQ(area.grant().outcome, ManualOutcome::Nothing); // with one
        // Here Nothing differs from Reset: the member stays chosen.
        EXPECT_EQ(area.memberNumber(), id);                      // nothing was reset either
    }
    // Counts tries, not just commands that went out, so a failed attempt would be noticed too.
    EXPECT_EQ(relay.attempts, 0);
    EXPECT_EQ(rows(), 0);
}

TEST_F(ManualPassageTest, RepeatWindowResetsTheAreaSilently) {
    // A passage of the same card logged earlier that day by a tag read, then the manual grant.
    const struct {
        const char* name;
        // Window in seconds, "earlier" is the time of the tag read, "now" that of the manual
        // grant, and logged tells whether the grant must go through. The limit belongs to the
        // window: 30 seconds later is still a repeat, 31 is not. With a window of 0 the same
        // second is still refused. A passage from the day before never blocks, even 5 seconds past
        // the same time of day, and neither does one that lies 20 seconds ahead.
        int window;
        std::string earlierDay; // ddmmyy
        data::Time earlier;
        data::Time now;
        bool logged;
    } cases[] = {
        {"10 s after a tag read, window 30", 30, "150326", {12, 0, 0, 0}, {12, 0, 10, 0}, false},
        {"exactly the window", 30, "150326", {12, 0, 0, 0}, {12, 0, 30, 0}, false},
        {"one second past", 30, "150326", {12, 0, 0, 0}, {12, 0, 31, 0}, true},
        {"the day before", 30, "140326", {12, 0, 0, 0}, {12, 0, 5, 0}, true},
        {"same second, window 0", 0, "150326", {12, 0, 0, 0}, {12, 0, 0, 0}, false},
        {"a later passage does not count", 30, "150326", {12, 0, 20, 0}, {12, 0, 0, 0}, true},
    };
    // Tag reads go through this class and manual grants through area. Both write to ISLEM, so the
    // window has to see passages of either kind.
    gate::PassageDecision decision(db, relay, 30);
    test::addPanel(db, 1, "10.0.0.1", 5600, "1234");
    int n = 0;
    for (const auto& c : cases) {
        // A new tag and a new card for each case, so passages from earlier cases cannot trigger
        // the window.
        const std::string tag = std::to_string(4000000 + n++);
        const int64_t id = test::addCard(db, "Ali", "Veli " + std::to_string(n));
        test::addTagLink(db, tag, id);
        // Six digits and the closing zero: 12:00:00 becomes "120000".
        char hhmmss[7];
        std::snprintf(hhmmss, sizeof hhmmss, "%02d%02d%02d", c.earlier.hour, c.earlier.minute,
                      c.earlier.second);
        // PassageDecision is given no clock, so the passage time travels in the text itself. For
        // the first case it ends in 4000000, 150326 and 120000: tag, day and time. The 1234 near
        // the start is the serial number of the panel added above.
        ASSERT_EQ(
            decision.handle("%CD12340011" + std::string("0000000000") + tag + c.earlierDay + hhmmss).outcome,
            gate::ReadOutcome::Logged)
            << c.name;

        // Drops whatever the tag read may have sent, so only the grant's command is counted below.
        relay.sent.clear();
        clock.set(data::Date{2026, 3, 15}, c.now);
        area.setRepeatWindow(c.window);
        pickPanel(1);
        area.setDirection(Direction::Exit);
        area.pickMember(id);
        area.setReason("Ziyaret");
        // Taken after the tag read, whose row is therefore part of the starting count.
        const int64_t before = rows();
        const auto r = area.grant();
        EXPECT_EQ(r.outcome, c.logged ? ManualOutcome::Logged : ManualOutcome::Reset) << c.name;
        EXPECT_EQ(rows(), before + (c.logged ? 1 : 0)) << c.name;
        EXPECT_EQ(relay.sent.size(), c.logged ? 1u : 0u) << c.name;
        // Expected in all cases: a logged passage and a refused repeat both leave the area empty.
        // Only the row and the command tell them apart.
        expectReset(c.name);
        EXPECT_EQ(area.reason(), "Ziyaret") << c.name;
    }
}

// No member is picked in this test; that is what makes grant() open the gate without a log entry.
TEST_F(ManualPassageTest, GateOnlyOpeningLogsNothingAndCanBeRepeatedAtOnce) {
    test::addPanel(db, 7, "10.0.0.7", 5601, "AB12", "True", "False");
    pickPanel(7);
    // The panel's relays chose Entry, so "01" in the command proves that the operator's change is
    // used.
    area.setDirection(Direction::Exit);
    area.setReason("Servis aracı");
    // The clock does not move between the two presses. The repeat window looks at a card's
    // passages, and without a member there is none to find.
    for (int press = 1; press <= 2; ++press) {
        const auto r = area.grant();
        EXPECT_EQ(r.outcome, ManualOutcome::GateOpened);
        ASSERT_EQ(relay.sent.size(), static_cast<std::size_t>(press));
        EXPECT_EQ(relay.sent.back().command, command("AB12", "007", "01"));
        EXPECT_EQ(relay.sent.back().host, "10.0.0.7");
        // In contrast to a member passage, the choices survive, so the next press works without a
        // new pick.
        EXPECT_TRUE(area.panelChosen());
        EXPECT_EQ(area.direction(), Direction::Exit);
        EXPECT_EQ(area.panel().cihazAdi, "Panel 7");
    }
    EXPECT_EQ(rows(), 0);
}

TEST_F(ManualPassageTest, GateOnlyOpeningNeedsAPanelRowWithAnAddress) {
    test::addPanel(db, 1, "10.0.0.1", 5600, "0001");
    test::addPanel(db, 2, "10.0.0.2", 5600, "0002");
    test::addPanel(db, 3, "10.0.0.3", 5600, "0003");
    const struct {
        const char* name;
        int64_t panel;
        // Runs between the pick and the grant, to change the row while the area still holds the
        // old values.
        std::function<void()> meanwhile;
    } cases[] = {
        {"no panel chosen", 0, [] {}},
        {"panel row deleted meanwhile", 2,
         [&] {
             db.execute("DELETE FROM PBAGLANTI WHERE MAKINENO = 2");
             db.commitRetaining();
         }},
        {"address emptied meanwhile", 3, [&] { setPanel(3, "IPADRES", std::string()); }},
    };
    for (const auto& c : cases) {
        // Nothing leaves the panel chosen, so the case before has to be cleared by hand.
        area.reset();
        if (c.panel > 0) {
            pickPanel(c.panel);
        }
        c.meanwhile();
        // The picked copy still has an address in the last two cases. The row as it is now
        // decides, so that copy is not used to open the gate.
        EXPECT_EQ(area.grant().outcome, ManualOutcome::Nothing) << c.name;
        EXPECT_EQ(area.panelChosen(), c.panel > 0) << c.name;
    }
    EXPECT_EQ(relay.attempts, 0);
    EXPECT_EQ(rows(), 0);
}

TEST_F(ManualPassageTest, AfterAMemberPassageTheButtonDoesNothing) {
    const int64_t id = test::addCard(db, "Ali", "Veli");
    test::addPanel(db, 1, "10.0.0.1", 5600, "0001");
    int64_t stored = 0;
    // Called with the SIRA of the new row, which must be the number grant() returns.
    area.setOnStored([&](int64_t sira) { stored = sira; });
    pickPanel(1);
    area.pickMember(id);
    const auto r = area.grant();
    ASSERT_EQ(r.outcome, ManualOutcome::Logged);
    EXPECT_EQ(stored, r.sira);
    // Hours past the 30-second window, so the empty area must be what stops the second grant, not
    // the repeat check.
    clock.set(data::Date{2026, 3, 15}, data::Time{18, 0, 0, 0});
    EXPECT_EQ(area.grant().outcome, ManualOutcome::Nothing);
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(relay.sent.size(), 1u);
}

TEST_F(ManualPassageTest, ThePickedPanelIsLoggedAndTheCurrentRowGetsTheCommand) {
    const int64_t id = test::addCard(db, "Ali", "Veli");
    test::addPanel(db, 1, "10.0.0.1", 5600, "OLD1");
    test::addPanel(db, 2, "10.0.0.2", 5600, "0002");

    // Deleted after the pick: logged with what was picked, no command.
    pickPanel(1);
    area.pickMember(id);
    // From here on, the copy in the area is the only source for the panel's values.
    db.execute("DELETE FROM PBAGLANTI WHERE MAKINENO = 1");
    db.commitRetaining();
    auto r = area.grant();
    ASSERT_EQ(r.outcome, ManualOutcome::Logged);
    // Logged alone does not mean that a command went out; commandSent has to be checked for that.
    EXPECT_FALSE(r.commandSent);
    EXPECT_EQ(relay.attempts, 0);
    auto islem = row(r.sira);
    EXPECT_EQ(str(islem["PANELADI"]), "Panel 1");
    EXPECT_EQ(str(islem["PANELIP"]), "10.0.0.1");
    EXPECT_EQ(str(islem["PANELSERINO"]), "OLD1");
    EXPECT_EQ(str(islem["KAPIAD"]), "Ana Otopark");
    EXPECT_EQ(str(islem["PANELNO"]), "1");
    EXPECT_EQ(str(islem["ACIKLAMA2"]), "Panelden Tetikleme Yapılarak Geçiş İzni Verildi");

    // Moved after the pick: the command follows the row as it is now, the log keeps the pick.
    clock.set(data::Date{2026, 3, 15}, data::Time{15, 0, 0, 0});
    // The clock has moved to 15:00 because the same card passed at 14:30:05 and would otherwise
    // count as a repeat.
    pickPanel(2);
    area.pickMember(id);
    setPanel(2, "IPADRES", std::string("10.0.9.9"));
    setPanel(2, "SERINO", std::string("NEW2"));
    r = area.grant();
    ASSERT_EQ(r.outcome, ManualOutcome::Logged);
    // Exactly one, since the grant on the deleted panel sent nothing.
    ASSERT_EQ(relay.sent.size(), 1u);
    EXPECT_EQ(relay.sent[0].host, "10.0.9.9");
    EXPECT_EQ(relay.sent[0].command, command("NEW2", "002", "10"));
    islem = row(r.sira);
    EXPECT_EQ(str(islem["PANELIP"]), "10.0.0.2");
    EXPECT_EQ(str(islem["PANELSERINO"]), "0002");
}

TEST_F(ManualPassageTest, ABlockedMemberIsLoggedWithTheRefusalAndGetsNoCommand) {
    // A card whose ENGELLE is "True" is blocked. Its attempts are still recorded, with texts of
    // their own.
    const int64_t id = test::addCard(db, "Ali", "Veli", {{"ENGELLE", std::string("True")}});
    test::addPanel(db, 1, "10.0.0.1", 5600, "0001");
    const struct {
        Direction direction;
        std::string verdict;
    } cases[] = {{Direction::Entry, "Engelli Giriş Onaylanmadı"},
                 {Direction::Exit, "Engelli Çıkış Onaylanmadı"}};
    // Goes up by an hour per case; otherwise the second attempt would be a repeat and leave no
    // row.
    int hour = 9;
    for (const auto& c : cases) {
        clock.set(data::Date{2026, 3, 15}, data::Time{hour++, 0, 0, 0});
        pickPanel(1);
        area.setDirection(c.direction);
        area.pickMember(id);
        const auto r = area.grant();
        ASSERT_EQ(r.outcome, ManualOutcome::Logged);
        EXPECT_FALSE(r.commandSent);
        auto islem = row(r.sira);
        EXPECT_EQ(str(islem["ACIKLAMA"]), c.verdict);
        EXPECT_EQ(str(islem["ACIKLAMA2"]), "Engelli Panelden Tetikleme Yapılamadı Geçiş İzni Yok");
        EXPECT_EQ(str(islem["GECISTIPI"]), "Manuel Engelli Geçiş");
        EXPECT_EQ(str(islem["DURUM2"]), "Manuel Geçiş");
    }
    // The relay is not even tried, in either direction.
    EXPECT_EQ(relay.attempts, 0);
}

TEST_F(ManualPassageTest, AMemberWithoutACardResetsTheArea) {
    const int64_t id = test::addCard(db, "Ali", "Veli");
    test::addPanel(db, 1, "10.0.0.1", 5600, "0001");

    // Searches that found nothing leave the member empty.
    for (int64_t sira : {int64_t{0}, int64_t{-1}, id + 100}) {
        // Set first so that clearing is visible: a failed search must also remove a name that was
        // there before.
        area.setMemberName("önceki");
        EXPECT_FALSE(area.pickMember(sira)) << sira;
        EXPECT_TRUE(area.memberName().empty()) << sira;
        EXPECT_EQ(area.memberNumber(), 0) << sira;
    }

    const struct {
        const char* name;
        std::function<void()> choose;
    } cases[] = {
        {"a name typed without a pick", [&] { area.setMemberName("Ali Veli"); }},
        {"the card deleted after the pick",
         [&] {
             // A failed ASSERT inside a lambda ends only the lambda. The card is deleted after the
             // pick, so grant() has to look it up again to notice.
             ASSERT_TRUE(area.pickMember(id));
             db.execute("DELETE FROM KART WHERE SIRA = :S", {{"S", id}});
             db.commitRetaining();
         }},
    };
    for (const auto& c : cases) {
        pickPanel(1);
        area.setDirection(Direction::Exit);
        c.choose();
        EXPECT_EQ(area.grant().outcome, ManualOutcome::Reset) << c.name;
        expectReset(c.name);
    }
    EXPECT_EQ(relay.attempts, 0);
    EXPECT_EQ(rows(), 0);
}

TEST_F(ManualPassageTest, APanelThatCannotBeReachedStopsAndKeepsTheChoices) {
    const int64_t id = test::addCard(db, "Ali", "Veli");
    test::addPanel(db, 1, "10.0.0.1", 5600, "0001");
    const struct {
        const char* name;
        // failure is the text the relay reports, and connected tells whether it had reached the
        // panel by then, as in the failed write. A wrong port or address has no such text because
        // it is refused before the relay is called, hence attempted = false.
        std::string port, ip, failure;
        bool connected;
        std::string reason; // expected in the message
        bool attempted;
    } cases[] = {
        {"no answer", "5600", "10.0.0.1", "no answer within 2000 ms from 10.0.0.1:5600", false,
         "panel zamanında yanıt vermedi", true},
        {"refused", "5600", "10.0.0.1", "cannot connect (Connection refused) to 10.0.0.1:5600", false,
         "panel bağlantıyı reddetti", true},
        {"write failed", "5600", "10.0.0.1", "write timed out after 2000 ms to 10.0.0.1:5600", true,
         "komut panele yazılamadı", true},
        {"bad port", "56x0", "10.0.0.1", "", false, "panelin port numarası geçersiz (\"56x0\")", false},
        {"bad address", "5600", "kapi.local", "", false, "panelin IP adresi geçersiz (\"kapi.local\")",
         false},
    };
    for (const auto& c : cases) {
        // Each failure is run with and without a member, as the message opens differently: a
        // passage not granted, or a gate not opened.
        for (const bool withMember : {true, false}) {
            const std::string ctx = std::string(c.name) + (withMember ? ", member" : ", gate only");
            setPanel(1, "PORTNO", c.port);
            setPanel(1, "IPADRES", c.ip);
            relay.failWith = c.failure;
            relay.failConnected = c.connected;
            // Counted anew for each run, so at most one try is allowed per grant.
            relay.attempts = 0;
            pickPanel(1);
            area.setDirection(Direction::Exit);
            if (withMember) {
                area.pickMember(id);
            }
            try {
                area.grant();
                // Adds a failure without leaving the test, so the remaining cases still run.
                ADD_FAILURE() << ctx << ": no error";
            } catch (const gate::ManualPassageError& e) {
                const std::string text = e.what();
                // Whatever the cause, the message names the panel the operator picked.
                EXPECT_NE(text.find("\"Panel 1\" paneline ulaşılamadı"), std::string::npos) << ctx << text;
                EXPECT_NE(text.find(c.reason), std::string::npos) << ctx << text;
                EXPECT_NE(text.find(withMember ? "Manuel geçiş verilemedi" : "Kapı açılamadı"),
                          std::string::npos)
                    << ctx << text;
                // The relay's own text has to be passed on. The two cases without one would match
                // trivially, so they are skipped.
                if (!c.failure.empty()) {
                    EXPECT_NE(text.find(c.failure), std::string::npos) << ctx << text;
                }
            }
            EXPECT_EQ(relay.attempts, c.attempted ? 1 : 0) << ctx;
            // The command goes out before the row is written, so a failed command leaves no
            // passage behind.
            EXPECT_EQ(rows(), 0) << ctx;
            EXPECT_TRUE(area.panelChosen()) << ctx;
            EXPECT_EQ(area.direction(), Direction::Exit) << ctx;
            EXPECT_EQ(area.memberNumber(), withMember ? id : 0) << ctx;
            // An error keeps the choices, so they are cleared here to keep them out of the next
            // run.
            area.reset();
        }
    }

    // Once the panel answers, the same choices pass; the failure left no row to block them.
    setPanel(1, "IPADRES", std::string("10.0.0.1"));
    setPanel(1, "PORTNO", std::string("5600"));
    // With no failure text set, the relay accepts commands again.
    relay.failWith.clear();
    pickPanel(1);
    area.pickMember(id);
    // The clock has not moved in this test, so a row left by one of the failures would have made
    // this a repeat.
    EXPECT_EQ(area.grant().outcome, ManualOutcome::Logged);
}

TEST_F(ManualPassageTest, ADatabaseFailureStopsAndKeepsTheChoices) {
    // The first name is what the trigger below looks for; other members could still be stored.
    const int64_t id = test::addCard(db, "BOZUK", "Kayıt");
    test::addPanel(db, 1, "10.0.0.1", 5600, "0001");
    db.executeImmediate("CREATE EXCEPTION RED 'red'");
    // The exception has to be committed before a trigger can refer to it.
    db.commit();
    // Refuses the insert inside the server, which gives a real database error after the relay has
    // already been used.
    db.executeImmediate("CREATE TRIGGER RED_ISLEM FOR ISLEM BEFORE INSERT AS BEGIN "
                        "IF (NEW.ADSOYAD STARTING WITH 'BOZUK') THEN EXCEPTION RED; END");
    db.commit();

    pickPanel(1);
    area.pickMember(id);
    try {
        area.grant();
        ADD_FAILURE() << "no error";
    } catch (const gate::ManualPassageError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("veritabanı hatası"), std::string::npos) << text;
        EXPECT_NE(text.find("\"Panel 1\""), std::string::npos) << text;
        EXPECT_NE(text.find("red"), std::string::npos) << text; // the server's own text
        // The operator must learn that the gate is open although the passage was not stored.
        EXPECT_NE(text.find("Kapı açıldı"), std::string::npos) << text;
    }
    EXPECT_EQ(relay.sent.size(), 1u); // the barrier had opened already
    // Committed first, so that a row left pending by the failed insert would be kept and counted.
    db.commitRetaining();
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(area.panelChosen());
    // Panel and member both stay, so the operator can try again without picking them anew.
    EXPECT_EQ(area.memberNumber(), id);
    EXPECT_EQ(area.memberName(), "BOZUK Kayıt");
}

} // namespace
