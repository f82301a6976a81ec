// The console against a database of a busy site's size: how long after the login it shows the
// newest passage, what a page of the passage log costs while the operator scrolls down through
// it, and how the process's memory moves meanwhile. Prints its figures; asserts nothing.
//
//   console_bench [--db PATH] [--runs N] [--rows N]
//
// The database is the gate benchmark's: 1,000,000 passages over 2025, 20,000 cards with two tags
// each, 50 panels, one institution row. --db names the filled file kept between runs (filled
// there when missing); each run copies it to a temporary folder first and touches only the copy.
// Without --db the database is filled in the temporary folder.
// --runs: consoles started for the start-up figures, per connection (default 20).
// --rows: rows of the log scrolled through (default 10000).
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "app/console/console_grids.h"
#include "app/console/frmmain.h"
#include "bench_db.h"
#include "cards/prompt.h"
#include "cards/record_set.h"
#include "data/clock.h"
#include "data/database.h"
#include "data/schema.h"
#include "gate/listener.h"
#include "gate/passage.h"
#include "session/data_module.h"
#include "session/settings.h"
#include "ui/record_set_model.h"

#include <firebird/Interface.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTableView>
#include <QUdpSocket>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace parkora;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using data::Value;

using namespace parkora::bench;

namespace {

constexpr auto kGiveUp = std::chrono::seconds(10); // a console that shows nothing by then is reported

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// ---------------------------------------------------------------------------------------------
// Figures

struct Figures {
    std::size_t count = 0;
    double median = 0, p95 = 0, p99 = 0, min = 0, max = 0, mean = 0;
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
    f.p95 = rank(0.95);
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

void printFigures(const char* what, const std::vector<double>& v) {
    const Figures f = figures(v);
    std::printf("  %-44s n=%-5zu median %8.3f  p95 %8.3f  p99 %8.3f  min %8.3f  max %8.3f ms\n", what,
                f.count, f.median, f.p95, f.p99, f.min, f.max);
}

// Medians of the first and of the last tenth of a series, in the order measured: whether the
// cost moves as the window grows.
void printDrift(const char* what, const std::vector<double>& v) {
    const std::size_t tenth = v.size() / 10;
    if (tenth == 0) {
        return;
    }
    const Figures first = figures({v.begin(), v.begin() + static_cast<std::ptrdiff_t>(tenth)});
    const Figures last = figures({v.end() - static_cast<std::ptrdiff_t>(tenth), v.end()});
    std::printf("  %-44s first tenth median %.3f ms, last tenth median %.3f ms\n", what, first.median,
                last.median);
}

// ---------------------------------------------------------------------------------------------
// The filled database, as the gate benchmark fills it (the same rows, so that either benchmark
// can reuse a file the other filled).

long residentKb() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// What malloc has handed out and not had back, in KiB.
long heapInUseKb() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long>((m.uordblks + m.hblkhd) / 1024);
}

// The bytes the record set's window holds: each row's vector and the text that does not fit
// inside a string itself.
std::size_t windowBytes(const cards::RecordSet& set) {
    const std::size_t inPlace = std::string().capacity();
    std::size_t bytes = 0;
    for (int i = 0; i < set.rowsInWindow(); ++i) {
        const auto& row = set.windowRow(i);
        bytes += sizeof row + row.capacity() * sizeof(Value);
        for (const Value& v : row) {
            const std::string* s = std::get_if<std::string>(&v);
            if (const auto* b = std::get_if<data::Bytes>(&v)) {
                s = &b->data;
            }
            if (s && s->capacity() > inPlace) {
                bytes += s->capacity() + 1;
            }
        }
    }
    return bytes;
}

struct MemorySample {
    int rows = 0; // rows scrolled through (the current row's number, from 1)
    long rssKb = 0;
    long heapKb = 0;
    int windowRows = 0;
    std::size_t windowBytes = 0;
};

// ---------------------------------------------------------------------------------------------
// The console

quint16 freeUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// The newest passage as the details area shows it, read on a connection of its own.
struct Newest {
    int64_t sira = 0;
    Value carino;
    std::vector<std::pair<const char*, QString>> labels; // label object name, text
};

Newest readNewest(data::Connection& db) {
    static const std::pair<const char*, const char*> shown[] = {
        {"adSoyad", "ADSOYAD"}, {"firmaAdi", "FIRMADI"}, {"blokAdi", "BLOKADI"}, {"daireNo", "DAIRENO"},
        {"plakaNo", "PLAKANO"}, {"tarih", "TARIH"},      {"saat", "SAAT"},       {"aciklama", "ACIKLAMA"}};
    std::string sql = "SELECT FIRST 1 SIRA, CARINO";
    for (const auto& [label, column] : shown) {
        sql += std::string(", ") + column;
    }
    sql += " FROM ISLEM ORDER BY SIRA DESC";
    data::Statement q(db, sql);
    q.execute();
    Newest n;
    if (q.fetch()) {
        const Value sira = q.value(0);
        n.sira = std::get_if<int64_t>(&sira) ? std::get<int64_t>(sira) : 0;
        n.carino = q.value(1);
        for (std::size_t i = 0; i < std::size(shown); ++i) {
            n.labels.emplace_back(shown[i].first, ui::displayText(q.value(static_cast<int>(i) + 2)));
        }
    }
    q.close();
    return n;
}

QTableView* logGrid(const app::frmmain& console) {
    return console.findChild<QTableView*>(QStringLiteral("logGrid"));
}

ui::RecordSetModel* logModel(const app::frmmain& console) {
    QTableView* grid = logGrid(console);
    return grid ? dynamic_cast<ui::RecordSetModel*>(grid->model()) : nullptr;
}

// The grid's first row is the newest passage and current, and the details area shows it.
bool showsNewest(const app::frmmain& console, const Newest& newest) {
    QTableView* grid = logGrid(console);
    const QAbstractItemModel* model = grid ? grid->model() : nullptr;
    if (!model || model->rowCount() == 0 || grid->currentIndex().row() != 0 ||
        model->index(0, 0).data().toString() != QString::number(newest.sira)) {
        return false;
    }
    for (const auto& [name, text] : newest.labels) {
        const auto* label = console.findChild<QLabel*>(QString::fromUtf8(name));
        if (!label || label->text() != text) {
            return false;
        }
    }
    return true;
}

// Notes that each watched widget was painted after arm().
class PaintWatch : public QObject {
public:
    void watch(QObject* o) {
        o->installEventFilter(this);
        ++watched_;
    }
    void arm() {
        armed_ = true;
        painted_.clear();
    }
    bool allPainted() const { return painted_.size() == watched_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (armed_ && e->type() == QEvent::Paint) {
            painted_.insert(o);
        }
        return false;
    }

private:
    std::size_t watched_ = 0;
    bool armed_ = false;
    std::set<QObject*> painted_;
};

void drainEvents() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

struct Environment {
    session::Settings& settings;
    cards::QueuedPrompt& prompt;
    const data::Clock& clock;
    const Newest& newest;
};

// One console started as the program starts it, up to the newest passage painted.
struct StartUp {
    std::unique_ptr<app::frmmain> console;
    double startUpMs = 0; // login done until the start-up steps returned
    double readyMs = 0;   // login done until the newest row is shown and painted
    bool ready = false;
    cards::RecordSet::Stats logStats;
};

StartUp startConsole(session::DataModule& dm, const Environment& env) {
    StartUp s;
    s.console = std::make_unique<app::frmmain>(dm, env.settings, env.prompt, env.clock);
    app::frmmain& console = *s.console;
    PaintWatch watch;
    watch.watch(logGrid(console)->viewport());
    watch.watch(console.findChild<QLabel*>(QStringLiteral("adSoyad")));
    Clock::time_point loginDone;
    console.setLoginStep([&](QWidget*) {
        // The login screen's own loop paints the console behind it.
        drainEvents();
        dm.session.loginName = "yonetici yonetici";
        dm.session.loginState = session::LoginState::Ok;
        watch.arm();
        loginDone = Clock::now();
        return true;
    });
    console.setMemberSearch([](QWidget*) { return int64_t{0}; });
    console.resize(1500, 850);
    console.show();
    console.startUp();
    const auto returned = Clock::now();
    s.startUpMs = ms(returned - loginDone);
    for (auto now = returned;; now = Clock::now()) {
        if (showsNewest(console, env.newest) && watch.allPainted()) {
            s.ready = true;
            s.readyMs = ms(now - loginDone);
            break;
        }
        if (now - loginDone > kGiveUp) {
            break;
        }
        QCoreApplication::processEvents();
    }
    if (const ui::RecordSetModel* model = logModel(console)) {
        s.logStats = model->recordSet().stats();
    }
    return s;
}

void closeConsole(std::unique_ptr<app::frmmain>& console) {
    if (console) {
        console->close();
        console.reset();
        drainEvents();
    }
}

void reportPrompts(cards::QueuedPrompt& prompt) {
    for (const auto& a : prompt.asked()) {
        std::printf("  (the console said: %s)\n", a.text.c_str());
    }
    prompt.clear();
}

struct StartUpSeries {
    std::vector<double> startUp, ready;
    double firstReady = -1;
    int notReady = 0;
    cards::RecordSet::Stats logStats;
};

void printStartUps(const char* title, const StartUpSeries& s) {
    std::printf("%s\n", title);
    printFigures("login done -> start-up steps returned", s.startUp);
    printFigures("login done -> newest row shown and painted", s.ready);
    std::printf("  first console %.3f ms; %d of %zu consoles never showed the newest row\n", s.firstReady,
                s.notReady, s.ready.size() + static_cast<std::size_t>(s.notReady));
    std::printf("  the log read %lld rows in %lld queries to start\n",
                static_cast<long long>(s.logStats.rowsRead), static_cast<long long>(s.logStats.queries));
}

void addStartUp(StartUpSeries& series, StartUp& s, cards::QueuedPrompt& prompt) {
    if (s.ready) {
        series.startUp.push_back(s.startUpMs);
        series.ready.push_back(s.readyMs);
        if (series.firstReady < 0) {
            series.firstReady = s.readyMs;
        }
    } else {
        ++series.notReady;
    }
    series.logStats = s.logStats;
    closeConsole(s.console);
    reportPrompts(prompt);
}

// The start-up steps after the login one by one, as often as the consoles were started: where
// the start-up time goes. On `kept`, or (without it) each time on the database opened anew.
void printStartUpSteps(session::DataModule* kept, const Environment& env, int runs, const char* title) {
    std::vector<double> rollback, operatorRow, event, panels, log, listener, institution;
    auto time = [](std::vector<double>& into, auto&& step) {
        const auto t0 = Clock::now();
        step();
        into.push_back(ms(Clock::now() - t0));
    };
    for (int i = 0; i < runs; ++i) {
        std::unique_ptr<session::DataModule> opened;
        if (!kept) {
            opened = std::make_unique<session::DataModule>(env.settings);
        }
        session::DataModule& dm = kept ? *kept : *opened;
        data::Connection& db = dm.db();
        time(rollback, [&] { db.rollback(); });
        time(operatorRow, [&] {
            data::Statement q(db, "SELECT * FROM PERSONEL WHERE KULLANICI = :KULLANICI");
            q.set("KULLANICI", std::string("yonetici yonetici"));
            q.execute();
            while (q.fetch()) {
            }
            q.close();
        });
        time(event, [&] { db.registerEvent(app::frmmain::kPassageEvent, [] {}).reset(); });
        time(panels, [&] {
            cards::RecordSet set(db, env.prompt, app::panelDefinition());
            set.open();
        });
        time(log, [&] {
            cards::RecordSet set(db, env.prompt, app::logDefinition());
            set.open();
        });
        time(listener, [&] {
            gate::UdpListener udp([](std::string_view) {});
            std::string error;
            gate::startListener(db, udp, static_cast<quint16>(env.settings.listenerPort()), &error);
            udp.stop();
        });
        time(institution, [&] {
            gate::readRepeatWindow(db);
            dm.institutionSettings();
        });
    }
    std::printf("%s\n", title);
    printFigures("rollback after the login", rollback);
    printFigures("operator row (PERSONEL)", operatorRow);
    printFigures("passage event registered and dropped", event);
    printFigures("panel table opened (first page of 20)", panels);
    printFigures("passage log opened (first page of 55)", log);
    printFigures("listener started (UPDATE PBAGLANTI + commit)", listener);
    printFigures("institution row and repeat window", institution);
}

// ---------------------------------------------------------------------------------------------
// Scrolling

struct ScrollRun {
    std::vector<double> pageKeyMs;        // a key press that read a page: press until painted
    std::vector<double> pageReadMs;       // the same key press until the page was read
    std::vector<double> pageInsertMs;     // the page read until the grid was told of its rows
    std::vector<double> pageKeyHandledMs; // the same key press until the grid had handled it
    std::vector<double> pageEventsMs;     // the events run after it (the repaint among them)
    std::vector<double> plainKeyMs;       // a key press within the rows read
    std::vector<double> plainEventsMs;
    std::vector<MemorySample> memory;
    int pages = 0;
    int extraPages = 0;    // key presses that read more than one page
    int readInHandler = 0; // pages read while the grid handled the key (not later, from its timer)
    int drops = 0;         // times the window dropped rows at an end
    int skipped = 0;       // rows the current row jumped over
    int disagreeing = 0;   // key presses after which the grid's current row was not the details' row
    cards::RecordSet::Stats stats;
    std::string note;
};

MemorySample sample(const cards::RecordSet& set, int rows) {
    return {rows, residentKb(), heapInUseKb(), set.rowsInWindow(), windowBytes(set)};
}

// The details area follows the data set's current row: whether the grid's current row is the
// same one.
bool currentAgrees(const QTableView* grid, const ui::RecordSetModel* model) {
    const QString shown = model->index(grid->currentIndex().row(), 0).data().toString();
    return ui::displayText(model->recordSet().value("SIRA")) == shown;
}

// The operator goes down the log with the arrow key until the current row is row `rows`: each
// press is sent to the grid, then the console's events run (the details follow the row and
// the grid repaints). The grid reads the next page itself when its last row comes into view.
ScrollRun scrollByKeys(app::frmmain& console, int rows) {
    ScrollRun r;
    QTableView* grid = logGrid(console);
    ui::RecordSetModel* model = logModel(console);
    if (!grid || !model) {
        r.note = "no log grid";
        return r;
    }
    const cards::RecordSet& set = model->recordSet();
    grid->setFocus();
    drainEvents();
    int readsInPress = 0;
    Clock::time_point readDone, told;
    const auto about = QObject::connect(model, &QAbstractItemModel::rowsAboutToBeInserted, [&] {
        if (readsInPress++ == 0) {
            readDone = Clock::now();
        }
    });
    const auto inserted = QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] {
        if (readsInPress == 1) {
            told = Clock::now();
        }
    });
    int dropsInPress = 0;
    const auto removed = QObject::connect(model, &QAbstractItemModel::rowsRemoved, [&] { ++dropsInPress; });
    // How far the operator went, by the current row's number: the window may drop rows above
    // the visible part, so the row's place in the grid says nothing of it.
    auto currentSira = [&] { return model->index(grid->currentIndex().row(), 0).data().toLongLong(); };
    const cards::RecordSet::Stats before = set.stats();
    int through = 1;
    r.memory.push_back(sample(set, through));
    qlonglong sira = currentSira();
    while (through < rows) {
        readsInPress = 0;
        dropsInPress = 0;
        const auto t0 = Clock::now();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(grid, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(grid, &release);
        const auto handled = Clock::now();
        QCoreApplication::processEvents();
        const auto t1 = Clock::now();
        if (readsInPress > 0) {
            r.pageKeyMs.push_back(ms(t1 - t0));
            r.pageReadMs.push_back(ms(readDone - t0));
            r.pageInsertMs.push_back(ms(told - readDone));
            r.pageKeyHandledMs.push_back(ms(handled - t0));
            r.pageEventsMs.push_back(ms(t1 - handled));
            r.pages += readsInPress;
            r.extraPages += readsInPress > 1;
            r.readInHandler += readDone < handled;
        } else {
            r.plainKeyMs.push_back(ms(t1 - t0));
            r.plainEventsMs.push_back(ms(t1 - handled));
        }
        r.drops += dropsInPress;
        r.disagreeing += !currentAgrees(grid, model);
        const qlonglong now = currentSira();
        if (now >= sira) {
            r.note = "the current row went from SIRA " + std::to_string(sira) + " to " + std::to_string(now) +
                     " after " + std::to_string(through) + " rows";
            break;
        }
        // The passage numbers of the filled database have no gaps.
        r.skipped += static_cast<int>(sira - now - 1);
        sira = now;
        ++through;
        if (through % 1000 == 0) {
            r.memory.push_back(sample(set, through));
        }
    }
    QObject::disconnect(about);
    QObject::disconnect(inserted);
    QObject::disconnect(removed);
    if (r.memory.back().rows != through) {
        r.memory.push_back(sample(set, through));
    }
    r.stats = {set.stats().queries - before.queries, set.stats().rowsRead - before.rowsRead};
    return r;
}

