// Passage handling against a database of a busy site's size: a tag read sent over UDP to the
// listener, decided, the barrier opened over TCP and the row committed, next to the same
// database work issued bare. Prints its figures; asserts nothing.
//
//   gate_bench [--db PATH] [--reads N] [--saturation N] [--inflight K]
//
// --db keeps the filled database at PATH between runs (each run works on a copy of it, so the
// kept file stays at its counts); without it the database lives in a temporary folder.

#include "data/database.h"
#include "data/schema.h"
#include "gate/listener.h"
#include "gate/passage.h"
#include "gate/protocol.h"
#include "gate/relay_sender.h"
#include "panel_sim.h"

#include <firebird/Interface.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace parkora;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using data::Value;

namespace {

constexpr int64_t kPassages = 1'000'000;
constexpr int64_t kCards = 20'000;
constexpr int64_t kTagsPerCard = 2;
constexpr int64_t kPanels = 50;
constexpr int kRepeatWindow = 30;
constexpr int64_t kCommitEvery = 50'000;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figures {
    std::size_t count = 0;
    double median = 0, p99 = 0, min = 0, max = 0, mean = 0;
};

// Nearest-rank percentiles of a list of milliseconds.
Figures figures(std::vector<double> v) {
    Figures f;
    f.count = v.size();
    if (v.empty()) {
        return f;
    }
    std::sort(v.begin(), v.end());
    auto rank = [&](double q) {
        const auto r = static_cast<std::size_t>(std::ceil(q * static_cast<double>(v.size())));
        return v[std::clamp<std::size_t>(r, 1, v.size()) - 1];
    };
    f.median = rank(0.5);
    f.p99 = rank(0.99);
    f.min = v.front();
    f.max = v.back();
    double sum = 0;
    for (double x : v) {
        sum += x;
    }
    f.mean = sum / static_cast<double>(v.size());
    return f;
}

void printFigures(const char* what, const Figures& f) {
    std::printf("  %-34s n=%-6zu median %8.3f ms  p99 %8.3f ms  mean %8.3f  min %8.3f  max %8.3f\n", what, f.count,
                f.median, f.p99, f.mean, f.min, f.max);
}

data::ConnectionParams paramsFor(const std::string& path) {
    data::ConnectionParams p;
    p.database = path;
    return p;
}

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

// Holder columns of a card, made up from its number so the passage rows can repeat them.
struct Holder {
    int64_t sira;
    std::string adi, soyadi, kartNo, tcKimlik, plaka, grubu, firma, departman, blok, daire, tel, cep, uyelik;
};

Holder holder(int64_t card) {
    static const char* const names[] = {"Ahmet", "Ayşe", "Mehmet", "Fatma", "Mustafa", "Zeynep", "Ali", "Elif"};
    static const char* const surnames[] = {"Yılmaz", "Kaya", "Demir", "Şahin", "Çelik", "Yıldız", "Öztürk"};
    static const char* const groups[] = {"Sakin", "Kiracı", "Personel", "Misafir"};
    Holder h;
    h.sira = card;
    h.adi = names[card % 8];
    h.soyadi = surnames[card % 7];
    h.kartNo = "K" + std::to_string(100000 + card);
    h.tcKimlik = std::to_string(10000000000LL + card * 7919);
    h.plaka = "34 " + std::string(1, static_cast<char>('A' + card % 26)) + "B " + std::to_string(100 + card % 900);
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

// Binds values to the '?' of a statement in order and runs it.
void run(data::Statement& s, const std::vector<Value>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        s.set(static_cast<int>(i), values[i]);
    }
    s.execute();
}

int64_t count(data::Connection& db, const char* table) {
    const Value v = db.queryValue(std::string("SELECT COUNT(*) FROM ") + table);
    const auto* n = std::get_if<int64_t>(&v);
    return n ? *n : -1;
}

bool hasTheCounts(const std::string& path) {
    try {
        data::Connection db(paramsFor(path));
        return count(db, "ISLEM") == kPassages && count(db, "KART") == kCards &&
               count(db, "KARTETIKET") == kCards * kTagsPerCard && count(db, "PBAGLANTI") == kPanels &&
               count(db, "KOOPERATIF") == 1;
    } catch (const data::DbError& e) {
        std::fprintf(stderr, "cannot check %s: %s\n", path.c_str(), e.what());
        return false;
    }
}

