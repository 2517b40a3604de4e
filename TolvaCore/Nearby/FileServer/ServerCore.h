#pragma once

#include "TolvaCore/Nearby/FileServer/HttpConnection.h"
#include "TolvaCore/Nearby/FileServer/ServerSite.h"

#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

#include <memory>
#include <vector>

namespace Tolva::FileServer {

// The listening socket of one run and the connections it accepts (its children). Lives on the server's
// thread from before `listen` to its deletion there.
// At most `maximumConnections` are served at once; one more is answered 503 and closed, and past twice
// that it is dropped unanswered. Silent connections are closed by one timer, armed for the earliest of
// their deadlines and only while there are connections.
class ServerCore final : public QObject {
public:
    static constexpr int maximumConnections = 64;

    explicit ServerCore(std::shared_ptr<const ServerSite> site);

    // Listens on every IPv4 address at `port`, or at a port the system chooses when that one cannot be
    // used; the port listened on, or none.
    std::optional<quint16> listen(quint16 port);

private:
    void accept();
    void admit(QTcpSocket* socket);
    // Closes the connections whose deadline has passed and arms the timer for the next one.
    void sweep();
    void watch(HttpConnection::Clock::time_point deadline);

    std::shared_ptr<const ServerSite> site_;
    QTcpServer* server_; // a child
    std::vector<QPointer<HttpConnection>> connections_; // children; those deleted turn null
    QTimer* sweeper_; // a child, so it moves to the server's thread with the core
    HttpConnection::Clock::time_point sweepAt_;
};

} // namespace Tolva::FileServer