void printScroll(const char* title, const ScrollRun& r) {
    std::printf("%s\n", title);
    if (!r.note.empty()) {
        std::printf("  stopped: %s\n", r.note.c_str());
    }
    printFigures("key press that read a page, until painted", r.pageKeyMs);
    printFigures("  key press until the page was read", r.pageReadMs);
    printFigures("  page read until the grid was told", r.pageInsertMs);
    printFigures("  key press until the grid had handled it", r.pageKeyHandledMs);
    printFigures("  events after it (the repaint)", r.pageEventsMs);
    printDrift("  (page key press)", r.pageKeyMs);
    printFigures("key press within the rows read", r.plainKeyMs);
    printFigures("  events after it (the repaint)", r.plainEventsMs);
    printDrift("  (key press within the rows)", r.plainKeyMs);
    std::printf("  %d pages read in %lld queries, %lld rows; %d read while the grid handled the key; %d key "
                "presses read more than one page\n",
                r.pages, static_cast<long long>(r.stats.queries), static_cast<long long>(r.stats.rowsRead),
                r.readInHandler, r.extraPages);
    std::printf(
        "  the window dropped rows %d times; the current row skipped %d rows; after %d key presses the "
        "grid's current row was not the details' row\n",
        r.drops, r.skipped, r.disagreeing);
    std::printf("  memory     rows   RSS KiB  heap KiB  window rows  window KiB\n");
    for (const MemorySample& m : r.memory) {
        std::printf("  %14d %9ld %9ld %12d %11.0f\n", m.rows, m.rssKb, m.heapKb, m.windowRows,
                    static_cast<double>(m.windowBytes) / 1024);
    }
    if (r.memory.size() >= 2) {
        const MemorySample& a = r.memory.front();
        const MemorySample& b = r.memory.back();
        const double per1000 = 1000.0 / std::max(1, b.rows - a.rows);
        const double window =
            (static_cast<double>(b.windowBytes) - static_cast<double>(a.windowBytes)) / 1024;
        std::printf("  growth over %d rows: RSS %+ld KiB, heap %+ld KiB, window %+d rows / %+.0f KiB "
                    "(per 1,000 rows: RSS %+.0f KiB, heap %+.0f KiB, window %+.0f KiB)\n",
                    b.rows - a.rows, b.rssKb - a.rssKb, b.heapKb - a.heapKb, b.windowRows - a.windowRows,
                    window, static_cast<double>(b.rssKb - a.rssKb) * per1000,
                    static_cast<double>(b.heapKb - a.heapKb) * per1000, window * per1000);
    }
}

