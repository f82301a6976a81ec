#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace parkora::tools {

// A read message as a panel sends it: serial (4), panel number (3 digits), direction, ten
// zeros, tag (7), ddmmyy, hhmmss.
std::string makeReadMessage(const std::string& serial, int panel, char direction, const std::string& tag,
                            const std::string& ddmmyy, const std::string& hhmmss);
// The panel's clock now, as ddmmyy and hhmmss.
std::pair<std::string, std::string> panelClockNow();

// Sends one UDP datagram; false on failure.
bool sendDatagram(const std::string& host, int port, const std::string& bytes);

// A panel's relay port: accepts TCP connections and reports every line (without CR LF).
class RelayPanel {
public:
    using LineHandler = std::function<void(const std::string& line)>;
    // Listens on 127.0.0.1:port (0 picks a free port).
    RelayPanel(int port, LineHandler onLine);
    ~RelayPanel();
    RelayPanel(const RelayPanel&) = delete;
    RelayPanel& operator=(const RelayPanel&) = delete;
    int port() const { return port_; }

private:
    void run();
    int listenFd_ = -1;
    int wakeFd_[2] = {-1, -1};
    int port_ = 0;
    LineHandler onLine_;
    std::thread thread_;
};

// A panel that never answers: a listening port whose accept queue is full, so a connect to it
// waits until the caller gives up.
class StalledPanel {
public:
    StalledPanel();
    ~StalledPanel();
    StalledPanel(const StalledPanel&) = delete;
    StalledPanel& operator=(const StalledPanel&) = delete;
    int port() const { return port_; }

private:
    int listenFd_ = -1;
    int fillers_[4] = {-1, -1, -1, -1};
    int port_ = 0;
};

} // namespace parkora::tools
