/*
 * Builds the benchmark database, checks it and supplies a temporary folder to work in. Every
 * stored value is computed from a card, panel or passage number, so filling again gives the same
 * rows, and a passage row can repeat its card's columns without a lookup. fillDatabase turns
 * synchronous writes off, opens its connection, inserts panels, cards with their tags and then
 * passages, closes the connection and turns the writes back on. That order matters because
 * setForcedWrites needs the file closed. hasTheCounts later compares row counts only, not
 * contents.
 */
#include "bench_db.h"

#include "data/schema.h"
#include "gate/passage.h"

#include <firebird/Interface.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace parkora::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using data::Value;

namespace {

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

data::ConnectionParams paramsFor(const std::string& path) {
    data::ConnectionParams p;
    p.database = path;
    return p;
}

// Pads with leading zeros to at least seven digits and does not cut longer numbers. The highest
// tag filled here, 40000, becomes "0040000".
std::string tagText(int64_t number) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%07lld", static_cast<long long>(number));
    return buf;
}

std::string serialOf(int64_t panel) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "P%03lld", static_cast<long long>(panel));
    return buf;
}

// Picks each column by a remainder of the card number, which must not be negative because it
// indexes the arrays. Card 1 gives names[1] and surnames[1], "K100001" and the plate "34 BB 101".
// Plates are not unique: the letter repeats every 26 cards and the digits every 900, so card 11701
// has the plate of card 1. kartNo and tcKimlik do differ for each card.
Holder holder(int64_t card) {
    static const char* const names[] = {"Ahmet",   "Ayşe",   "Mehmet", "Fatma",
                                        "Mustafa", "Zeynep", "Ali",    "Elif"};
    static const char* const surnames[] = {"Yılmaz", "Kaya", "Demir", "Şahin", "Çelik", "Yıldız", "Öztürk"};
    static const char* const groups[] = {"Sakin", "Kiracı", "Personel", "Misafir"};
    Holder h;
    h.adi = names[card % 8];
    h.soyadi = surnames[card % 7];
    h.kartNo = "K" + std::to_string(100000 + card);
    h.tcKimlik = std::to_string(10000000000LL + card * 7919);
    h.plaka =
        "34 " + std::string(1, static_cast<char>('A' + card % 26)) + "B " + std::to_string(100 + card % 900);
    h.grubu = groups[card % 4];
    h.firma = "Firma " + std::to_string(card % 40);
    h.departman = "Departman " + std::to_string(card % 12);
    h.blok = std::string(1, static_cast<char>('A' + card % 10)) + " Blok";
    h.daire = std::to_string(1 + card % 80);
    h.tel = "0212" + std::to_string(5000000 + card);
    h.cep = "0532" + std::to_string(1000000 + card);
    h.uyelik = card % 5 == 0 ? "Aylık" : "Yıllık";
    return h;
}

// " VALUES (?, ?, ...)" for `n` columns.
std::string valuesFor(int n) {
    // The leading space lets the result follow a column list directly. For n = 3 it gives " VALUES
    // (?, ?, ?)"; n has to match both the columns named and the values later handed to run.
    std::string v = " VALUES (";
    for (int i = 0; i < n; ++i) {
        v += i ? ", ?" : "?";
    }
    return v + ")";
}

// Binds values to the '?' of a statement in order and runs it.
void run(data::Statement& s, const std::vector<Value>& values) {
    // Positions count from 0. A reused statement gets every position bound again as long as each
    // call passes the full list, which is why columns without a value are passed as an empty Value
    // rather than left out.
    for (std::size_t i = 0; i < values.size(); ++i) {
        s.set(static_cast<int>(i), values[i]);
    }
    s.execute();
}

// The table name goes into the SQL as it stands, so callers pass fixed names. A result that is not
// an integer gives -1, which can equal none of the expected counts.
int64_t count(data::Connection& db, const char* table) {
    const Value v = db.queryValue(std::string("SELECT COUNT(*) FROM ") + table);
    const auto* n = std::get_if<int64_t>(&v);
    return n ? *n : -1;
}

