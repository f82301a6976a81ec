/*
 * Turns waiting UDP datagrams into handler calls, grouped in bursts, and starts this reception for
 * a workstation that has panels. The socket's readyRead signal drives readPending, which reads
 * each datagram into one shared buffer and passes a view of it on. That view holds only until the
 * next read, so a handler must copy what it keeps.
 */
#include "gate/listener.h"

#include "gate/protocol.h"

#include <QNetworkDatagram>

namespace parkora::gate {

UdpListener::UdpListener(Handler handler) : handler_(std::move(handler)) {}

UdpListener::~UdpListener() {
    stop();
}

bool UdpListener::start(quint16 port, std::string* error) {
    // A running listener keeps its port, even when another one is asked for.
    if (socket_) {
        return true;
    }
    // The socket stays local until it is bound, so a failed start leaves running() false.
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(QHostAddress::Any, port, QUdpSocket::DontShareAddress)) {
        if (error) {
            *error = socket->errorString().toStdString();
        }
        return false;
    }
    buffer_.resize(static_cast<qsizetype>(kMaxDatagramSize));
    QObject::connect(socket.get(), &QUdpSocket::readyRead, [this] { readPending(); });
    socket_ = std::move(socket);
    return true;
}

void UdpListener::stop() {
    socket_.reset();
}

quint16 UdpListener::port() const {
    return socket_ ? socket_->localPort() : 0;
}

void UdpListener::readPending() {
    // socket_ is tested again after the callbacks because one of them may have called stop().
    while (socket_ && socket_->hasPendingDatagrams()) {
        if (batchBegin_) {
            batchBegin_();
        }
        // Discarded datagrams count towards the batch too. With 70 waiting, the runs are 32, 32
        // and 6.
        for (int n = 0; n < kMaxBatch && socket_ && socket_->hasPendingDatagrams(); ++n) {
            const qint64 size = socket_->pendingDatagramSize();
            if (size < 0 || size > static_cast<qint64>(kMaxDatagramSize)) {
                socket_->readDatagram(nullptr, 0); // drops it
                continue;
            }
            const qint64 got = socket_->readDatagram(buffer_.data(), buffer_.size());
            if (got >= 0 && handler_) {
                handler_(std::string_view(buffer_.constData(), static_cast<std::size_t>(got)));
            }
        }
        if (batchEnd_) {
            batchEnd_();
        }
    }
}

ListenerStart startListener(data::Connection& db, UdpListener& listener, quint16 port, std::string* error) {
    try {
        const data::Value first = db.queryValue("SELECT FIRST 1 SIRA FROM PBAGLANTI ORDER BY SIRA");
        const auto* sira = std::get_if<int64_t>(&first);
        // No row, a NULL and a number below 1 all count as no panels, and the listener is left
        // untouched.
        if (!sira || *sira <= 0) {
            return ListenerStart::NoPanels;
        }
        if (!listener.start(port, error)) {
            return ListenerStart::Failed;
        }
        db.execute("UPDATE PBAGLANTI SET ACIKLAMA = :DURUM", {{"DURUM", std::string(kConnectedState)}});
        db.commitRetaining();
        return ListenerStart::Running;
    } catch (const std::exception& e) {
        // A database error after the bind must not leave a port open behind a Failed result.
        listener.stop();
        if (error) {
            *error = e.what();
        }
        return ListenerStart::Failed;
    }
}

} // namespace parkora::gate