void fillDatabase(const std::string& path) {
    const auto started = Clock::now();
    data::createDatabase(path, "SYSDBA", "");
    data::Connection db(paramsFor(path));

    db.insertRow("KOOPERATIF", {{"BLGLKODU", 1.0},
                                {"UNVANI", std::string("Yeşil Vadi Sitesi")},
                                {"ZAMAN", int64_t{kRepeatWindow}},
                                {"DURUM", std::string("ONLİNE")}});

    {
        // The relay port is set to the running panel's before each run.
        data::Statement panel(db, "INSERT INTO PBAGLANTI (SIRA, CIHAZNO, MAKINENO, CIHAZADI, KAPIADI, BAGTIP, "
                                  "IPADRES, PORTNO, SERINO, ROLE1, ROLE2, DURUMU) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (int64_t p = 1; p <= kPanels; ++p) {
            run(panel, {p, p, p, "Panel " + std::to_string(p), "Kapı " + std::to_string((p + 1) / 2),
                        std::string("Ethernet"), std::string("127.0.0.1"), std::string("1"), serialOf(p),
                        std::string("True"), std::string("False"), std::string(p % 2 ? "Giriş" : "Çıkış")});
        }
    }

    {
        data::Statement card(db, "INSERT INTO KART (SIRA, CARINO, DURUM, ETIKETNO, KARTNO, TCKIMLIKNO, ADI, SOYADI, "
                                 "PLAKANO, TIPI, GRUBU, FIRMADI, DEPARTMAN, BLOKADI, DAIRENO, TELEFONU, "
                                 "CEPTELEFONU, UYELIKTIPI, TURU, ISLEM, ENGELLE, ZUYENO, ZADSOYAD) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        data::Statement tag(db, "INSERT INTO KARTETIKET (SIRA, ESIRA, KARTID, ETIKETNO, ETIKETAD, IZIN, DURUM, "
                                "PLAKANO, TURU, ADSOYAD) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (int64_t c = 1; c <= kCards; ++c) {
            const Holder h = holder(c);
            run(card, {c, c, std::string("AKTİF"), tagText(c * kTagsPerCard - 1), h.kartNo, h.tcKimlik, h.adi,
                       h.soyadi, h.plaka, std::string("Araç"), h.grubu, h.firma, h.departman, h.blok, h.daire, h.tel,
                       h.cep, h.uyelik, std::string("Üye"), std::string("Üye Kayıt"), std::string("False"),
                       Value{}, Value{}});
            for (int64_t t = 0; t < kTagsPerCard; ++t) {
                const int64_t number = (c - 1) * kTagsPerCard + t + 1;
                run(tag, {number, t + 1, c, number, tagText(number), std::string("Var"), std::string("Aktif"),
                          h.plaka, std::string("Kart"), h.adi + " " + h.soyadi});
            }
        }
    }
    db.commit();
    const auto cardsDone = Clock::now();

    {
        data::Statement passage(
            db, "INSERT INTO ISLEM (SIRA, KARTID, CARINO, DURUM, ETIKETNO, KARTNO, TCKIMLIKNO, ADSOYAD, PLAKANO, "
                "TIPI, GRUBU, FIRMADI, DEPARTMAN, BLOKADI, DAIRENO, TELEFONU, CEPTELEFONU, ISLEMTIPI, TARIH, "
                "GIRISSAATI, CIKISSAATI, ACIKLAMA, SAAT, PANELSERINO, PANELNO, KAPIAD, PANELADI, TURU, "
                "ACIKLAMA2, ISLEM, GECISTIPI, PANELIP, DURUM2) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                "?, ?, ?)");
        const data::Date firstDay{2025, 1, 1};
        for (int64_t s = 1; s <= kPassages; ++s) {
            // Numbers in time order over 2025, cards scattered across the rows.
            const int64_t card = (s * 7919) % kCards + 1;
            const int64_t panel = s % kPanels + 1;
            const bool entry = panel % 2 == 1;
            const data::Date day = firstDay.addDays(static_cast<int>((s - 1) * 365 / kPassages));
            const data::Time time = data::Time::fromSecondsOfDay(static_cast<int>(6 * 3600 + (s * 37) % 57600));
            const Holder h = holder(card);
            run(passage,
                {s, card, card, std::string("AKTİF"), tagText(card * kTagsPerCard - (s % 2)), h.kartNo, h.tcKimlik,
                 h.adi + " " + h.soyadi, h.plaka, h.uyelik, h.grubu, h.firma, h.departman, h.blok, h.daire, h.tel,
                 h.cep, std::string(entry ? gate::texts::kEntry : gate::texts::kExit), day,
                 entry ? Value(time) : Value(), entry ? Value() : Value(time),
                 std::string(entry ? gate::texts::kEntryApproved : gate::texts::kExitApproved), time, serialOf(panel),
                 std::to_string(panel), "Kapı " + std::to_string((panel + 1) / 2), "Panel " + std::to_string(panel),
                 std::string("Üye"), std::string(gate::texts::kTriggered), std::string("Üye Kayıt"),
                 std::string(gate::texts::kOnlineTagged), std::string("127.0.0.1"),
                 std::string(gate::texts::kOnlineSource)});
            if (s % kCommitEvery == 0) {
                db.commit();
            }
        }
    }
    db.commit();
    const auto done = Clock::now();
    std::printf("filled %s: %lld cards, %lld tag links, %lld panels in %.1f s; %lld passages in %.1f s "
                "(%.0f rows/s); total %.1f s\n",
                path.c_str(), static_cast<long long>(kCards), static_cast<long long>(kCards * kTagsPerCard),
                static_cast<long long>(kPanels), ms(cardsDone - started) / 1000, static_cast<long long>(kPassages),
                ms(done - cardsDone) / 1000, static_cast<double>(kPassages) / (ms(done - cardsDone) / 1000),
                ms(done - started) / 1000);
}

// The read message of the n-th read of the run: cards in turn, so that consecutive reads never
// share a card, a new day (in 2026, after every stored passage) each time the cards come round,
// panels in turn.
struct Read {
    int64_t card;
    std::string tag;
    data::Date date;
    data::Time time;
    int64_t panel;
};

Read readNumber(int64_t n) {
    Read r;
    r.card = n % kCards + 1;
    const int64_t round = n / kCards;
    r.tag = tagText(r.card * kTagsPerCard - 1 + round % kTagsPerCard);
    r.date = data::Date{2026, 1, 1}.addDays(static_cast<int>(round));
    r.time = data::Time::fromSecondsOfDay(static_cast<int>(8 * 3600 + n % 36000));
    r.panel = n % kPanels + 1;
    return r;
}

std::string messageFor(const Read& r) {
    char ddmmyy[16], hhmmss[16];
    std::snprintf(ddmmyy, sizeof ddmmyy, "%02d%02d%02d", r.date.day, r.date.month, r.date.year % 100);
    std::snprintf(hhmmss, sizeof hhmmss, "%02d%02d%02d", r.time.hour, r.time.minute, r.time.second);
    return tools::makeReadMessage(serialOf(r.panel), static_cast<int>(r.panel), '1', r.tag, ddmmyy, hhmmss);
}

// What the event loop, the decision and the panel report, in the order it happens.
class Probe {
public:
    void relayLine(const std::string& line) {
        const auto now = Clock::now();
        std::lock_guard lock(m_);
        relayAt_.push_back(now);
        relayPanel_.push_back(line.size() >= 10 ? std::atoi(line.substr(7, 3).c_str()) : -1);
        cv_.notify_all();
    }
    void stored() {
        const auto now = Clock::now();
        std::lock_guard lock(m_);
        storedAt_.push_back(now);
    }
    void handled(const gate::ReadResult& r, Clock::duration took) {
        std::lock_guard lock(m_);
        results_.push_back(r);
        handleMs_.push_back(ms(took));
        cv_.notify_all();
    }

    // Waits until `handled` reads are decided and `relays` relay lines arrived; false when
    // nothing moves for `quiet` (a lost datagram or a stuck panel).
    bool waitFor(std::size_t handled, std::size_t relays, std::chrono::seconds quiet = std::chrono::seconds(10)) {
        std::unique_lock lock(m_);
        for (;;) {
            const std::size_t h = results_.size(), r = relayAt_.size();
            if (h >= handled && r >= relays) {
                return true;
            }
            if (!cv_.wait_for(lock, quiet, [&] { return results_.size() != h || relayAt_.size() != r; })) {
                return false;
            }
        }
    }
    // Waits until fewer than `limit` of the `sent` reads are undecided.
    bool waitInFlight(std::size_t sent, std::size_t limit) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return sent - results_.size() < limit; });
    }

    struct Snapshot {
        std::vector<Clock::time_point> relayAt, storedAt;
        std::vector<int> relayPanel;
        std::vector<gate::ReadResult> results;
        std::vector<double> handleMs;
    };
    Snapshot take() {
        std::lock_guard lock(m_);
        Snapshot s{std::move(relayAt_), std::move(storedAt_), std::move(relayPanel_), std::move(results_),
                   std::move(handleMs_)};
        relayAt_.clear();
        storedAt_.clear();
        relayPanel_.clear();
        results_.clear();
        handleMs_.clear();
        return s;
    }
    bool lastOpenedBarrier() {
        std::lock_guard lock(m_);
        return !results_.empty() && results_.back().commandSent;
    }
    std::size_t handledCount() {
        std::lock_guard lock(m_);
        return results_.size();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Clock::time_point> relayAt_, storedAt_;
    std::vector<int> relayPanel_;
    std::vector<gate::ReadResult> results_;
    std::vector<double> handleMs_;
};

