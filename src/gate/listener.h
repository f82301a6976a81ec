#pragma once

#include "data/database.h"

#include <QObject>
#include <QUdpSocket>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace parkora::gate {

inline constexpr quint16 kDefaultListenerPort = 11001;
inline constexpr const char* kListenerFailed = "Panele Bağlantı Kurulamadı";
inline constexpr const char* kConnectedState = "Bağlandı";

// Receives panel datagrams on a UDP port and hands each one to the handler on the event loop
// of the thread that owns it: one at a time, in arrival order. A datagram longer than the
// receive buffer is discarded unread.
class UdpListener {
public:
    using Handler = std::function<void(std::string_view)>;
    explicit UdpListener(Handler handler);
    ~UdpListener();
    UdpListener(const UdpListener&) = delete;
    UdpListener& operator=(const UdpListener&) = delete;

    // Binds all local addresses on the port. False, with the reason, when the port is taken.
    bool start(quint16 port, std::string* error = nullptr);
    void stop();
    bool running() const { return socket_ != nullptr; }
    quint16 port() const;
    // Replaces the handler (a running listener keeps running).
    void setHandler(Handler handler) { handler_ = std::move(handler); }
    // Called before and after each run of datagrams that were already waiting together (at
    // most kMaxBatch of them), so that their rows can be committed at once.
    void setBatchHandlers(std::function<void()> begin, std::function<void()> end) {
        batchBegin_ = std::move(begin);
        batchEnd_ = std::move(end);
    }
    static constexpr int kMaxBatch = 32;

private:
    void readPending();

    Handler handler_;
    std::function<void()> batchBegin_, batchEnd_;
    std::unique_ptr<QUdpSocket> socket_;
    QByteArray buffer_;
};

enum class ListenerStart {
    NoPanels, // the panel table is empty: no listener, no message
    Running,
    Failed, // show kListenerFailed
};

// The listener start of a gate workstation: only when the first panel row (in SIRA order)
// exists, bind the port, then mark every panel row connected and commit.
ListenerStart startListener(data::Connection& db, UdpListener& listener, quint16 port,
                            std::string* error = nullptr);

} // namespace parkora::gate
