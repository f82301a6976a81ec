// Passage handling against a database of a busy site's size: a tag read sent over UDP to the
// listener, decided, the barrier opened over TCP and the row committed, next to the same
// database work issued bare. Prints its figures; asserts nothing.
//
//   gate_bench [--db PATH] [--reads N] [--saturation N] [--inflight K] [--forced-writes on|off]
//              [--card-time-index]
//
// The database: 1,000,000 passages over 2025, 20,000 cards with two tags each, 50 panels whose
// relay port is a simulated panel in this process, a repeat window of 30 s.
// --db keeps the filled database at PATH between runs (each run works on a copy of it, so the
// kept file stays at its counts); without it the database lives in a temporary folder.
// --reads: reads of the paced run (one in flight, each followed by one bare passage), and
// passages of the bare run back to back and of the store-call run (default 5000).
// --saturation: reads of the saturated run (default as many as --reads), at most --inflight
// (default 32) sent and not yet decided.
// --forced-writes: the copy's synchronous page writes; a filled database has them on.
// --card-time-index: adds a descending index on ISLEM (KARTID, TARIH, SAAT) to the copy first,
// to see the run with the repeat-window lookup served by the card's own passages.

#include "bench_db.h"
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
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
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

using namespace parkora::bench;

namespace {

// Fractions are kept, so 1,500 microseconds come out as 1.5 and not as 1.
double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Stays all zero when there were no samples, so a count of 0 has to be read before the other
// values mean anything.
struct Figures {
    std::size_t count = 0;
    double median = 0, p99 = 0, min = 0, max = 0, mean = 0;
};

// Nearest-rank percentiles of a list of milliseconds.
Figures figures(std::vector<double> v) {
    Figures f;
    f.count = v.size();
    // front(), back() and the rank lookup below need at least one value, so an empty list leaves
    // early with the zeros.
    if (v.empty()) {
        return f;
    }
    // Sorting is done on the function's own copy; callers such as printDrift rely on their list
    // keeping its measured order.
    std::sort(v.begin(), v.end());
    // The rank is rounded up and no values are averaged: with 10 samples the median is rank 5
    // (index 4, the lower of the two middle ones) and the p99 is ceil(9.9) = 10, the largest
    // sample.
    auto rank = [&](double q) {
        const auto r = static_cast<std::size_t>(std::ceil(q * static_cast<double>(v.size())));
        // The lower bound of 1 keeps the unsigned subtraction from wrapping round, the upper bound
        // keeps a rounded-up rank inside the list.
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
    std::printf("  %-34s n=%-6zu median %8.3f ms  p99 %8.3f ms  mean %8.3f  min %8.3f  max %8.3f\n", what,
                f.count, f.median, f.p99, f.mean, f.min, f.max);
}

// Medians of the first and of the last tenth of a phase, in the order measured: how the cost
// moves as the day fills with passages.
void printDrift(const char* what, const std::vector<double>& v) {
    // Integer division: 5000 samples compare the first 500 with the last 500, while fewer than ten
    // samples give 0 and print nothing.
    const std::size_t tenth = v.size() / 10;
    if (tenth == 0) {
        return;
    }
    const Figures first = figures({v.begin(), v.begin() + static_cast<std::ptrdiff_t>(tenth)});
    const Figures last = figures({v.end() - static_cast<std::ptrdiff_t>(tenth), v.end()});
    std::printf("  %-34s first tenth median %.3f ms, last tenth median %.3f ms\n", what, first.median,
                last.median);
}

// One simulated passage. It is worked out from a day and a number alone, so a phase can be
// repeated on another day and a result checked later without storing the reads.
struct Read {
    int64_t card;
    std::string tag;
    data::Date date;
    data::Time time;
    int64_t panel;
};

// Same day and number, same read. With 20,000 cards, two tags each and 50 panels, read 0 is card 1
// with tag number 1 at 08:00:00 on panel 1, and read 20,000 is card 1 again, now with tag number
// 2, at 13:33:20.
Read readNumber(int day, int64_t n) {
    Read r;
    r.card = n % kCards + 1;
    const int64_t round = n / kCards;
    // The round number picks the card's tag, so the tags of a card take turns from one pass over
    // the cards to the next: card 1 uses 1*2-1+0 = 1, then 1*2-1+1 = 2.
    r.tag = tagText(r.card * kTagsPerCard - 1 + round % kTagsPerCard);
    // The days start at 1 January 2026, after the stored year 2025, so a phase begins on a day
    // without passages of its cards.
    r.date = data::Date{2026, 1, 1}.addDays(day);
    // One second per read over ten hours: read 35,999 falls on 17:59:59 and read 36,000 is back at
    // 08:00:00.
    r.time = data::Time::fromSecondsOfDay(static_cast<int>(8 * 3600 + n % 36000));
    // Neighbouring reads go to different panels, which is what lets latencies() notice when relay
    // lines and sends are paired out of step.
    r.panel = n % kPanels + 1;
    return r;
}

// Puts the read into the text form a panel sends. 2 January 2026 at 08:00:05 becomes "020126" and
// "080005"; the two leading digits of the year are dropped by the % 100.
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
        // The time is taken before the lock, so waiting for the mutex does not add to the measured
        // latency.
        const auto now = Clock::now();
        std::lock_guard lock(m_);
        relayAt_.push_back(now);
        // The panel number is read from the three characters at positions 7 to 9, so "007" gives
        // 7. A line too short to hold them is kept as -1, which matches no panel because
        // readNumber counts from 1; it still counts as a relay line.
        relayPanel_.push_back(line.size() >= 10 ? std::atoi(line.substr(7, 3).c_str()) : -1);
        cv_.notify_all();
    }
    // Called through the decision's stored callback. Commits are kept as bare times without a
    // read's number, so pairing them with reads rests on their order.
    void stored() {
        const auto now = Clock::now();
        std::lock_guard lock(m_);
        storedAt_.push_back(now);
        cv_.notify_all();
    }
    // Start and end come from the caller, taken right around decision.handle, so neither the lock
    // nor the copy of the result is counted as handler time.
    void handled(const gate::ReadResult& r, Clock::time_point start, Clock::time_point end) {
        std::lock_guard lock(m_);
        results_.push_back(r);
        handlerAt_.push_back(start);
        handleMs_.push_back(ms(end - start));
        cv_.notify_all();
    }