struct PhaseResult {
    std::vector<Clock::time_point> sentAt;
    Probe::Snapshot seen;
    Clock::duration elapsed{};
    bool complete = true;
    std::string note;
};

// One read at a time: send, wait for its decision and its relay line, send the next.
PhaseResult pacedRun(Probe& probe, int port, int64_t firstRead, int64_t reads) {
    PhaseResult out;
    std::size_t relays = 0;
    const auto started = Clock::now();
    for (int64_t i = 0; i < reads; ++i) {
        const std::string msg = messageFor(readNumber(firstRead + i));
        out.sentAt.push_back(Clock::now());
        if (!tools::sendDatagram("127.0.0.1", port, msg)) {
            out.complete = false;
            out.note = "send failed";
            break;
        }
        if (!probe.waitFor(static_cast<std::size_t>(i + 1), relays)) {
            out.complete = false;
            out.note = "read " + std::to_string(i) + " was not decided";
            break;
        }
        // The command goes out before the row is stored, so its line may still be on the way.
        if (!probe.lastOpenedBarrier()) {
            continue;
        }
        relays += 1;
        if (!probe.waitFor(static_cast<std::size_t>(i + 1), relays)) {
            out.complete = false;
            out.note = "no relay line for read " + std::to_string(i);
            break;
        }
    }
    out.elapsed = Clock::now() - started;
    out.seen = probe.take();
    return out;
}

