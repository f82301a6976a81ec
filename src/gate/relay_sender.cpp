/*
 * Writes a relay command to a panel over TCP within a time limit. A send drops the previous
 * connection, checks port and address, connects a non-blocking socket and writes the command in as
 * many pieces as the kernel takes. Failures surface as RelayError, whose flag tells whether the
 * connection had already been made. The socket moves into fd_ only after the whole command is
 * written, so a failed send leaves fd_ at -1.
 */
#include "gate/relay_sender.h"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace parkora::gate {

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

using SteadyClock = std::chrono::steady_clock;

// Stops at 0 once the deadline has passed, because a negative timeout would make poll wait without
// limit.
int remainingMs(SteadyClock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until the socket is writable or the deadline passes.
bool waitWritable(int fd, SteadyClock::time_point deadline) {
    // A signal restarts the wait with only the time that is left. A socket error also makes poll
    // return above 0, so true does not prove that a connect succeeded.
    for (;;) {
        pollfd p{fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, remainingMs(deadline));
        if (r > 0) {
            return true;
        }
        if (r == 0 || errno != EINTR) {
            return false;
        }
    }
}

} // namespace

// The number has to use up the whole trimmed text: " 80 " gives 80, "80x" stops at the x and is
// refused, and "70000" parses but fails the range check.
int parsePort(std::string_view text) {
    const std::string_view t = trimmed(text);
    int port = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), port);
    if (t.empty() || ec != std::errc() || p != t.data() + t.size() || port < 1 || port > 65535) {
        throw RelayError("panel port is not a number from 1 to 65535: '" + std::string(text) + "'");
    }
    return port;
}

TcpRelaySender::~TcpRelaySender() {
    close();
}

void TcpRelaySender::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void TcpRelaySender::send(const std::string& host, const std::string& port, std::string_view command) {
    // Comes before the checks, so a bad port or address also ends the previous connection.
    close();
    const int portNumber = parsePort(port);
    const std::string address(trimmed(host));

    // Numeric addresses only: a name lookup could hang the gate for as long as the resolver likes.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(portNumber);
    if (address.empty() || ::getaddrinfo(address.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
        throw RelayError("panel address is not a numeric address: '" + host + "'");
    }

    // One deadline covers connect and write together: with 2000 ms, a connect that takes 1500
    // leaves 500 for waits during the write.
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs_);
    const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        ::freeaddrinfo(found);
        throw RelayError(std::string("cannot create a socket: ") + std::strerror(errno));
    }
    const int flag = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &flag, sizeof flag);
    int r = ::connect(fd, found->ai_addr, found->ai_addrlen);
    ::freeaddrinfo(found);
    auto fail = [&](const std::string& what, bool connected = false) {
        ::close(fd);
        throw RelayError(what + " " + address + ":" + service, connected);
    };
    if (r != 0 && errno != EINPROGRESS) {
        fail(std::string("cannot connect (") + std::strerror(errno) + ") to");
    }
    if (r != 0) {
        if (!waitWritable(fd, deadline)) {
            fail("no answer within " + std::to_string(timeoutMs_) + " ms from");
        }
        // Writable only means that the connection attempt has ended; SO_ERROR holds its result, 0
        // for success.
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) {
            fail(std::string("cannot connect (") + std::strerror(err) + ") to");
        }
    }
    std::size_t sent = 0;
    while (sent < command.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a signal that
        // would end the process.
        const ssize_t n = ::send(fd, command.data() + sent, command.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (!waitWritable(fd, deadline)) {
                fail("write timed out after " + std::to_string(timeoutMs_) + " ms to", true);
            }
        } else {
            fail(std::string("write failed (") + std::strerror(errno) + ") to", true);
        }
    }
    fd_ = fd;
}

} // namespace parkora::gate