    // Waits until `handled` reads are decided, every row they logged is committed and `relays`
    // relay lines arrived; false when nothing moves for `quiet` (a lost datagram or a stuck
    // panel).
    bool waitFor(std::size_t handled, std::size_t relays,
                 std::chrono::seconds quiet = std::chrono::seconds(10)) {
        std::unique_lock lock(m_);
        for (;;) {
            // Counts are remembered at the top of each round so that the wait below can tell
            // progress from a wake-up that changed nothing.
            const std::size_t h = results_.size(), r = relayAt_.size(), c = storedAt_.size();
            // Only reads with outcome Logged owe a commit. Counting them anew each round means a
            // read that was decided without being logged does not leave the wait hanging for a
            // row.
            const auto logged =
                static_cast<std::size_t>(std::count_if(results_.begin(), results_.end(), [](const auto& x) {
                    return x.outcome == gate::ReadOutcome::Logged;
                }));
            // The three conditions are separate because the events come in no fixed order across
            // threads: with 3 reads decided, 2 of them logged, two commits are enough, however
            // many relay lines are asked for.
            if (h >= handled && r >= relays && c >= logged) {
                return true;
            }
            // The predicate watches for any change, not for the goal, so the quiet period starts
            // afresh after each event. A long run may take minutes in total and still succeed;
            // only a full quiet period without any event ends it with false.
            if (!cv_.wait_for(lock, quiet, [&] {
                    return results_.size() != h || relayAt_.size() != r || storedAt_.size() != c;
                })) {
                return false;
            }
        }
    }
    // Waits until fewer than `limit` of the `sent` reads are undecided.
    bool waitInFlight(std::size_t sent, std::size_t limit) {
        // Decided reads are counted, not committed ones, so rows may still be waiting for their
        // commit. With a limit of 32, the wait passes at 31 undecided reads and holds at 32. The
        // subtraction is unsigned and needs `sent` to count from the same take() as the results.
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return sent - results_.size() < limit; });
    }

    // The lists grow in order of arrival. relayAt and relayPanel share an index, and so do
    // results, handlerAt and handleMs; storedAt has a length of its own because only stored rows
    // add to it.
    struct Snapshot {
        std::vector<Clock::time_point> relayAt, storedAt, handlerAt;
        std::vector<int> relayPanel;
        std::vector<gate::ReadResult> results;
        std::vector<double> handleMs;
    };
    Snapshot take() {
        // Empties the probe for the next phase. It belongs after the phase has settled, because an
        // event that arrives later would be counted into the phase that follows.
        std::lock_guard lock(m_);
        // Aggregate initialisation: the order here must follow the order of the members in
        // Snapshot. Swapping two lists of the same type would compile and mix up the figures.
        Snapshot s{std::move(relayAt_),    std::move(storedAt_), std::move(handlerAt_),
                   std::move(relayPanel_), std::move(results_),  std::move(handleMs_)};
        // A moved-from vector is valid but its content is unspecified, so each list is cleared to
        // make the counts start from 0 for certain.
        relayAt_.clear();
        handlerAt_.clear();
        storedAt_.clear();
        relayPanel_.clear();
        results_.clear();
        handleMs_.clear();
        return s;
    }
    // Speaks of the latest decided read, so it answers for a particular read only while one is in
    // flight, as in pacedRun. With no results it is false.
    bool lastOpenedBarrier() {
        std::lock_guard lock(m_);
        return !results_.empty() && results_.back().commandSent;
    }
    std::size_t handledCount() {
        std::lock_guard lock(m_);
        return results_.size();
    }

private:
    // Guards all the lists below: the callbacks fill them while the sender thread waits on the
    // condition variable.
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Clock::time_point> relayAt_, storedAt_, handlerAt_;
    std::vector<int> relayPanel_;
    std::vector<gate::ReadResult> results_;
    std::vector<double> handleMs_;
};

// The TCP relay sender, with the time each command takes to reach the panel's socket.
class TimedRelaySender final : public gate::RelaySender {
public:
    void send(const std::string& host, const std::string& port, std::string_view command) override {
        // Measures the whole call to the TCP sender. Should that call throw, the exception passes
        // through and no time is recorded, so the list holds completed sends only.
        const auto t0 = Clock::now();
        tcp_.send(host, port, command);
        const double took = ms(Clock::now() - t0);
        std::lock_guard lock(m_);
        took_.push_back(took);
    }
    // Hands over the times and starts a new list; main calls it between phases so that the sends
    // of one phase do not end up in the figures of the next.
    std::vector<double> take() {
        std::lock_guard lock(m_);
        std::vector<double> v = std::move(took_);
        took_.clear();
        return v;
    }

private:
    gate::TcpRelaySender tcp_{2000};
    std::mutex m_;
    std::vector<double> took_;
};

// sentAt is indexed by the read's number. When complete is false, note says why the phase stopped,
// and the lists hold what was measured up to then.
struct PhaseResult {
    std::vector<Clock::time_point> sentAt;
    Probe::Snapshot seen;
    Clock::duration elapsed{};
    std::vector<double> relaySendMs;
    bool complete = true;
    std::string note;
};

// Sends read i of the day and notes when; false (with a note) when the send failed.
bool sendRead(PhaseResult& out, int port, int day, int64_t i) {
    // The text is built before the clock is read, so formatting the message is not part of the
    // latency.
    const std::string msg = messageFor(readNumber(day, i));
    // Noted before the datagram leaves, so the latencies include the send itself. A failed send
    // therefore still has an entry here.
    out.sentAt.push_back(Clock::now());
    if (!tools::sendDatagram("127.0.0.1", port, msg)) {
        out.complete = false;
        out.note = "send failed";
        return false;
    }
    return true;
}

