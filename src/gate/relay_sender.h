#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace parkora::gate {

// A relay command that did not reach its panel (refused, unreachable, timed out, bad address).
class RelayError : public std::runtime_error {
public:
    explicit RelayError(const std::string& what, bool connected = false)
        : std::runtime_error(what), connected_(connected) {}
    // The connection was made and the write failed (the panel was reached).
    bool connected() const { return connected_; }

private:
    bool connected_;
};

// Sends relay commands to panels. Each send opens a new connection; the previous one is
// closed first, and the last one stays open until the next send or destruction.
class RelaySender {
public:
    virtual ~RelaySender() = default;
    // Throws RelayError when the command could not be written.
    virtual void send(const std::string& host, const std::string& port, std::string_view command) = 0;
};

// Over TCP, with the connect and the write each bounded by `timeoutMs`.
class TcpRelaySender final : public RelaySender {
public:
    explicit TcpRelaySender(int timeoutMs = 2000) : timeoutMs_(timeoutMs) {}
    ~TcpRelaySender() override;
    TcpRelaySender(const TcpRelaySender&) = delete;
    TcpRelaySender& operator=(const TcpRelaySender&) = delete;

    void send(const std::string& host, const std::string& port, std::string_view command) override;
    void close();
    int timeoutMs() const { return timeoutMs_; }
    void setTimeoutMs(int ms) { timeoutMs_ = ms; }

private:
    int timeoutMs_;
    int fd_ = -1;
};

// A panel port as stored: decimal text, 1 to 65535, blanks around it allowed.
int parsePort(std::string_view text);

} // namespace parkora::gate