// The grid scrolled to its bottom again and again, as a scroll bar dragged down does, while
// the current row stays where it was: at the bottom the grid asks for the next page itself.
// Each scroll is timed until the grid had it, and then the events after it (the repaint).
struct ViewRun {
    std::vector<double> scrollMs, eventsMs;
    int scrolls = 0;
    int advanced = 0;    // scrolls after which the grid's last row lay deeper
    int disagreeing = 0; // scrolls after which the grid's current row was not the details' row
    int reached = 0;     // rows from the newest to the grid's last row at the end
    cards::RecordSet::Stats stats;
};

ViewRun fetchByScrolling(app::frmmain& console, int rows) {
    ViewRun r;
    QTableView* grid = logGrid(console);
    ui::RecordSetModel* model = logModel(console);
    if (!grid || !model || model->rowCount() == 0) {
        return r;
    }
    const cards::RecordSet& set = model->recordSet();
    const cards::RecordSet::Stats before = set.stats();
    const qlonglong newest = model->index(0, 0).data().toLongLong();
    auto reached = [&] {
        return static_cast<int>(newest - model->index(model->rowCount() - 1, 0).data().toLongLong() + 1);
    };
    r.reached = reached();
    // Enough for every page twice over; a grid that gets no deeper stops it sooner.
    const int limit = 2 * rows / app::logDefinition().pageSize + 10;
    int stalled = 0;
    while (r.reached < rows && set.canFetchMore() && r.scrolls < limit && stalled < 10) {
        const int64_t read = set.stats().rowsRead;
        const auto t0 = Clock::now();
        grid->scrollToBottom();
        const auto t1 = Clock::now();
        QCoreApplication::processEvents();
        const auto t2 = Clock::now();
        ++r.scrolls;
        if (set.stats().rowsRead != read) {
            r.scrollMs.push_back(ms(t1 - t0));
            r.eventsMs.push_back(ms(t2 - t1));
        }
        r.disagreeing += !currentAgrees(grid, model);
        const int now = reached();
        if (now > r.reached) {
            ++r.advanced;
            stalled = 0;
        } else {
            ++stalled;
        }
        r.reached = std::max(r.reached, now);
    }
    r.stats = {set.stats().queries - before.queries, set.stats().rowsRead - before.rowsRead};
    return r;
}