// One read at a time: send, wait for its decision and its relay line, call `between` with the
// read's number, send the next.
PhaseResult pacedRun(Probe& probe, int port, int day, int64_t reads,
                     const std::function<void(int64_t)>& between = {}) {
    PhaseResult out;
    // Relay lines are expected only for reads that opened a barrier, so this can lag behind the
    // number of reads.
    std::size_t relays = 0;
    const auto started = Clock::now();
    for (int64_t i = 0; i < reads; ++i) {
        if (!sendRead(out, port, day, i)) {
            break;
        }
        // The first wait covers the decision and the commit. It asks for no new relay line,
        // because whether one is due is known only from the result.
        if (!probe.waitFor(static_cast<std::size_t>(i + 1), relays)) {
            out.complete = false;
            out.note = "read " + std::to_string(i) + " was not decided";
            break;
        }
        // The command goes out before the row is stored, so its line may still be on the way.
        if (probe.lastOpenedBarrier()) {
            relays += 1;
            if (!probe.waitFor(static_cast<std::size_t>(i + 1), relays)) {
                out.complete = false;
                out.note = "no relay line for read " + std::to_string(i);
                break;
            }
        }
        // Runs once the read is decided, its row stored and its relay line in, if one was due. Its
        // time counts into elapsed, so the paced run's elapsed time is no measure of the
        // listener's rate.
        if (between) {
            between(i);
        }
    }
    out.elapsed = Clock::now() - started;
    // Taken on the failure paths too, so that the next phase does not inherit this one's counts.
    out.seen = probe.take();
    return out;
}

// As fast as the listener keeps up: at most `inFlight` reads sent and not yet decided.
PhaseResult saturationRun(Probe& probe, int port, int day, int64_t reads, std::size_t inFlight) {
    PhaseResult out;
    // Room is made beforehand so that growing the list does not fall between two timed sends.
    out.sentAt.reserve(static_cast<std::size_t>(reads));
    const auto started = Clock::now();
    for (int64_t i = 0; i < reads; ++i) {
        // Here i equals the number of reads already sent, since the loop ends at the first failed
        // send. The wait comes before the send, so at most inFlight reads are undecided
        // afterwards.
        if (!probe.waitInFlight(static_cast<std::size_t>(i), inFlight)) {
            out.complete = false;
            out.note = "reads stopped being decided after " + std::to_string(probe.handledCount());
            break;
        }
        if (!sendRead(out, port, day, i)) {
            break;
        }
    }
    // Waits for the tail still in flight, and expects one relay line per read sent. It is skipped
    // after an earlier failure so that the first note is kept.
    if (out.complete && !probe.waitFor(out.sentAt.size(), out.sentAt.size())) {
        out.complete = false;
        out.note = "only " + std::to_string(probe.handledCount()) + " of " +
                   std::to_string(out.sentAt.size()) + " reads were decided";
    }
    // Includes the wait for the last rows, so the rate worked out from it counts finished passages
    // and not just accepted datagrams.
    out.elapsed = Clock::now() - started;
    out.seen = probe.take();
    return out;
}

// toRelay, toCommit and toHandler run from the moment of sending; handle is the length of the
// handler call alone.
struct Latencies {
    std::vector<double> toRelay, toCommit, toHandler, handle;
    std::size_t logged = 0, other = 0, panelMismatch = 0;
};

// Pairs sends with relay lines and commits by order: the listener decides one read at a time
// in arrival order, and each read here opens a barrier and stores a row.
Latencies latencies(const PhaseResult& r, int day) {
    Latencies l;
    // A read counts as logged only if it was stored as Logged and its command went out. A logged
    // read whose command was not sent goes to `other`.
    for (const auto& res : r.seen.results) {
        (res.outcome == gate::ReadOutcome::Logged && res.commandSent ? l.logged : l.other) += 1;
    }
    // A phase that stopped early has fewer relay lines than sends; the shorter list decides, and
    // the sends at the end stay unpaired.
    const std::size_t n = std::min(r.sentAt.size(), r.seen.relayAt.size());
    for (std::size_t i = 0; i < n; ++i) {
        l.toRelay.push_back(ms(r.seen.relayAt[i] - r.sentAt[i]));
        // Checks the pairing by order. If the line of read 3 (panel 4) never came, the line of
        // read 4 (panel 5) would be set against read 3, and the mismatches would go on from there.
        if (r.seen.relayPanel[i] != readNumber(day, static_cast<int64_t>(i)).panel) {
            ++l.panelMismatch;
        }
    }
    // Commits are paired separately from relay lines because the two lists can differ in length.
    const std::size_t m = std::min(r.sentAt.size(), r.seen.storedAt.size());
    for (std::size_t i = 0; i < m; ++i) {
        l.toCommit.push_back(ms(r.seen.storedAt[i] - r.sentAt[i]));
    }
    l.handle = r.seen.handleMs;
    const std::size_t k = std::min(r.sentAt.size(), r.seen.handlerAt.size());
    for (std::size_t i = 0; i < k; ++i) {
        l.toHandler.push_back(ms(r.seen.handlerAt[i] - r.sentAt[i]));
    }
    return l;
}

// The database work of one passage without the listener, the decision or the relay: the five
// lookups, the insert of a whole row and the commit.
struct BareResult {
    // step[k] holds the times of the step named kStepNames[k], one entry per passage, in the order
    // measured.
    std::vector<double> perPassage;
    std::vector<double> step[7];
    Clock::duration elapsed{};
};

const char* const kTagSql = "SELECT FIRST 1 KARTID FROM KARTETIKET WHERE ETIKETAD = ?";
// The column order is relied on by position: cardToRow and the name columns 7 and 8 in
// BarePassages::pass index into this list. A column added in the middle shifts them.
const char* const kCardSql =
    "SELECT SIRA, CARINO, DURUM, ISLEM, TURU, KARTNO, TCKIMLIKNO, ADI, SOYADI, PLAKANO, "
    "UYELIKTIPI, GRUBU, FIRMADI, DEPARTMAN, BLOKADI, DAIRENO, CEPTELEFONU, TELEFONU, "
    "ZUYENO, ZADSOYAD, ENGELLE FROM KART WHERE SIRA = ?";
// MAX yields one row even when nothing matches, with a null in it, so a null means that the card
// has no passage that day up to the given time.
const char* const kLastTimeSql = "SELECT MAX(SAAT) FROM ISLEM WHERE KARTID = ? AND TARIH = ? AND SAAT <= ?";
const char* const kMaxSiraSql = "SELECT MAX(SIRA) SON FROM ISLEM";
// pass() takes columns 2, 3 and 4 (CIHAZADI, KAPIADI, IPADRES) by position.
const char* const kPanelSql =
    "SELECT SIRA, MAKINENO, CIHAZADI, KAPIADI, IPADRES, PORTNO, SERINO, ROLE1, ROLE2 "
    "FROM PBAGLANTI WHERE MAKINENO = ?";