// As fast as the listener keeps up: at most `inFlight` reads sent and not yet decided.
PhaseResult saturationRun(Probe& probe, int port, int64_t firstRead, int64_t reads, std::size_t inFlight) {
    PhaseResult out;
    out.sentAt.reserve(static_cast<std::size_t>(reads));
    const auto started = Clock::now();
    for (int64_t i = 0; i < reads; ++i) {
        if (!probe.waitInFlight(static_cast<std::size_t>(i), inFlight)) {
            out.complete = false;
            out.note = "reads stopped being decided after " + std::to_string(probe.handledCount());
            break;
        }
        const std::string msg = messageFor(readNumber(firstRead + i));
        out.sentAt.push_back(Clock::now());
        if (!tools::sendDatagram("127.0.0.1", port, msg)) {
            out.complete = false;
            out.note = "send failed";
            break;
        }
    }
    if (out.complete && !probe.waitFor(out.sentAt.size(), out.sentAt.size())) {
        out.complete = false;
        out.note = "only " + std::to_string(probe.handledCount()) + " of " + std::to_string(out.sentAt.size()) +
                   " reads were decided";
    }
    out.elapsed = Clock::now() - started;
    out.seen = probe.take();
    return out;
}

struct Latencies {
    std::vector<double> toRelay, toCommit, handle;
    std::size_t logged = 0, other = 0, panelMismatch = 0;
};

// Pairs sends with relay lines and commits by order: the listener decides one read at a time
// in arrival order, and each read here opens a barrier and stores a row.
Latencies latencies(const PhaseResult& r, int64_t firstRead) {
    Latencies l;
    for (const auto& res : r.seen.results) {
        (res.outcome == gate::ReadOutcome::Logged && res.commandSent ? l.logged : l.other) += 1;
    }
    const std::size_t n = std::min(r.sentAt.size(), r.seen.relayAt.size());
    for (std::size_t i = 0; i < n; ++i) {
        l.toRelay.push_back(ms(r.seen.relayAt[i] - r.sentAt[i]));
        if (r.seen.relayPanel[i] != readNumber(firstRead + static_cast<int64_t>(i)).panel) {
            ++l.panelMismatch;
        }
    }
    const std::size_t m = std::min(r.sentAt.size(), r.seen.storedAt.size());
    for (std::size_t i = 0; i < m; ++i) {
        l.toCommit.push_back(ms(r.seen.storedAt[i] - r.sentAt[i]));
    }
    l.handle = r.seen.handleMs;
    return l;
}

