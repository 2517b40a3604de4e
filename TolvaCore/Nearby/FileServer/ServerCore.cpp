/*
 * Accepts the connections of the file server, limits how many are open and closes those past their
 * deadline. accept() passes each pending socket to admit(), which wraps it in an HttpConnection;
 * watch() arms one shared timer and sweep() expires what is due. connections_ holds guarded
 * pointers, so a connection may be deleted elsewhere and its null entry is cleared later.
 */
#include "TolvaCore/Nearby/FileServer/ServerCore.h"

#include "VeskKitCore/Logging/LogCategories.h"

#include <algorithm>

namespace Tolva::FileServer {

ServerCore::ServerCore(std::shared_ptr<const ServerSite> site) : site_(std::move(site)), server_(new QTcpServer(this)), sweeper_(new QTimer(this))
{
    connect(server_, &QTcpServer::newConnection, this, &ServerCore::accept);
    sweeper_->setSingleShot(true);
    connect(sweeper_, &QTimer::timeout, this, &ServerCore::sweep);
}

std::optional<quint16> ServerCore::listen(quint16 port)
{
    TOLVA_ASSERT_OWN_THREAD(this);
    if (server_->listen(QHostAddress::AnyIPv4, port))
        return server_->serverPort();
    qCInfo(Log::sync).noquote() << "File server port" << port << "cannot be used:" << server_->errorString();
    // Port 0 already means a port chosen by the system, so trying it again would be pointless.
    if (port != 0 && server_->listen(QHostAddress::AnyIPv4, 0))
        return server_->serverPort();
    qCWarning(Log::sync).noquote() << "The file server cannot listen:" << server_->errorString();
    return std::nullopt;
}

void ServerCore::accept()
{
    TOLVA_ASSERT_OWN_THREAD(this);
    // One signal may stand for several waiting sockets, hence the loop.
    while (QTcpSocket* socket = server_->nextPendingConnection())
        admit(socket);
}

void ServerCore::admit(QTcpSocket* socket)
{
    // Deleted connections are cleared first so that they do not count. With 64 as the maximum, a
    // new socket is served at 0 to 63 open ones, refused as busy at 64 to 127 and aborted from
    // 128.
    std::erase_if(connections_, [](const QPointer<HttpConnection>& connection) { return connection.isNull(); });
    const auto open = static_cast<int>(connections_.size());
    if (open >= 2 * maximumConnections) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    const auto admission = open < maximumConnections ? HttpConnection::Admission::serve : HttpConnection::Admission::refuseBusy;
    if (admission == HttpConnection::Admission::refuseBusy)
        qCInfo(Log::sync) << "File server busy: a connection is refused";
    auto* connection = new HttpConnection(socket, site_, admission, [this](auto deadline) { watch(deadline); }, this);
    connections_.emplace_back(connection);
    watch(connection->deadline());
}

void ServerCore::watch(HttpConnection::Clock::time_point deadline)
{
    // The timer is moved forward but not back. If a deadline has since moved later, sweep() finds
    // nothing due and arms the timer again.
    if (sweeper_->isActive() && sweepAt_ <= deadline)
        return;
    sweepAt_ = deadline;
    // Rounded up, since 1.2 ms cut to 1 ms would fire before the deadline. A deadline already past
    // gives a wait of 0.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - HttpConnection::Clock::now());
    sweeper_->start(std::max(wait, std::chrono::milliseconds(0)));
}

void ServerCore::sweep()
{
    TOLVA_ASSERT_OWN_THREAD(this);
    const auto now = HttpConnection::Clock::now();
    std::optional<HttpConnection::Clock::time_point> next;
    for (QPointer<HttpConnection>& connection : connections_) {
        if (!connection)
            continue;
        const auto deadline = connection->deadline();
        if (deadline <= now) {
            connection->expire();
            // Cleared at once, so the entry goes below even if the object still exists for a
            // while.
            connection = nullptr;
        } else if (!next || deadline < *next) {
            next = deadline;
        }
    }
    std::erase_if(connections_, [](const QPointer<HttpConnection>& connection) { return connection.isNull(); });
    if (next)
        watch(*next);
}

} // namespace Tolva::FileServer