// The names follow the order of the time marks in pass(), not that of the statements above: the
// panel lookup comes before MAX(SIRA).
const char* const kStepNames[7] = {"tag", "card", "repeat window", "panel", "MAX(SIRA)", "insert", "commit"};

class BarePassages {
public:
    // The statements are built once and used again for each passage, so building them is outside
    // the timings. The connection is held by reference and must outlive this object.
    explicit BarePassages(data::Connection& db)
        : db_(db), tagQ_(db, kTagSql), cardQ_(db, kCardSql), lastQ_(db, kLastTimeSql), maxQ_(db, kMaxSiraSql),
          panelQ_(db, kPanelSql),
          insert_(
              db,
              "INSERT INTO ISLEM (KARTID, CARINO, DURUM, ISLEM, TURU, KARTNO, TCKIMLIKNO, PLAKANO, TIPI, "
              "GRUBU, FIRMADI, DEPARTMAN, BLOKADI, DAIRENO, CEPTELEFONU, TELEFONU, ZNO, ZADSOYAD, ADSOYAD, "
              "DURUM2, ETIKETNO, TARIH, SAAT, ISLEMTIPI, GIRISSAATI, CIKISSAATI, ACIKLAMA, PANELSERINO, "
              "PANELNO, PANELADI, KAPIAD, PANELIP, ACIKLAMA2, GECISTIPI, SIRA)" +
                  valuesFor(35)) {}