// The data set alone, as the console defines it: a page read after the window until `rows`
// rows have been read; with what its window holds then.
struct SetRun {
    std::vector<double> pageMs;
    int windowRows = 0;
    std::size_t windowBytes = 0;
    long heapGrowthKb = 0;
};

SetRun fetchThroughRecordSet(data::Connection& db, cards::Prompt& prompt, int rows,
                             cards::RecordSetDefinition definition) {
    SetRun r;
    const long heap = heapInUseKb();
    cards::RecordSet set(db, prompt, std::move(definition));
    set.open();
    while (set.stats().rowsRead < rows && set.canFetchMore()) {
        const auto t0 = Clock::now();
        set.fetchMore();
        r.pageMs.push_back(ms(Clock::now() - t0));
    }
    r.windowRows = set.rowsInWindow();
    r.windowBytes = windowBytes(set);
    r.heapGrowthKb = heapInUseKb() - heap;
    return r;
}

void printSetRun(const char* what, const SetRun& r) {
    printFigures(what, r.pageMs);
    std::printf("  %-44s window %d rows, %.0f KiB; heap %+ld KiB\n", "", r.windowRows,
                static_cast<double>(r.windowBytes) / 1024, r.heapGrowthKb);
}

void writePhoto(const session::Settings& settings, const Value& carino) {
    const auto name = session::photoFileNameOf(carino);
    if (!name) {
        return;
    }
    const QString folder = QString::fromStdString(settings.photoReadFolder());
    QDir().mkpath(folder);
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient g(0, 0, 640, 480);
    g.setColorAt(0, QColor(40, 90, 160));
    g.setColorAt(1, QColor(220, 200, 120));
    painter.fillRect(image.rect(), g);
    painter.end();
    image.save(QDir(folder).filePath(QString::fromStdString(*name)), "JPG", 90);
}

