// A gate panel for tests, benchmarks and installers: sends tag reads, takes relay commands.
#include "options.h"
#include "panel_sim.h"

#include <csignal>
#include <iostream>
#include <unistd.h>

using namespace parkora;

namespace {

int usage() {
    std::cerr << "usage:\n"
                 "  parkora-panel-sim send --tag TAG [--host 127.0.0.1] [--port 11001] [--serial 1234]\n"
                 "                         [--panel 1] [--direction 1|2] [--date ddmmyy --time hhmmss]\n"
                 "  parkora-panel-sim send-raw --text TEXT [--host 127.0.0.1] [--port 11001]\n"
                 "  parkora-panel-sim listen [--port 5600]   (prints every relay command line)\n"
                 "  parkora-panel-sim stall                  (a panel that never answers; prints its port)\n";
    return 2;
}

// The handler only sets this flag, a type that a signal handler may write.
volatile std::sig_atomic_t stop = 0;
void onSignal(int) {
    stop = 1;
}

// Returning normally after the signal lets the caller's panel object be destroyed, which closes
// its sockets and, for listen, joins its thread.
void waitForSignal() {
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    while (!stop) {
        ::pause();
    }
}

} // namespace

int main(int argc, char** argv) {
    tools::Options opt(argc, argv, {});
    // Exactly one command word is allowed, so a stray word leads to the usage text.
    if (opt.positional().size() != 1 || !opt.missingValues().empty()) {
        return usage();
    }
    const std::string& command = opt.positional()[0];
    const std::string host = opt.get("host", "127.0.0.1");
    try {
        if (command == "send") {
            const std::string tag = opt.get("tag", "");
            const std::string direction = opt.get("direction", "1");
            // The message has room for one direction character. Only the length is checked, not
            // whether it is 1 or 2.
            if (tag.empty() || direction.size() != 1) {
                return usage();
            }
            // The clock only supplies defaults: with --date alone, the time is still the current
            // one.
            auto [date, time] = tools::panelClockNow();
            const std::string msg =
                tools::makeReadMessage(opt.get("serial", "1234"), std::stoi(opt.get("panel", "1")),
                                       direction[0], tag, opt.get("date", date), opt.get("time", time));
            return tools::sendDatagram(host, std::stoi(opt.get("port", "11001")), msg) ? 0 : 1;
        }
        if (command == "send-raw") {
            // Without --text an empty datagram is sent.
            return tools::sendDatagram(host, std::stoi(opt.get("port", "11001")), opt.get("text", "")) ? 0
                                                                                                       : 1;
        }
        if (command == "listen") {
            // The lambda runs on the panel's thread, while this one waits for the signal.
            tools::RelayPanel panel(std::stoi(opt.get("port", "5600")),
                                    [](const std::string& line) { std::cout << line << std::endl; });
            // Goes to standard error to keep standard output for relay lines only.
            std::cerr << "listening on TCP port " << panel.port() << std::endl;
            waitForSignal();
            return 0;
        }
        if (command == "stall") {
            tools::StalledPanel panel;
            // The flush matters: a script reading the port through a pipe would otherwise wait, as
            // the process now sleeps until a signal.
            std::cout << panel.port() << std::endl;
            waitForSignal();
            return 0;
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return usage();
}