// The database work of one passage without the listener, the decision or the relay: the five
// lookups, the insert of a whole row and the commit.
struct BareResult {
    std::vector<double> perPassage;
    std::vector<double> step[7];
    Clock::duration elapsed{};
};

const char* const kTagSql = "SELECT FIRST 1 KARTID FROM KARTETIKET WHERE ETIKETAD = ?";
const char* const kCardSql = "SELECT SIRA, CARINO, DURUM, ISLEM, TURU, KARTNO, TCKIMLIKNO, ADI, SOYADI, PLAKANO, "
                             "UYELIKTIPI, GRUBU, FIRMADI, DEPARTMAN, BLOKADI, DAIRENO, CEPTELEFONU, TELEFONU, "
                             "ZUYENO, ZADSOYAD, ENGELLE FROM KART WHERE SIRA = ?";
const char* const kLastTimeSql = "SELECT MAX(SAAT) FROM ISLEM WHERE KARTID = ? AND TARIH = ? AND SAAT <= ?";
const char* const kMaxSiraSql = "SELECT MAX(SIRA) SON FROM ISLEM";
const char* const kPanelSql = "SELECT SIRA, MAKINENO, CIHAZADI, KAPIADI, IPADRES, PORTNO, SERINO, ROLE1, ROLE2 "
                              "FROM PBAGLANTI WHERE MAKINENO = ?";
const char* const kStepNames[7] = {"tag", "card", "repeat window", "panel", "MAX(SIRA)", "insert", "commit"};

BareResult bareRun(data::Connection& db, int64_t firstRead, int64_t reads) {
    data::Statement tagQ(db, kTagSql), cardQ(db, kCardSql), lastQ(db, kLastTimeSql), maxQ(db, kMaxSiraSql),
        panelQ(db, kPanelSql);
    data::Statement insert(
        db, "INSERT INTO ISLEM (KARTID, CARINO, DURUM, ISLEM, TURU, KARTNO, TCKIMLIKNO, PLAKANO, TIPI, GRUBU, "
            "FIRMADI, DEPARTMAN, BLOKADI, DAIRENO, CEPTELEFONU, TELEFONU, ZNO, ZADSOYAD, ADSOYAD, DURUM2, "
            "ETIKETNO, TARIH, SAAT, ISLEMTIPI, GIRISSAATI, CIKISSAATI, ACIKLAMA, PANELSERINO, PANELNO, PANELADI, "
            "KAPIAD, PANELIP, ACIKLAMA2, GECISTIPI, SIRA) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?, ?)");
    // KART columns in the order the insert takes them (indexes into the card query).
    const int cardToRow[] = {0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};

    BareResult out;
    const auto started = Clock::now();
    for (int64_t i = 0; i < reads; ++i) {
        const Read r = readNumber(firstRead + i);
        Clock::time_point t[8];
        t[0] = Clock::now();

        tagQ.set(0, r.tag).execute();
        int64_t cardId = 0;
        if (tagQ.fetch()) {
            const Value v = tagQ.value(0);
            cardId = std::get_if<int64_t>(&v) ? std::get<int64_t>(v) : 0;
        }
        tagQ.close();
        t[1] = Clock::now();

        cardQ.set(0, cardId).execute();
        std::vector<Value> card;
        if (cardQ.fetch()) {
            for (int c = 0; c < cardQ.columnCount(); ++c) {
                card.push_back(cardQ.value(c));
            }
        }
        cardQ.close();
        if (card.empty()) {
            throw std::runtime_error("card " + std::to_string(cardId) + " not found");
        }
        t[2] = Clock::now();

        lastQ.set(0, cardId).set(1, r.date).set(2, r.time).execute();
        Value last;
        if (lastQ.fetch()) {
            last = lastQ.value(0);
        }
        lastQ.close();
        if (!data::isNull(last)) {
            throw std::runtime_error("card " + std::to_string(cardId) + " already passed that day");
        }
        t[3] = Clock::now();

        panelQ.set(0, r.panel).execute();
        std::vector<Value> panel;
        while (panelQ.fetch()) {
            panel.clear();
            for (int c = 0; c < panelQ.columnCount(); ++c) {
                panel.push_back(panelQ.value(c));
            }
        }
        if (panel.empty()) {
            throw std::runtime_error("panel " + std::to_string(r.panel) + " not found");
        }
        t[4] = Clock::now();

        maxQ.execute();
        int64_t sira = 1;
        if (maxQ.fetch()) {
            const Value v = maxQ.value(0);
            sira = std::get_if<int64_t>(&v) ? std::get<int64_t>(v) + 1 : 1;
        }
        maxQ.close();
        t[5] = Clock::now();

        auto text = [](const Value& v) { return std::get_if<std::string>(&v) ? std::get<std::string>(v) : ""; };
        int p = 0;
        for (int c : cardToRow) {
            insert.set(p++, card[static_cast<std::size_t>(c)]);
        }
        insert.set(p++, text(card[7]) + " " + text(card[8]));
        insert.set(p++, std::string(gate::texts::kOnlineSource));
        insert.set(p++, r.tag);
        insert.set(p++, r.date);
        insert.set(p++, r.time);
        insert.set(p++, std::string(gate::texts::kEntry));
        insert.set(p++, r.time);
        insert.set(p++, Value{});
        insert.set(p++, std::string(gate::texts::kEntryApproved));
        insert.set(p++, serialOf(r.panel));
        insert.set(p++, std::to_string(r.panel));
        insert.set(p++, panel[2]);
        insert.set(p++, panel[3]);
        insert.set(p++, panel[4]);
        insert.set(p++, std::string(gate::texts::kTriggered));
        insert.set(p++, std::string(gate::texts::kOnlineTagged));
        insert.set(p++, sira);
        insert.execute();
        t[6] = Clock::now();

        db.commitRetaining();
        t[7] = Clock::now();

        out.perPassage.push_back(ms(t[7] - t[0]));
        for (int s = 0; s < 7; ++s) {
            out.step[s].push_back(ms(t[s + 1] - t[s]));
        }
    }
    out.elapsed = Clock::now() - started;
    return out;
}