// ---------------------------------------------------------------------------------------------

struct Options {
    std::optional<std::string> db;
    int runs = 20;
    int rows = 10'000;
};

int usage() {
    std::fprintf(stderr, "usage: console_bench [--db PATH] [--runs N] [--rows N]\n");
    return 2;
}

std::optional<Options> parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) {
            return std::nullopt;
        }
        const std::string a = argv[i];
        const std::string v = argv[i + 1];
        if (a == "--db") {
            o.db = v;
        } else if (a == "--runs") {
            o.runs = std::atoi(v.c_str());
        } else if (a == "--rows") {
            o.rows = std::atoi(v.c_str());
        } else {
            return std::nullopt;
        }
    }
    if (o.runs < 1 || o.rows < 2) {
        return std::nullopt;
    }
    return o;
}

// The offscreen platform says this for every window shown; the rest goes to stderr as usual.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains(QStringLiteral("propagateSizeHints"))) {
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

} // namespace

int main(int argc, char** argv) {
    const auto opt = parse(argc, argv);
    if (!opt) {
        return usage();
    }
    const TempFolder folder("parkora-console-bench-");
    const fs::path& tmp = folder.path();

    // The kept file is only read (copied); the counts are checked on the copy.
    const std::string work = (tmp / "PARKORA.GDB").string();
    try {
        const std::string kept = opt->db ? *opt->db : work;
        if (!fs::exists(kept)) {
            fillDatabase(kept);
        }
        if (kept != work) {
            const auto t0 = Clock::now();
            fs::copy_file(kept, work);
            std::printf("working on a copy of %s: %s (%.1f s to copy %.0f MB)\n", kept.c_str(), work.c_str(),
                        ms(Clock::now() - t0) / 1000, static_cast<double>(fs::file_size(work)) / 1e6);
        }
        const auto t0 = Clock::now();
        if (!hasTheCounts(work)) {
            std::fprintf(stderr, "%s does not hold the expected counts; remove it to have it filled again\n",
                         kept.c_str());
            return 1;
        }
        std::printf("counts checked in %.1f s: %lld passages, %lld cards, %lld panels\n",
                    ms(Clock::now() - t0) / 1000, static_cast<long long>(kPassages),
                    static_cast<long long>(kCards), static_cast<long long>(kPanels));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "setup failed: %s\n", e.what());
        return 1;
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qInstallMessageHandler(messageHandler);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    session::Settings settings(tmp / "parkora.ini");
    settings.setDataRoot(tmp.string());
    settings.setDatabasePath(work);
    settings.setListenerPort(freeUdpPort());
    cards::QueuedPrompt prompt;
    data::SystemClock clock;

    Newest newest;
    try {
        data::Connection db(paramsFor(work));
        newest = readNewest(db);
    } catch (const data::DbError& e) {
        std::fprintf(stderr, "cannot read the newest passage: %s\n", e.what());
        return 1;
    }
    writePhoto(settings, newest.carino);
    std::printf("platform %s, console 1500x850, newest passage SIRA %lld (its photo in %s)\n",
                qPrintable(QGuiApplication::platformName()), static_cast<long long>(newest.sira),
                settings.photoReadFolder().c_str());
    const Environment env{settings, prompt, clock, newest};
    const long rssAtStart = residentKb();

    try {
        auto dm = std::make_unique<session::DataModule>(settings);

        // 1. Start-up: a new console each time on the one open connection.
        StartUpSeries same;
        for (int i = 0; i < opt->runs; ++i) {
            StartUp s = startConsole(*dm, env);
            addStartUp(same, s, prompt);
        }
        printStartUps("\nconsole start-up, one connection kept open (a new console each time)", same);
        printStartUpSteps(dm.get(), env, opt->runs,
                          "the start-up steps one by one (same connection, a new data set each time)");
        reportPrompts(prompt);

        // 2. and 3. Scrolling down the log, twice: the engine's page cache is cold for the
        // deeper rows the first time and warm the second.
        for (const char* title :
             {"\nscrolling the log by the down arrow key (first time over these rows)",
              "\nscrolling the log by the down arrow key again (a new console; the rows are cached)"}) {
            StartUp s = startConsole(*dm, env);
            const ScrollRun r = scrollByKeys(*s.console, opt->rows);
            printScroll(title, r);
            closeConsole(s.console);
            std::printf("  RSS after the console is closed: %ld KiB\n", residentKb());
            reportPrompts(prompt);
        }

        std::printf("\nreading %d rows a page at a time without moving the current row\n", opt->rows);
        {
            StartUp s = startConsole(*dm, env);
            const ViewRun v = fetchByScrolling(*s.console, opt->rows);
            printFigures("grid scrolled to its bottom (page read)", v.scrollMs);
            printFigures("  events after it (the repaint)", v.eventsMs);
            std::printf(
                "  %d scrolls, %d of them took the grid deeper; %d rows deep at the end; %lld queries, "
                "%lld rows read; after %d scrolls the grid's current row was not the details' row\n",
                v.scrolls, v.advanced, v.reached, static_cast<long long>(v.stats.queries),
                static_cast<long long>(v.stats.rowsRead), v.disagreeing);
            closeConsole(s.console);
        }
        const cards::RecordSetDefinition log = app::logDefinition();
        std::printf("  (the passage log keeps at most %d rows; 0: every row read)\n", log.maxWindowRows);
        printSetRun("data set fetchMore alone", fetchThroughRecordSet(dm->db(), prompt, opt->rows, log));
        cards::RecordSetDefinition everyRow = log;
        everyRow.maxWindowRows = 0;
        printSetRun("the same keeping every row read",
                    fetchThroughRecordSet(dm->db(), prompt, opt->rows, everyRow));
        reportPrompts(prompt);
        dm.reset();

        // 1 again, opening the database for each console: the engine starts without its cache.
        StartUpSeries fresh;
        std::vector<double> attach;
        for (int i = 0; i < opt->runs; ++i) {
            const auto t0 = Clock::now();
            dm = std::make_unique<session::DataModule>(settings);
            attach.push_back(ms(Clock::now() - t0));
            StartUp s = startConsole(*dm, env);
            addStartUp(fresh, s, prompt);
            dm.reset();
        }
        printStartUps("\nconsole start-up, the database opened anew for each console", fresh);
        printFigures("database opened (before the login, not counted)", attach);
        printStartUpSteps(nullptr, env, opt->runs,
                          "the start-up steps one by one (the database opened anew each time)");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    std::printf("\nRSS at the start %ld KiB, at the end %ld KiB\n", rssAtStart, residentKb());
    return 0;
}