    // One passage of the read, its time and the time of each step recorded.
    void pass(const Read& r) {
        // Eight marks enclose seven steps: step k runs from t[k] to t[k + 1].
        Clock::time_point t[8];
        t[0] = Clock::now();

        tagQ_.set(0, r.tag).execute();
        // An unknown tag, or a value that is no integer, leaves 0 here. Cards are numbered from 1,
        // so the card lookup then comes back empty and the passage ends with an exception.
        int64_t cardId = 0;
        if (tagQ_.fetch()) {
            const Value v = tagQ_.value(0);
            cardId = std::get_if<int64_t>(&v) ? std::get<int64_t>(v) : 0;
        }
        tagQ_.close();
        t[1] = Clock::now();

        cardQ_.set(0, cardId).execute();
        // The values are copied out because the insert further down needs them after the cursor
        // has been closed.
        std::vector<Value> card;
        if (cardQ_.fetch()) {
            for (int c = 0; c < cardQ_.columnCount(); ++c) {
                card.push_back(cardQ_.value(c));
            }
        }
        cardQ_.close();
        if (card.empty()) {
            throw std::runtime_error("card " + std::to_string(cardId) + " not found");
        }
        t[2] = Clock::now();

        lastQ_.set(0, cardId).set(1, r.date).set(2, r.time).execute();
        Value last;
        if (lastQ_.fetch()) {
            last = lastQ_.value(0);
        }
        lastQ_.close();
        // A card may pass only once on a day in these runs. Read 20,000 brings card 1 back at
        // 13:33:20, finds its passage of 08:00:00 and throws, so a bare phase is limited to 20,000
        // reads.
        if (!data::isNull(last)) {
            throw std::runtime_error("card " + std::to_string(cardId) + " already passed that day");
        }
        t[3] = Clock::now();

        panelQ_.set(0, r.panel).execute();
        std::vector<Value> panel;
        // Reads to the end of the result and keeps the last row, so the last one counts if a
        // MAKINENO occurs more than once.
        while (panelQ_.fetch()) {
            panel.clear();
            for (int c = 0; c < panelQ_.columnCount(); ++c) {
                panel.push_back(panelQ_.value(c));
            }
        }
        if (panel.empty()) {
            throw std::runtime_error("panel " + std::to_string(r.panel) + " not found");
        }
        t[4] = Clock::now();

        maxQ_.execute();
        // An empty table gives a null maximum and the first number 1; a highest SIRA of 1,000,000
        // gives 1,000,001. This relies on nobody else inserting before the commit, which is why
        // bare passages run between reads or after the listener has stopped.
        int64_t sira = 1;
        if (maxQ_.fetch()) {
            const Value v = maxQ_.value(0);
            sira = std::get_if<int64_t>(&v) ? std::get<int64_t>(v) + 1 : 1;
        }
        maxQ_.close();
        t[5] = Clock::now();

        // KART columns in the order the insert takes them (indexes into the card query).
        static const int cardToRow[] = {0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
        // A null or a value that is not text becomes an empty string, so that the two name parts
        // can be joined.
        auto text = [](const Value& v) {
            return std::get_if<std::string>(&v) ? std::get<std::string>(v) : "";
        };
        // Parameters are filled strictly in the order of the insert's column list: 18 card columns
        // at 0 to 17, then 17 more from ADSOYAD at 18 to SIRA at 34, which makes the 35
        // placeholders. Moving one line here means moving its column too.
        int p = 0;
        for (int c : cardToRow) {
            insert_.set(p++, card[static_cast<std::size_t>(c)]);
        }
        // ADI and SOYADI are left out of cardToRow because the row holds them joined in one
        // column.
        insert_.set(p++, text(card[7]) + " " + text(card[8]));
        insert_.set(p++, std::string(gate::texts::kOnlineSource));
        insert_.set(p++, r.tag);
        insert_.set(p++, r.date);
        insert_.set(p++, r.time);
        insert_.set(p++, std::string(gate::texts::kEntry));
        // The entry time repeats SAAT, and the exit time that follows is stored as an empty value
        // because the passage is an entry.
        insert_.set(p++, r.time);
        insert_.set(p++, Value{});
        insert_.set(p++, std::string(gate::texts::kEntryApproved));
        insert_.set(p++, serialOf(r.panel));
        insert_.set(p++, std::to_string(r.panel));
        insert_.set(p++, panel[2]);
        insert_.set(p++, panel[3]);
        insert_.set(p++, panel[4]);
        insert_.set(p++, std::string(gate::texts::kTriggered));
        insert_.set(p++, std::string(gate::texts::kOnlineTagged));
        insert_.set(p++, sira);
        insert_.execute();
        t[6] = Clock::now();

        // The retaining commit makes the row permanent and keeps the transaction context, so the
        // next passage does not have to start a new transaction.
        db_.commitRetaining();
        t[7] = Clock::now();

        result_.perPassage.push_back(ms(t[7] - t[0]));
        for (int k = 0; k < 7; ++k) {
            result_.step[k].push_back(ms(t[k + 1] - t[k]));
        }
    }

    // Moves the figures out, so it is meant to be called once, after the last pass().
    BareResult take() { return std::move(result_); }

private:
    data::Connection& db_;
    data::Statement tagQ_, cardQ_, lastQ_, maxQ_, panelQ_, insert_;
    BareResult result_;
};

// Bare passages back to back.
BareResult bareRun(data::Connection& db, int day, int64_t reads) {
    BarePassages bare(db);
    // The clock starts after the statements have been built, so the rate covers passages only.
    const auto started = Clock::now();
    for (int64_t i = 0; i < reads; ++i) {
        bare.pass(readNumber(day, i));
    }
    BareResult out = bare.take();
    out.elapsed = Clock::now() - started;
    return out;
}

// The passage store's own calls, in the decision's order and with the row built as the decision
// builds it, each timed: where the decision's time goes, without UDP, TCP or the event loop.
struct StoreResult {
    // step[k] belongs to kStoreStepNames[k], with one entry per passage.
    std::vector<double> perPassage;
    std::vector<double> step[6];
};
const char* const kStoreStepNames[6] = {"cardIdForTag", "card", "mayLog", "panel", "row building", "store"};

// Needs a day without passages of these cards: a read that the repeat window turns down ends the
// run with an exception, since a passage without its store step would not compare with the others.
StoreResult storeRun(gate::PassageStore& store, int day, int64_t reads, int window) {
    StoreResult out;
    for (int64_t i = 0; i < reads; ++i) {
        const Read r = readNumber(day, i);
        // Seven marks for six steps; "row building" is the stretch without a store call of its own
        // except fillFromCard.
        Clock::time_point t[7];
        t[0] = Clock::now();
        const auto cardId = store.cardIdForTag(r.tag);
        t[1] = Clock::now();
        // With an unknown tag the card lookup is skipped, and the check below turns the empty card
        // into an exception.
        const auto card = cardId ? store.card(*cardId) : std::nullopt;
        t[2] = Clock::now();
        // The order matters: mayLog is asked only once the card is known to be there. Its time
        // still lands in the "mayLog" step, since t[2] is taken just before.
        if (!card || !store.mayLog(card->sira, r.date, r.time, window)) {
            throw std::runtime_error("read " + std::to_string(i) + " would not be logged");
        }
        t[3] = Clock::now();
        const auto panel = store.panel(r.panel);
        t[4] = Clock::now();
        gate::PassageRow row;
        gate::PassageStore::fillFromCard(row, *card);
        row.set("DURUM2", gate::texts::kOnlineSource);
        row.set("ETIKETNO", r.tag);
        row.set("TARIH", r.date);
        row.set("SAAT", r.time);
        row.set("ISLEMTIPI", gate::texts::kEntry);
        row.set("GIRISSAATI", r.time);
        row.set("CIKISSAATI", Value{});
        row.set("ACIKLAMA", gate::texts::kEntryApproved);
        row.set("PANELSERINO", serialOf(r.panel));
        row.set("PANELNO", std::to_string(r.panel));
        // Without a panel the three fields stay unset and the row is stored all the same, unlike
        // in BarePassages::pass, which throws.
        if (panel) {
            row.set("PANELADI", panel->cihazAdi);
            row.set("KAPIAD", panel->kapiAdi);
            row.set("PANELIP", panel->ipAdres);
        }
        row.set("ACIKLAMA2", gate::texts::kTriggered);
        row.set("GECISTIPI", gate::texts::kOnlineTagged);
        t[5] = Clock::now();
        store.store(row);
        t[6] = Clock::now();
        out.perPassage.push_back(ms(t[6] - t[0]));
        for (int k = 0; k < 6; ++k) {
            out.step[k].push_back(ms(t[k + 1] - t[k]));
        }
    }
    return out;
}

// The plan the server chooses for a statement, without running it.
struct Plan {
    // legacy is the short form that readsWhole searches, detailed is only printed. Callers look at
    // error first and leave the plans alone when it is set.
    std::string legacy, detailed, error;
};

Plan planOf(data::Connection& db, const char* sql) {
    Plan plan;
    Firebird::IMaster* master = Firebird::fb_get_master_interface();
    Firebird::ThrowStatusWrapper status(master->getStatus());
    Firebird::IStatement* stmt = nullptr;
    try {
        // The length 0 tells Firebird that the text ends with a null character, and 3 is the SQL
        // dialect. The two flags ask for both plan forms along with the prepare, and nothing is
        // executed.
        stmt = db.attachment()->prepare(&status, db.transaction(), 0, sql, 3,
                                        Firebird::IStatement::PREPARE_PREFETCH_LEGACY_PLAN |
                                            Firebird::IStatement::PREPARE_PREFETCH_DETAILED_PLAN);
        const char* legacy = stmt->getPlan(&status, false);
        const char* detailed = stmt->getPlan(&status, true);
        // The texts belong to the statement, so they are copied before it is freed. A null becomes
        // an empty string.
        plan.legacy = legacy ? legacy : "";
        plan.detailed = detailed ? detailed : "";
        stmt->free(&status);
        // A successful free() has already given up the interface. Clearing the pointer keeps the
        // handler below from releasing it twice, while a failing free() leaves it set for
        // release().
        stmt = nullptr;
    } catch (const Firebird::FbException& e) {
        char text[1024];
        master->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
        plan.error = text;
        if (stmt) {
            stmt->release();
        }
    }
    // Reached on success and after a Firebird error alike, because the handler does not throw
    // again; the status object has to be disposed of by hand.
    status.dispose();
    return plan;
}

// Tables a passage must never read from end to end.
bool readsWhole(const std::string& legacyPlan) {
    // The panel table is not in the list, so a natural read of its 50 rows is not reported.
    for (const char* table : {"ISLEM", "KARTETIKET", "KART"}) {
        const std::string natural = std::string(table) + " NATURAL";
        for (std::size_t at = legacyPlan.find(natural); at != std::string::npos;
             at = legacyPlan.find(natural, at + 1)) {
            // The character before the name must be a space, a bracket or the start of the text.
            // "PLAN (KART NATURAL)" counts, while a longer table name that merely ends in KART
            // does not.
            if (at == 0 || legacyPlan[at - 1] == ' ' || legacyPlan[at - 1] == '(') {
                return true;
            }
        }
    }
    return false;
}

// The repeat-window lookup on a stored day that holds its full share of passages, as the
// gate asks it and with the card's index named, for the same cards.
void repeatWindowOnStoredDay(data::Connection& db, int64_t reads) {
    // Taken from the filled year, because the phases run on days that begin empty and would not
    // show what the lookup costs on a full one.
    const data::Date day{2025, 7, 2};
    data::Statement n(db, "SELECT COUNT(*) FROM ISLEM WHERE TARIH = ?");
    n.set(0, day).execute();
    const Value stored = n.fetch() ? n.value(0) : Value{};
    n.close();
    const std::string byCard = std::string(kLastTimeSql) + " PLAN (ISLEM INDEX (ISLEM_KARTID))";
    const std::pair<const char*, std::string> variants[] = {{"as the gate asks", kLastTimeSql},
                                                            {"naming ISLEM_KARTID", byCard}};
    // More than 2000 lookups are not made, whatever --reads says.
    const int64_t count = std::min<int64_t>(reads, 2000);
    std::printf("\nrepeat-window lookup on %s, a stored day with %lld passages, %lld cards:\n",
                day.text().c_str(),
                static_cast<long long>(std::get_if<int64_t>(&stored) ? std::get<int64_t>(stored) : -1),
                static_cast<long long>(count));
    // One list per variant, filled for the same cards in the same order, so that the answers can
    // be compared index by index.
    std::vector<Value> answers[2];
    for (int k = 0; k < 2; ++k) {
        data::Statement q(db, variants[k].second);
        std::vector<double> took;
        for (int64_t i = 0; i < count; ++i) {
            const auto t0 = Clock::now();
            // Steps of 7 spread the lookups over the card numbers: 1, 8, 15 and so on up to 13,994
            // for the 2000th, with no card twice. The time 23:59:59 lets the whole day's passages
            // count.
            q.set(0, (i * 7) % kCards + 1).set(1, day).set(2, data::Time{23, 59, 59, 0}).execute();
            answers[k].push_back(q.fetch() ? q.value(0) : Value{});
            q.close();
            took.push_back(ms(Clock::now() - t0));
        }
        printFigures(variants[k].first, figures(took));
        std::string plan = planOf(db, variants[k].second.c_str()).legacy;
        // Drops the line break and spaces in front of the plan. With an empty plan the search
        // finds nothing and the erase simply leaves it empty.
        plan.erase(0, plan.find_first_not_of("\n "));
        std::printf("  %-34s %s\n", "", plan.c_str());
    }
    std::size_t differ = 0, found = 0;
    for (std::size_t i = 0; i < answers[0].size(); ++i) {
        // Each comparison adds 0 or 1, so this counts the cards on which the two variants
        // disagree; a null on both sides is an agreement.
        differ += answers[0][i] != answers[1][i];
        found += !data::isNull(answers[0][i]);
    }
    std::printf("  both give the same answer for %zu of %zu cards (%zu had passed that day)\n",
                answers[0].size() - differ, answers[0].size(), found);
}

struct Options {
    std::optional<std::string> db;
    int64_t reads = 5000;
    int64_t saturation = 0; // as many as --reads unless given
    std::size_t inFlight = 32;
    std::optional<bool> forcedWrites; // as the file has it unless given
    bool cardTimeIndex = false;
};

int usage() {
    std::fprintf(stderr, "usage: gate_bench [--db PATH] [--reads N] [--saturation N] [--inflight K]\n"
                         "                  [--forced-writes on|off] [--card-time-index]\n");
    return 2;
}

// An empty result stands for any command line that is not understood, and main answers it with the
// usage text and exit code 2.
std::optional<Options> parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Handled first because it is the only option without a value; the code after it takes the
        // next argument as the value.
        if (a == "--card-time-index") {
            o.cardTimeIndex = true;
            continue;
        }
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
        } else if (a == "--forced-writes" && (v == "on" || v == "off")) {
            o.forcedWrites = v == "on";
        } else {
            return std::nullopt;
        }
    }
    // Filled in after the loop, so --saturation follows --reads wherever the two stand on the
    // command line.
    if (o.saturation == 0) {
        o.saturation = o.reads;
    }
    // atoll gives 0 for text that is no number, so "--reads abc" is turned down here together with
    // 0 and negative counts.
    if (o.reads < 1 || o.saturation < 1 || o.inFlight < 1) {
        return std::nullopt;
    }
    return o;
}

} // namespace