// The plan the server chooses for a statement, without running it.
struct Plan {
    std::string legacy, detailed, error;
};

Plan planOf(data::Connection& db, const char* sql) {
    Plan plan;
    Firebird::IMaster* master = Firebird::fb_get_master_interface();
    Firebird::ThrowStatusWrapper status(master->getStatus());
    Firebird::IStatement* stmt = nullptr;
    try {
        stmt = db.attachment()->prepare(&status, db.transaction(), 0, sql, 3,
                                        Firebird::IStatement::PREPARE_PREFETCH_LEGACY_PLAN |
                                            Firebird::IStatement::PREPARE_PREFETCH_DETAILED_PLAN);
        const char* legacy = stmt->getPlan(&status, false);
        const char* detailed = stmt->getPlan(&status, true);
        plan.legacy = legacy ? legacy : "";
        plan.detailed = detailed ? detailed : "";
        stmt->free(&status);
        stmt = nullptr;
    } catch (const Firebird::FbException& e) {
        char text[1024];
        master->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
        plan.error = text;
        if (stmt) {
            stmt->release();
        }
    }
    status.dispose();
    return plan;
}

// Tables a passage must never read from end to end.
bool readsWhole(const std::string& legacyPlan) {
    for (const char* table : {"ISLEM", "KARTETIKET", "KART"}) {
        const std::string natural = std::string(table) + " NATURAL";
        for (std::size_t at = legacyPlan.find(natural); at != std::string::npos;
             at = legacyPlan.find(natural, at + 1)) {
            if (at == 0 || legacyPlan[at - 1] == ' ' || legacyPlan[at - 1] == '(') {
                return true;
            }
        }
    }
    return false;
}

struct Options {
    std::optional<std::string> db;
    int64_t reads = 5000;
    int64_t saturation = 10000;
    std::size_t inFlight = 32;
};

int usage() {
    std::fprintf(stderr, "usage: gate_bench [--db PATH] [--reads N] [--saturation N] [--inflight K]\n");
    return 2;
}

std::optional<Options> parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) {
            return std::nullopt;
        }
        const std::string v = argv[++i];
        if (a == "--db") {
            o.db = v;
        } else if (a == "--reads") {
            o.reads = std::atoll(v.c_str());
        } else if (a == "--saturation") {
            o.saturation = std::atoll(v.c_str());
        } else if (a == "--inflight") {
            o.inFlight = static_cast<std::size_t>(std::atoll(v.c_str()));
        } else {
            return std::nullopt;
        }
    }
    if (o.reads < 1 || o.saturation < 1 || o.inFlight < 1) {
        return std::nullopt;
    }
    return o;
}