bool hasTheCounts(const std::string& path) {
    try {
        data::Connection db(paramsFor(path));
        // The comparison stops at the first table that differs. A database error is printed and
        // counts as a mismatch, so the caller sees false in both cases.
        return count(db, "ISLEM") == kPassages && count(db, "KART") == kCards &&
               count(db, "KARTETIKET") == kCards * kTagsPerCard && count(db, "PBAGLANTI") == kPanels &&
               count(db, "KOOPERATIF") == 1;
    } catch (const data::DbError& e) {
        std::fprintf(stderr, "cannot check %s: %s\n", path.c_str(), e.what());
        return false;
    }
}

// Turns the server's synchronous page writes on or off for a database file nobody has open.
// The setting is kept in the file.
void setForcedWrites(const std::string& path, bool on) {
    Firebird::IMaster* master = Firebird::fb_get_master_interface();
    Firebird::ThrowStatusWrapper status(master->getStatus());
    Firebird::IXpbBuilder* dpb = nullptr;
    Firebird::IProvider* provider = master->getDispatcher();
    try {
        dpb = master->getUtilInterface()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
        dpb->insertInt(&status, isc_dpb_force_write, on ? 1 : 0);
        // Attaching with the force-write item in the parameter block is what changes the setting;
        // the attachment does no other work and is detached at once.
        Firebird::IAttachment* att = provider->attachDatabase(
            &status, path.c_str(), dpb->getBufferLength(&status), dpb->getBuffer(&status));
        att->detach(&status);
    } catch (const Firebird::FbException& e) {
        char text[1024];
        master->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
        // The builder is still null when getXpbBuilder itself threw. The error text is formatted
        // before the status is disposed, and the same three releases are repeated below for the
        // path without an error.
        if (dpb) {
            dpb->dispose();
        }
        provider->release();
        status.dispose();
        throw std::runtime_error(std::string("cannot set forced writes: ") + text);
    }
    dpb->dispose();
    provider->release();
    status.dispose();
}

// Reads the setting from the server's monitoring table through an open connection. A result that
// is not an integer reads as off.
bool forcedWrites(data::Connection& db) {
    const Value v = db.queryValue("SELECT MON$FORCED_WRITES FROM MON$DATABASE");
    const auto* n = std::get_if<int64_t>(&v);
    return n && *n != 0;
}