// Prepares the database, runs the paced and saturated phases through the real listener, then the
// database-only runs, and prints the figures. The exit code is 0 when both listener phases
// completed, 1 for a failure or an incomplete phase and 2 for wrong options; goals that were not
// met do not change it.
int main(int argc, char** argv) {
    const auto opt = parse(argc, argv);
    if (!opt) {
        return usage();
    }
    const TempFolder folder("parkora-bench-");
    const fs::path& tmp = folder.path();

    // The filled database, and the copy this run changes.
    const std::string kept = opt->db ? *opt->db : (tmp / "PARKORA.GDB").string();
    // Without --db the file in the temporary folder is used directly and no copy is made.
    std::string work = kept;
    try {
        if (fs::exists(kept)) {
            const auto t0 = Clock::now();
            // A kept file with other counts would give figures that cannot be compared, so the run
            // stops instead of filling over it.
            if (!hasTheCounts(kept)) {
                std::fprintf(stderr,
                             "%s exists without the expected counts; remove it to have it filled again\n",
                             kept.c_str());
                return 1;
            }
            std::printf("reusing %s (counts checked in %.1f s)\n", kept.c_str(),
                        ms(Clock::now() - t0) / 1000);
        } else {
            fillDatabase(kept);
        }
        if (opt->db) {
            work = (tmp / "PARKORA.GDB").string();
            const auto t0 = Clock::now();
            fs::copy_file(kept, work);
            std::printf("working on a copy: %s (%.1f s to copy %.0f MB)\n", work.c_str(),
                        ms(Clock::now() - t0) / 1000, static_cast<double>(fs::file_size(work)) / 1e6);
        }
        // Done by path before the connection below is opened; forcedWrites(*db) then reads the
        // setting back, so the printed value is what the file really has.
        if (opt->forcedWrites) {
            setForcedWrites(work, *opt->forcedWrites);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "setup failed: %s\n", e.what());
        return 1;
    }

    // The listener is served by Qt's event loop, so the application object is created ahead of it.
    QCoreApplication app(argc, argv);
    Probe probe;
    // Port 0 lets the system choose a free TCP port, which port() reports. The callback keeps a
    // reference to probe, so probe is declared first and outlives the panel.
    tools::RelayPanel relayPanel(0, [&](const std::string& line) { probe.relayLine(line); });

    std::unique_ptr<data::Connection> db;
    bool syncWrites = true;
    try {
        db = std::make_unique<data::Connection>(paramsFor(work));
        syncWrites = forcedWrites(*db);
        if (opt->cardTimeIndex) {
            const auto t0 = Clock::now();
            db->executeImmediate(
                "CREATE DESCENDING INDEX BENCH_ISLEM_KARTID_DESC ON ISLEM (KARTID, TARIH, SAAT)");
            // Firebird puts the new index into effect at the commit, so this comes before any
            // statement that should be planned with it.
            db->commit();
            std::printf("added a descending index on ISLEM (KARTID, TARIH, SAAT) to the copy in %.1f s\n",
                        ms(Clock::now() - t0) / 1000);
        }
        // There is no WHERE, so each panel row gets the simulated panel's port. It is committed
        // before the first read, or the commands would go to the ports from the filled database.
        db->execute("UPDATE PBAGLANTI SET PORTNO = :PORT", {{"PORT", std::to_string(relayPanel.port())}});
        db->commit();
    } catch (const data::DbError& e) {
        std::fprintf(stderr, "cannot open %s: %s\n", work.c_str(), e.what());
        return 1;
    }

    TimedRelaySender relay;
    // The decision works on the same connection as the bare passages, so that both share one page
    // cache and one set of settings.
    gate::PassageDecision decision(*db, relay, gate::readRepeatWindow(*db));
    decision.setOnStored([&](int64_t) { probe.stored(); });
    // The result reaches the probe after handle() has returned, whereas stored() is called from
    // within the decision; waitFor compares counts and so does not depend on which comes first.
    gate::UdpListener listener([&](std::string_view datagram) {
        const auto t0 = Clock::now();
        const gate::ReadResult r = decision.handle(datagram);
        probe.handled(r, t0, Clock::now());
    });
    // As the gate runner and the console wire it: reads already waiting together share a commit.
    listener.setBatchHandlers([&] { decision.beginBatch(); }, [&] { decision.endBatch(); });
    std::string error;
    // UDP port 0 again means a free port, so the benchmark can run beside a working gate.
    if (gate::startListener(*db, listener, 0, &error) != gate::ListenerStart::Running) {
        std::fprintf(stderr, "listener did not start: %s\n", error.c_str());
        return 1;
    }
    const int port = listener.port();
    std::printf("listener on UDP %d, panels' relay port TCP %d, repeat window %d s, forced writes %s\n", port,
                relayPanel.port(), decision.repeatWindow(), syncWrites ? "on" : "off");

    // Each phase passes on a day of its own; the bare run repeats the paced run's reads.
    enum Day { kWarmupDay, kPacedDay, kSaturatedDay, kPairedDay, kBareDay, kStoreDay };
    // The warm-up runs at most 200 reads, or fewer with a smaller --reads, and its figures are not
    // printed.
    const int64_t warmup = std::min<int64_t>(200, opt->reads);
    PhaseResult warm, paced, saturated;
    BareResult paired;
    std::string senderError;
    // The reads are sent from a thread of their own because the main thread must stay in the event
    // loop: waiting for a decision there would keep the decision from being made.
    std::thread sender([&] {
        try {
            warm = pacedRun(probe, port, kWarmupDay, warmup);
            // Throws away the warm-up's relay times so that they do not count into the paced run.
            relay.take();
            // After each read, once the listener is idle again, one bare passage of the same
            // kind: both see the disk and the caches in the same state.
            {
                BarePassages bare(*db);
                // The bare passage uses the decision's connection from this thread, so it belongs
                // in the gap between two reads. It passes the same cards on another day, where the
                // card's paced passage does not show up in the lookup.
                paced = pacedRun(probe, port, kPacedDay, opt->reads,
                                 [&](int64_t i) { bare.pass(readNumber(kPairedDay, i)); });
                paired = bare.take();
            }
            paced.relaySendMs = relay.take();
            saturated = saturationRun(probe, port, kSaturatedDay, opt->saturation, opt->inFlight);
            saturated.relaySendMs = relay.take();
        } catch (const std::exception& e) {
            // An exception that left the thread function would end the process, so its text is
            // kept for main to print after the join.
            senderError = e.what();
        }
        // Posted to the main thread, and also after an exception, since app.exec() returns only on
        // quit. As a queued call it is not lost even if the sender finishes before the loop has
        // started.
        QMetaObject::invokeMethod(
            &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    app.exec();
    // The join comes before the results are read: the sender thread wrote them, and nothing else
    // guards them.
    sender.join();
    // From here on the main thread alone uses the connection, which the later database runs need.
    listener.stop();
    if (!senderError.empty()) {
        std::fprintf(stderr, "sender failed: %s\n", senderError.c_str());
        return 1;
    }

    const Latencies pl = latencies(paced, kPacedDay);
    const Latencies sl = latencies(saturated, kSaturatedDay);
    const Figures toRelay = figures(pl.toRelay), toCommit = figures(pl.toCommit), handle = figures(pl.handle);
    // Only reads logged with their relay command count: 5000 of them in 2.5 s give 2000
    // passages/s.
    const double sustained = static_cast<double>(sl.logged) / (ms(saturated.elapsed) / 1000);

    std::printf("\nreal path, paced (one read in flight): %zu reads, %zu logged with relay, %zu otherwise, "
                "%zu relay lines for another panel%s%s\n",
                paced.sentAt.size(), pl.logged, pl.other, pl.panelMismatch,
                paced.complete ? "" : "; INCOMPLETE: ", paced.note.c_str());
    printFigures("read -> relay line at panel", toRelay);
    printFigures("read -> row committed", toCommit);
    printFigures("read -> handler starts", figures(pl.toHandler));
    printFigures("handler (decision.handle)", handle);
    printDrift("handler", pl.handle);
    printFigures("of it: relay send (connect, write)", figures(paced.relaySendMs));
    // This median is the base of both latency ratios in the summary. It is taken from the
    // interleaved passages, not from the back-to-back run.
    const Figures pairedPer = figures(paired.perPassage);
    std::printf("  bare passages, one after each read:\n");
    printFigures("per passage", pairedPer);
    for (int k = 0; k < 7; ++k) {
        printFigures(kStepNames[k], figures(paired.step[k]));
    }

    std::printf(
        "\nreal path, saturated (at most %zu in flight): %zu reads, %zu logged with relay, %zu otherwise "
        "in %.2f s%s%s\n",
        opt->inFlight, saturated.sentAt.size(), sl.logged, sl.other, ms(saturated.elapsed) / 1000,
        saturated.complete ? "" : "; INCOMPLETE: ", saturated.note.c_str());
    std::printf("  sustained %.0f passages/s\n", sustained);
    printFigures("read -> relay line (under load)", figures(sl.toRelay));
    printFigures("read -> row committed (under load)", figures(sl.toCommit));
    printFigures("handler (under load)", figures(sl.handle));
    printDrift("handler (under load)", sl.handle);
    printFigures("of it: relay send (under load)", figures(saturated.relaySendMs));

    BareResult bare;
    StoreResult steps;
    // These runs can throw on a card that already passed, a panel that is not found or a database
    // error; the figures printed so far remain, and the exit code is 1.
    try {
        bare = bareRun(*db, kBareDay, opt->reads);
        steps = storeRun(decision.store(), kStoreDay, opt->reads, decision.repeatWindow());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bare database run failed: %s\n", e.what());
        return 1;
    }
    const Figures barePer = figures(bare.perPassage);
    const double bareRate = static_cast<double>(bare.perPassage.size()) / (ms(bare.elapsed) / 1000);
    std::printf("\nbare database work back to back, %zu passages (5 lookups, insert, commit retaining):\n",
                bare.perPassage.size());
    printFigures("per passage", barePer);
    for (int s = 0; s < 7; ++s) {
        printFigures(kStepNames[s], figures(bare.step[s]));
    }
    printDrift("per passage", bare.perPassage);
    // Index 2 is the repeat-window lookup; its drift shows whether the lookup grows dearer as the
    // day fills up.
    printDrift("repeat window", bare.step[2]);
    std::printf("  %.0f passages/s\n", bareRate);

    std::printf("\nthe passage store's calls, %zu passages, no UDP, TCP or event loop:\n",
                steps.perPassage.size());
    printFigures("per passage", figures(steps.perPassage));
    for (int k = 0; k < 6; ++k) {
        printFigures(kStoreStepNames[k], figures(steps.step[k]));
    }

    std::printf("\nplans:\n");
    // Collected over the lookups for the summary line; one statement is enough to set a flag, and
    // it stays set.
    bool natural = false, windowNotByCard = false;
    const std::pair<const char*, const char*> lookups[] = {{"tag", kTagSql},
                                                           {"card", kCardSql},
                                                           {"repeat window", kLastTimeSql},
                                                           {"MAX(SIRA)", kMaxSiraSql},
                                                           {"panel", kPanelSql}};
    for (const auto& [name, sql] : lookups) {
        const Plan p = planOf(*db, sql);
        // A statement that cannot be prepared is reported and skipped, and it leaves the two flags
        // as they were.
        if (!p.error.empty()) {
            std::printf("  %-14s cannot prepare: %s\n", name, p.error.c_str());
            continue;
        }
        const bool whole = readsWhole(p.legacy);
        natural = natural || whole;
        // The repeat window wants the card's passages of the day, not every passage of the day.
        const bool notByCard =
            std::string_view(sql) == kLastTimeSql && p.legacy.find("KARTID") == std::string::npos;
        // The test looks for KARTID among the index names in the plan: INDEX (ISLEM_KARTID)
        // satisfies it, as does the index added by --card-time-index, while an index on the date
        // alone does not.
        windowNotByCard = windowNotByCard || notByCard;
        std::string legacy = p.legacy;
        legacy.erase(0, legacy.find_first_not_of("\n "));
        std::printf("  %-14s %s%s\n", name, legacy.c_str(),
                    whole       ? "   <-- NATURAL: reads the whole table"
                    : notByCard ? "   <-- walks every passage of the day, not the card's"
                                : "");
        std::string detailed = p.detailed;
        // Each line break is replaced by five characters, a break and four spaces, and the search
        // goes on five further. Without that step it would find the same break again and never
        // end.
        for (std::size_t at = 0; (at = detailed.find('\n', at)) != std::string::npos; at += 5) {
            detailed.replace(at, 1, "\n    ");
        }
        std::printf("   %s\n", detailed.c_str());
    }

    repeatWindowOnStoredDay(*db, opt->reads);

    // 2.6 ms from read to commit against 2.0 ms for a bare passage gives 1.30, which still meets
    // the goal below.
    const double ratio = toCommit.median / pairedPer.median;
    const double handlerRatio = handle.median / pairedPer.median;
    // Turned the other way round from a speed-up: above 1, the bare work gets through more
    // passages per second than the real path.
    const double throughputRatio = bareRate / sustained;
    std::printf("\nsummary\n");
    std::printf("  read->relay median %.3f ms p99 %.3f ms\n", toRelay.median, toRelay.p99);
    std::printf("  read->commit median %.3f ms p99 %.3f ms\n", toCommit.median, toCommit.p99);
    std::printf("  sustained %.0f passages/s\n", sustained);
    std::printf("  bare db per passage median %.3f ms, %.0f passages/s\n", pairedPer.median, bareRate);
    std::printf("    (median of the bare passages made one after each paced read; passages/s back to back,\n"
                "    where the median is %.3f ms)\n",
                barePer.median);
    std::printf("  ratio %.2f (read->commit median / bare median; the handler alone %.2f)\n", ratio,
                handlerRatio);
    std::printf("  throughput ratio %.2f (bare passages/s / sustained passages/s)\n", throughputRatio);
    std::printf("  plans: %s%s\n",
                natural ? "NATURAL read on a passage table (see above)" : "all lookups use indexes",
                windowNotByCard ? "; the repeat window walks every passage of the day (see above)" : "");
    std::printf("  goals: ratio <= 1.3 %s, p99 read->relay < 5 ms %s, >= 1000 passages/s %s\n",
                ratio <= 1.3 ? "met" : "NOT met", toRelay.p99 < 5 ? "met" : "NOT met",
                sustained >= 1000 ? "met" : "NOT met");

    db.reset();
    return paced.complete && saturated.complete ? 0 : 1;
}
