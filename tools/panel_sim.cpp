/*
 * Plays the panel's side of the gate protocol. Read messages are built as text and sent as single
 * UDP datagrams, while RelayPanel takes TCP connections on a thread of its own and hands each
 * received line to a callback on that thread. StalledPanel listens but never accepts. Both panels
 * bind to the loopback address through boundListener, which throws if the port cannot be had.
 */
#include "panel_sim.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace parkora::tools {

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Port 0 lets the system choose, so the real number is read back with getsockname and given to the
// caller. The caller owns the returned descriptor.
int boundListener(int port, int backlog, int* actualPort) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = loopback(port);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, backlog) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        throw std::runtime_error("cannot listen on TCP port " + std::to_string(port));
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *actualPort = ntohs(a.sin_port);
    return fd;
}

} // namespace

// The fields have no separators, so their widths must be exact: 3+4+3+1+10+7+6+6 gives 40
// characters. Panel 7 becomes "007"; a number above 999 would shift everything after it.
std::string makeReadMessage(const std::string& serial, int panel, char direction, const std::string& tag,
                            const std::string& ddmmyy, const std::string& hhmmss) {
    char number[16];
    std::snprintf(number, sizeof number, "%03d", panel);
    return "%CD" + serial + number + std::string(1, direction) + "0000000000" + tag + ddmmyy + hhmmss;
}

std::pair<std::string, std::string> panelClockNow() {
    // Date and time come from one reading of the clock, so they cannot fall on different sides of
    // midnight.
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char d[16], t[16];
    std::strftime(d, sizeof d, "%d%m%y", &tm);
    std::strftime(t, sizeof t, "%H%M%S", &tm);
    return {d, t};
}

bool sendDatagram(const std::string& host, int port, const std::string& bytes) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    // Accepts only a dotted IPv4 address; a name such as "localhost" gives false.
    if (::inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1) {
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const ssize_t n = ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::close(fd);
    // True means the system took the whole datagram, not that anyone received it.
    return n == static_cast<ssize_t>(bytes.size());
}

RelayPanel::RelayPanel(int port, LineHandler onLine) : onLine_(std::move(onLine)) {
    listenFd_ = boundListener(port, 128, &port_);
    // A throwing constructor does not run the destructor, so the listening socket is closed by
    // hand on failure.
    if (::pipe2(wakeFd_, O_CLOEXEC) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("pipe");
    }
    // Started last, because run() uses the descriptors at once.
    thread_ = std::thread([this] { run(); });
}

// The byte wakes poll, which waits without a timeout. The join has to come before the closes, or
// the thread could still be using the descriptors.
RelayPanel::~RelayPanel() {
    const char c = 1;
    [[maybe_unused]] auto n = ::write(wakeFd_[1], &c, 1);
    thread_.join();
    ::close(listenFd_);
    ::close(wakeFd_[0]);
    ::close(wakeFd_[1]);
}

void RelayPanel::run() {
    std::map<int, std::string> clients; // fd -> bytes not yet ended by CR LF
    for (;;) {
        // Rebuilt on each pass: slot 0 is the wake pipe, slot 1 the listener, and clients start at
        // 2. A client accepted in this pass is first polled in the next.
        std::vector<pollfd> fds{{wakeFd_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
        for (const auto& [fd, pending] : clients) {
            fds.push_back({fd, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // Stopping comes first; unfinished lines of open clients are then dropped without a
        // report.
        if (fds[0].revents) {
            break;
        }
        if (fds[1].revents & POLLIN) {
            const int c = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                // The subscript alone adds the client with an empty buffer.
                clients[c];
            }
        }
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents) {
                continue;
            }
            char buf[4096];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            std::string& pending = clients[fds[i].fd];
            if (n > 0) {
                pending.append(buf, static_cast<std::size_t>(n));
                std::size_t end;
                // One read may hold several lines or part of one: "AB\r\nC" reports "AB" and keeps
                // "C" for the next read.
                while ((end = pending.find("\r\n")) != std::string::npos) {
                    onLine_(pending.substr(0, end));
                    pending.erase(0, end + 2);
                }
            } else {
                if (!pending.empty()) {
                    onLine_(pending); // a line the sender did not end
                }
                ::close(fds[i].fd);
                clients.erase(fds[i].fd);
            }
        }
    }
    for (const auto& [fd, pending] : clients) {
        ::close(fd);
    }
}

StalledPanel::StalledPanel() {
    listenFd_ = boundListener(0, 0, &port_);
    // Fill the accept queue; further connects get no answer.
    for (int& f : fillers_) {
        // Non-blocking, so the constructor does not hang itself once the queue is full.
        f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a = loopback(port_);
        ::connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ::usleep(50000);
}

StalledPanel::~StalledPanel() {
    for (int f : fillers_) {
        if (f >= 0) {
            ::close(f);
        }
    }
    ::close(listenFd_);
}

} // namespace parkora::tools
