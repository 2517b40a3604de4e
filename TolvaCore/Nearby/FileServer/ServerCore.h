#pragma once

#include "TolvaCore/Nearby/FileServer/ServerSite.h"

#include <QObject>
#include <QTcpServer>

#include <memory>

namespace Tolva::FileServer {

// The listening socket of one run and the connections it accepts (its children). Lives on the server's
// thread from before `listen` to its deletion there.
class ServerCore final : public QObject {
public:
    explicit ServerCore(std::shared_ptr<const ServerSite> site);

    // Listens on every IPv4 address at `port`, or at a port the system chooses when that one cannot be
    // used; the port listened on, or none.
    std::optional<quint16> listen(quint16 port);

private:
    void accept();

    std::shared_ptr<const ServerSite> site_;
    QTcpServer* server_; // a child
};

} // namespace Tolva::FileServer