void fillDatabase(const std::string& path) {
    const auto started = Clock::now();
    data::createDatabase(path, "SYSDBA", "");
    // Filled without waiting for each page write; a site's database has them on, and so has
    // this one once filled.
    setForcedWrites(path, false);
    // Held in an optional so that the connection can be closed before the end of the function. The
    // inner blocks below end each statement before that happens.
    std::optional<data::Connection> conn(std::in_place, paramsFor(path));
    data::Connection& db = *conn;

    db.insertRow("KOOPERATIF", {{"BLGLKODU", 1.0},
                                {"UNVANI", std::string("Yeşil Vadi Sitesi")},
                                {"ZAMAN", int64_t{kRepeatWindow}},
                                {"DURUM", std::string("ONLİNE")}});

    {
        // The relay port is set to the running panel's before each run.
        data::Statement panel(db,
                              "INSERT INTO PBAGLANTI (SIRA, CIHAZNO, MAKINENO, CIHAZADI, KAPIADI, BAGTIP, "
                              "IPADRES, PORTNO, SERINO, ROLE1, ROLE2, DURUMU)" +
                                  valuesFor(12));
        // Two neighbouring panels share a door: panels 1 and 2 get door 1, panels 3 and 4 door 2.
        // The odd one is the entry and the even one the exit, and the passage rows below follow
        // the same rule.
        for (int64_t p = 1; p <= kPanels; ++p) {
            run(panel, {p, p, p, "Panel " + std::to_string(p), "Kapı " + std::to_string((p + 1) / 2),
                        std::string("Ethernet"), std::string("127.0.0.1"), std::string("1"), serialOf(p),
                        std::string("True"), std::string("False"), std::string(p % 2 ? "Giriş" : "Çıkış")});
        }
    }

    {
        data::Statement card(
            db, "INSERT INTO KART (SIRA, CARINO, DURUM, ETIKETNO, KARTNO, TCKIMLIKNO, ADI, SOYADI, "
                "PLAKANO, TIPI, GRUBU, FIRMADI, DEPARTMAN, BLOKADI, DAIRENO, TELEFONU, "
                "CEPTELEFONU, UYELIKTIPI, TURU, ISLEM, ENGELLE, ZUYENO, ZADSOYAD)" +
                    valuesFor(23));
        data::Statement tag(db,
                            "INSERT INTO KARTETIKET (SIRA, ESIRA, KARTID, ETIKETNO, ETIKETAD, IZIN, DURUM, "
                            "PLAKANO, TURU, ADSOYAD)" +
                                valuesFor(10));
        for (int64_t c = 1; c <= kCards; ++c) {
            const Holder h = holder(c);
            // The card row carries the first of its two tags: card 3 gets 3 * 2 - 1 = 5. The
            // values must stay in the order of the 23 columns named above.
            run(card, {c,
                       c,
                       std::string("AKTİF"),
                       tagText(c * kTagsPerCard - 1),
                       h.kartNo,
                       h.tcKimlik,
                       h.adi,
                       h.soyadi,
                       h.plaka,
                       std::string("Araç"),
                       h.grubu,
                       h.firma,
                       h.departman,
                       h.blok,
                       h.daire,
                       h.tel,
                       h.cep,
                       h.uyelik,
                       std::string("Üye"),
                       std::string("Üye Kayıt"),
                       std::string("False"),
                       Value{},
                       Value{}});
            for (int64_t t = 0; t < kTagsPerCard; ++t) {
                // Numbers the links without gaps across the cards: card 3 gets 5 for t = 0 and 6
                // for t = 1, and the last card ends at 40000.
                const int64_t number = (c - 1) * kTagsPerCard + t + 1;
                run(tag, {number, t + 1, c, number, tagText(number), std::string("Var"), std::string("Aktif"),
                          h.plaka, std::string("Kart"), h.adi + " " + h.soyadi});
            }
        }
    }
    db.commit();
    // Taken after the commit, so the first reported time covers creating the file as well as
    // writing the panels, cards and tags.
    const auto cardsDone = Clock::now();

    {
        data::Statement passage(
            db,
            "INSERT INTO ISLEM (SIRA, KARTID, CARINO, DURUM, ETIKETNO, KARTNO, TCKIMLIKNO, ADSOYAD, PLAKANO, "
            "TIPI, GRUBU, FIRMADI, DEPARTMAN, BLOKADI, DAIRENO, TELEFONU, CEPTELEFONU, ISLEMTIPI, TARIH, "
            "GIRISSAATI, CIKISSAATI, ACIKLAMA, SAAT, PANELSERINO, PANELNO, KAPIAD, PANELADI, TURU, "
            "ACIKLAMA2, ISLEM, GECISTIPI, PANELIP, DURUM2)" +
                valuesFor(33));
        const data::Date firstDay{2025, 1, 1};
        // The step 7919 shares no factor with 20,000, so any 20,000 passages in a row use each
        // card once and the full million gives each card 50. Passage 1 belongs to card 7920,
        // passage 2 to card 15839 and passage 3 to card 3758. A different kCards keeps this even
        // spread only if it shares no factor with 7919.
        for (int64_t s = 1; s <= kPassages; ++s) {
            // Numbers in time order over 2025, cards scattered across the rows.
            const int64_t card = (s * 7919) % kCards + 1;
            // Passage 1 falls on panel 2, an exit, and passage 2 on panel 3, an entry. With an
            // even number of panels, entries and exits alternate.
            const int64_t panel = s % kPanels + 1;
            const bool entry = panel % 2 == 1;
            // Multiplying before the integer division spreads the passages evenly, about 2,740 a
            // day. Passage 1 gets offset 0, and using s - 1 keeps the last passage at offset 364,
            // which is 31 December 2025.
            const data::Date day = firstDay.addDays(static_cast<int>((s - 1) * 365 / kPassages));
            // Times run from 06:00:00 to 21:59:59 in steps of 37 seconds and wrap around after
            // about 1,557 passages. Passage numbers therefore follow the date, but not the time
            // within a day.
            const data::Time time =
                data::Time::fromSecondsOfDay(static_cast<int>(6 * 3600 + (s * 37) % 57600));
            const Holder h = holder(card);
            // Odd passages use the card's first tag and even ones its second. The time always goes
            // into SAAT, and also into GIRISSAATI for an entry or CIKISSAATI for an exit, with the
            // other of those two left empty.
            run(passage, {s,
                          card,
                          card,
                          std::string("AKTİF"),
                          tagText(card * kTagsPerCard - (s % 2)),
                          h.kartNo,
                          h.tcKimlik,
                          h.adi + " " + h.soyadi,
                          h.plaka,
                          h.uyelik,
                          h.grubu,
                          h.firma,
                          h.departman,
                          h.blok,
                          h.daire,
                          h.tel,
                          h.cep,
                          std::string(entry ? gate::texts::kEntry : gate::texts::kExit),
                          day,
                          entry ? Value(time) : Value(),
                          entry ? Value() : Value(time),
                          std::string(entry ? gate::texts::kEntryApproved : gate::texts::kExitApproved),
                          time,
                          serialOf(panel),
                          std::to_string(panel),
                          "Kapı " + std::to_string((panel + 1) / 2),
                          "Panel " + std::to_string(panel),
                          std::string("Üye"),
                          std::string(gate::texts::kTriggered),
                          std::string("Üye Kayıt"),
                          std::string(gate::texts::kOnlineTagged),
                          std::string("127.0.0.1"),
                          std::string(gate::texts::kOnlineSource)});
            // Limits how many rows one transaction holds; a million passages make 20 commits. The
            // passage statement is used again afterwards, so it has to stay usable across a
            // commit.
            if (s % kCommitEvery == 0) {
                db.commit();
            }
        }
    }
    db.commit();
    // Nothing may use db from here on, since it refers to the connection being destroyed.
    conn.reset();
    setForcedWrites(path, true);
    const auto done = Clock::now();
    // The passage time and the rows per second also include closing the connection and restoring
    // the synchronous writes.
    std::printf("filled %s: %lld cards, %lld tag links, %lld panels in %.1f s; %lld passages in %.1f s "
                "(%.0f rows/s); total %.1f s\n",
                path.c_str(), static_cast<long long>(kCards), static_cast<long long>(kCards * kTagsPerCard),
                static_cast<long long>(kPanels), ms(cardsDone - started) / 1000,
                static_cast<long long>(kPassages), ms(done - cardsDone) / 1000,
                static_cast<double>(kPassages) / (ms(done - cardsDone) / 1000), ms(done - started) / 1000);
}

// The n-th read of a phase. Each phase has a day of its own in 2026 (after every stored
// passage), so each starts on an empty day and leaves the same number of passages on it; the
// cards come in turn, so no card passes twice within the repeat window; panels in turn.

TempFolder::TempFolder(const std::string& prefix) {
    std::random_device rd;
    for (;;) {
        path_ = fs::temp_directory_path() / (prefix + std::to_string(rd()));
        std::error_code ec;
        // create_directory returns false for a folder that already exists, so the loop draws
        // another number instead of adopting, and later deleting, a folder it did not make.
        if (fs::create_directory(path_, ec)) {
            return;
        }
    }
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error_code form reports a failed removal in ec, which is ignored, rather than throwing
    // from a destructor.
    fs::remove_all(path_, ec);
}

} // namespace parkora::bench
