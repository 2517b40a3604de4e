#include "TolvaCore/Nearby/FileServer/ServerCore.h"

#include "TolvaCore/Nearby/FileServer/HttpConnection.h"

#include "VeskKitCore/Logging/LogCategories.h"

namespace Tolva::FileServer {

ServerCore::ServerCore(std::shared_ptr<const ServerSite> site) : site_(std::move(site)), server_(new QTcpServer(this))
{
    connect(server_, &QTcpServer::newConnection, this, &ServerCore::accept);
}

std::optional<quint16> ServerCore::listen(quint16 port)
{
    TOLVA_ASSERT_OWN_THREAD(this);
    if (server_->listen(QHostAddress::AnyIPv4, port))
        return server_->serverPort();
    qCInfo(Log::sync).noquote() << "File server port" << port << "cannot be used:" << server_->errorString();
    if (port != 0 && server_->listen(QHostAddress::AnyIPv4, 0))
        return server_->serverPort();
    qCWarning(Log::sync).noquote() << "The file server cannot listen:" << server_->errorString();
    return std::nullopt;
}

void ServerCore::accept()
{
    TOLVA_ASSERT_OWN_THREAD(this);
    while (QTcpSocket* socket = server_->nextPendingConnection())
        new HttpConnection(socket, site_, this);
}

} // namespace Tolva::FileServer
