// The headless gate runner: the passage decision of a workstation without a screen.
#include "data/database.h"
#include "gate/listener.h"
#include "gate/passage.h"
#include "options.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace parkora;

namespace {

// The signal thread writes to end 1 and the event loop watches end 0.
int signalPipe[2] = {-1, -1};

const char* outcomeName(gate::ReadOutcome o) {
    switch (o) {
    case gate::ReadOutcome::Ignored:
        return "ignored";
    case gate::ReadOutcome::UnknownTag:
        return "unknown tag";
    case gate::ReadOutcome::UnknownCard:
        return "unknown card";
    case gate::ReadOutcome::Repeated:
        return "repeated";
    case gate::ReadOutcome::Failed:
        return "failed";
    case gate::ReadOutcome::Logged:
        return "logged";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

int usage() {
    std::cerr << "usage: parkora-gate --database PATH [--user U] [--password P] [--port N]\n"
                 "                    [--relay-timeout MS] [--verbose]\n"
                 "The password may also come from PARKORA_DB_PASSWORD.\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    tools::Options opt(argc, argv, {"verbose"});
    if (!opt.has("database") || !opt.missingValues().empty()) {
        return usage();
    }
    // atoi gives 0 for text that does not start with a number, so "--port abc" fails the range
    // check below and shows the usage text. That check also keeps the later cast to quint16 from
    // cutting the port.
    const int port = std::atoi(opt.get("port", "11001").c_str());
    const int timeoutMs = std::atoi(opt.get("relay-timeout", "2000").c_str());
    if (port < 1 || port > 65535 || timeoutMs < 1) {
        return usage();
    }
    const bool verbose = opt.has("verbose");

    // SIGTERM and SIGINT are taken by one thread of their own and turned into a quit of the
    // event loop. Every other thread, the database engine's among them, has them blocked: a
    // signal landing in an engine thread leaves the engine unable to close the database.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // New threads inherit this mask, so it has to be set before the first thread starts and before
    // the database is opened. sigwait below also needs the signals to be blocked.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        std::perror("socketpair");
        return 1;
    }
    // Takes one signal and ends. It is detached because without a signal sigwait does not return,
    // and a join would hang when the program leaves through an error path.
    std::thread([stopSignals] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        const char c = 1;
        [[maybe_unused]] auto n = ::write(signalPipe[1], &c, 1);
    }).detach();

    QCoreApplication app(argc, argv);
    // The notifier needs the application object to exist. A signal that comes before app.exec() is
    // not lost: its byte stays in the socket until the loop runs and finds it readable.
    QSocketNotifier stopper(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopper, &QSocketNotifier::activated, &app, [&] { app.quit(); });

    data::ConnectionParams params;
    params.database = *opt.get("database");
    params.user = opt.get("user", tools::envOr("PARKORA_DB_USER", "SYSDBA"));
    params.password = opt.get("password", tools::envOr("PARKORA_DB_PASSWORD", ""));

    // Declared ahead of relay, decision and listener, and therefore destroyed after them. The
    // pointer lets the connection be opened inside the try block and still live until the end of
    // main.
    std::unique_ptr<data::Connection> db;
    try {
        db = std::make_unique<data::Connection>(params);
    } catch (const data::DbError& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }

    gate::TcpRelaySender relay(timeoutMs);
    int window = 0;
    try {
        window = gate::readRepeatWindow(*db);
    } catch (const data::DbError& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    gate::PassageDecision decision(*db, relay, window);
    // A row is reported once it is committed; reads that leave no row at once.
    std::map<int64_t, bool> sentFor;
    decision.setOnStored([&](int64_t sira) {
        if (verbose) {
            std::cout << "logged SIRA " << sira << (sentFor[sira] ? ", relay command sent" : "") << std::endl;
        }
        // Erased even when nothing is printed; otherwise the map would grow with each logged
        // passage.
        sentFor.erase(sira);
    });
    gate::UdpListener listener([&](std::string_view datagram) {
        const gate::ReadResult r = decision.handle(datagram);
        // A logged read is only noted here, since its line is printed by the stored callback
        // above. Other outcomes have no row to wait for.
        if (r.outcome == gate::ReadOutcome::Logged) {
            sentFor[r.sira] = r.commandSent;
        } else if (verbose) {
            std::cout << outcomeName(r.outcome) << (r.error.empty() ? "" : ": " + r.error) << std::endl;
        }
    });
    // Brackets a group of datagrams for the decision, so both calls have to go to the same object
    // that handles the reads.
    listener.setBatchHandlers([&] { decision.beginBatch(); }, [&] { decision.endBatch(); });

    std::string error;
    switch (gate::startListener(*db, listener, static_cast<quint16>(port), &error)) {
    // Not treated as an error: the process goes on to the event loop and idles there until a
    // signal ends it.
    case gate::ListenerStart::NoPanels:
        std::cout << "no panel is defined: not listening" << std::endl;
        break;
    case gate::ListenerStart::Failed:
        std::cerr << gate::kListenerFailed << (error.empty() ? "" : ": " + error) << std::endl;
        return 1;
    case gate::ListenerStart::Running:
        std::cout << "listening on UDP port " << listener.port() << ", repeat window " << window << " s"
                  << std::endl;
        break;
    }
    // Blocks until the stopper's quit. The listener is stopped next, while the decision and the
    // connection its callback uses still exist.
    const int rc = app.exec();
    listener.stop();
    return rc; // the connection, destroyed last, commits what is pending and detaches
}