fs::path makeTempDir() {
    std::random_device rd;
    for (;;) {
        fs::path p = fs::temp_directory_path() / ("parkora-bench-" + std::to_string(rd()));
        std::error_code ec;
        if (fs::create_directory(p, ec)) {
            return p;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    const auto opt = parse(argc, argv);
    if (!opt) {
        return usage();
    }
    const fs::path tmp = makeTempDir();
    struct Cleanup {
        fs::path dir;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } cleanup{tmp};

    // The filled database, and the copy this run changes.
    const std::string kept = opt->db ? *opt->db : (tmp / "PARKORA.GDB").string();
    std::string work = kept;
    try {
        if (fs::exists(kept)) {
            const auto t0 = Clock::now();
            if (!hasTheCounts(kept)) {
                std::fprintf(stderr, "%s exists without the expected counts; remove it to have it filled again\n",
                             kept.c_str());
                return 1;
            }
            std::printf("reusing %s (counts checked in %.1f s)\n", kept.c_str(), ms(Clock::now() - t0) / 1000);
        } else {
            fillDatabase(kept);
        }
        if (opt->db) {
            work = (tmp / "PARKORA.GDB").string();
            const auto t0 = Clock::now();
            fs::copy_file(kept, work);
            std::printf("working on a copy: %s (%.1f s to copy %.0f MB)\n", work.c_str(), ms(Clock::now() - t0) / 1000,
                        static_cast<double>(fs::file_size(work)) / 1e6);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "setup failed: %s\n", e.what());
        return 1;
    }

    QCoreApplication app(argc, argv);
    Probe probe;
    tools::RelayPanel relayPanel(0, [&](const std::string& line) { probe.relayLine(line); });

    std::unique_ptr<data::Connection> db;
    try {
        db = std::make_unique<data::Connection>(paramsFor(work));
        db->execute("UPDATE PBAGLANTI SET PORTNO = :PORT", {{"PORT", std::to_string(relayPanel.port())}});
        db->commit();
    } catch (const data::DbError& e) {
        std::fprintf(stderr, "cannot open %s: %s\n", work.c_str(), e.what());
        return 1;
    }

    gate::TcpRelaySender relay(2000);
    gate::PassageDecision decision(*db, relay, gate::readRepeatWindow(*db));
    decision.setOnStored([&](int64_t) { probe.stored(); });
    gate::UdpListener listener([&](std::string_view datagram) {
        const auto t0 = Clock::now();
        const gate::ReadResult r = decision.handle(datagram);
        probe.handled(r, Clock::now() - t0);
    });
    std::string error;
    if (gate::startListener(*db, listener, 0, &error) != gate::ListenerStart::Running) {
        std::fprintf(stderr, "listener did not start: %s\n", error.c_str());
        return 1;
    }
    const int port = listener.port();
    std::printf("listener on UDP %d, panels' relay port TCP %d, repeat window %d s\n", port, relayPanel.port(),
                decision.repeatWindow());

    // The reads of the run follow one sequence, so no two of them share a card on a day.
    const int64_t warmup = std::min<int64_t>(200, opt->reads);
    int64_t next = 0;
    PhaseResult warm, paced, saturated;
    std::string senderError;
    std::thread sender([&] {
        try {
            warm = pacedRun(probe, port, next, warmup);
            next += warmup;
            paced = pacedRun(probe, port, next, opt->reads);
            next += opt->reads;
            saturated = saturationRun(probe, port, next, opt->saturation, opt->inFlight);
            next += opt->saturation;
        } catch (const std::exception& e) {
            senderError = e.what();
        }
        QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    app.exec();
    sender.join();
    listener.stop();
    if (!senderError.empty()) {
        std::fprintf(stderr, "sender failed: %s\n", senderError.c_str());
        return 1;
    }

    const int64_t pacedFirst = warmup;
    const int64_t saturatedFirst = warmup + opt->reads;
    const Latencies pl = latencies(paced, pacedFirst);
    const Latencies sl = latencies(saturated, saturatedFirst);
    const Figures toRelay = figures(pl.toRelay), toCommit = figures(pl.toCommit), handle = figures(pl.handle);
    const double sustained = static_cast<double>(sl.logged) / (ms(saturated.elapsed) / 1000);

    std::printf("\nreal path, paced (one read in flight): %zu reads, %zu logged with relay, %zu otherwise, "
                "%zu relay lines for another panel%s%s\n",
                paced.sentAt.size(), pl.logged, pl.other, pl.panelMismatch, paced.complete ? "" : "; INCOMPLETE: ",
                paced.note.c_str());
    printFigures("read -> relay line at panel", toRelay);
    printFigures("read -> row committed", toCommit);
    printFigures("handler (decision.handle)", handle);

    std::printf("\nreal path, saturated (at most %zu in flight): %zu reads, %zu logged with relay, %zu otherwise "
                "in %.2f s%s%s\n",
                opt->inFlight, saturated.sentAt.size(), sl.logged, sl.other, ms(saturated.elapsed) / 1000,
                saturated.complete ? "" : "; INCOMPLETE: ", saturated.note.c_str());
    std::printf("  sustained %.0f passages/s\n", sustained);
    printFigures("read -> relay line (under load)", figures(sl.toRelay));
    printFigures("read -> row committed (under load)", figures(sl.toCommit));
    printFigures("handler (under load)", figures(sl.handle));

    BareResult bare;
    try {
        bare = bareRun(*db, next, opt->reads);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bare database run failed: %s\n", e.what());
        return 1;
    }
    const Figures barePer = figures(bare.perPassage);
    const double bareRate = static_cast<double>(bare.perPassage.size()) / (ms(bare.elapsed) / 1000);
    std::printf("\nbare database work, %zu passages (5 lookups, insert, commit retaining):\n", bare.perPassage.size());
    printFigures("per passage", barePer);
    for (int s = 0; s < 7; ++s) {
        printFigures(kStepNames[s], figures(bare.step[s]));
    }
    std::printf("  %.0f passages/s\n", bareRate);

    std::printf("\nplans:\n");
    bool natural = false;
    const std::pair<const char*, const char*> lookups[] = {{"tag", kTagSql},
                                                           {"card", kCardSql},
                                                           {"repeat window", kLastTimeSql},
                                                           {"MAX(SIRA)", kMaxSiraSql},
                                                           {"panel", kPanelSql}};
    for (const auto& [name, sql] : lookups) {
        const Plan p = planOf(*db, sql);
        if (!p.error.empty()) {
            std::printf("  %-14s cannot prepare: %s\n", name, p.error.c_str());
            continue;
        }
        const bool whole = readsWhole(p.legacy);
        natural = natural || whole;
        std::string legacy = p.legacy;
        legacy.erase(0, legacy.find_first_not_of("\n "));
        std::printf("  %-14s %s%s\n", name, legacy.c_str(), whole ? "   <-- NATURAL: reads the whole table" : "");
        std::string detailed = p.detailed;
        for (std::size_t at = 0; (at = detailed.find('\n', at)) != std::string::npos; at += 5) {
            detailed.replace(at, 1, "\n    ");
        }
        std::printf("   %s\n", detailed.c_str());
    }

    const double ratio = toCommit.median / barePer.median;
    const double handlerRatio = handle.median / barePer.median;
    const double throughputRatio = bareRate / sustained;
    std::printf("\nsummary\n");
    std::printf("  read->relay median %.3f ms p99 %.3f ms\n", toRelay.median, toRelay.p99);
    std::printf("  read->commit median %.3f ms p99 %.3f ms\n", toCommit.median, toCommit.p99);
    std::printf("  sustained %.0f passages/s\n", sustained);
    std::printf("  bare db per passage median %.3f ms, %.0f passages/s\n", barePer.median, bareRate);
    std::printf("  ratio %.2f (read->commit median / bare median; handler alone %.2f; throughput bare/real %.2f)\n",
                ratio, handlerRatio, throughputRatio);
    std::printf("  plans: %s\n", natural ? "NATURAL read on a passage table (see above)" : "all lookups use indexes");
    std::printf("  goals: ratio <= 1.3 %s, p99 read->relay < 5 ms %s, >= 1000 passages/s %s\n",
                ratio <= 1.3 ? "met" : "NOT met", toRelay.p99 < 5 ? "met" : "NOT met",
                sustained >= 1000 ? "met" : "NOT met");

    db.reset();
    return paced.complete && saturated.complete ? 0 : 1;
}
