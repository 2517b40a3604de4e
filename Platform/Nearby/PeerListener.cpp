#include "Platform/Nearby/PeerListener.h"

#include "Platform/Nearby/BulkConnection.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace Tolva::Nearby {

PeerListener::PeerListener(TlsCredentials credentials, std::function<void(std::unique_ptr<PeerSession>)> onSession,
                           std::function<void(int)> onBulk)
    : credentials_(std::move(credentials)), onSession_(std::move(onSession)), onBulk_(std::move(onBulk))
{
}

PeerListener::~PeerListener()
{
    // Connections still saying nothing go with the listener.
    for (QSocketNotifier* watch : findChildren<QSocketNotifier*>(Qt::FindDirectChildrenOnly)) {
        if (watch->isEnabled())
            ::close(static_cast<int>(watch->socket()));
    }
}

void PeerListener::incomingConnection(qintptr descriptor)
{
    const int socket = static_cast<int>(descriptor);
    // The connecting side speaks first either way (a marker or a TLS hello): wait for its first bytes.
    auto* watch = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    auto* deadline = new QTimer(watch);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, watch, [watch, socket] {
        watch->setEnabled(false);
        ::close(socket);
        watch->deleteLater();
    });
    connect(watch, &QSocketNotifier::activated, this, [this, watch, socket] {
        // Off before the socket is handed on, which watches it itself.
        watch->setEnabled(false);
        if (!route(socket))
            return watch->setEnabled(true);
        watch->deleteLater();
    });
    deadline->start(openingTime);
}

bool PeerListener::route(int descriptor)
{
    char opening[BulkConnection::marker.size()];
    const ssize_t seen = ::recv(descriptor, opening, sizeof(opening), MSG_PEEK | MSG_DONTWAIT);
    if (seen < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return false;
    if (seen <= 0) {
        ::close(descriptor);
        return true;
    }
    const QByteArrayView first(opening, seen);
    if (!BulkConnection::marker.startsWith(first)) {
        onSession_(PeerSession::accept(descriptor, credentials_));
        return true;
    }
    // The marker is sent in one piece; a part of it is not waited on.
    if (seen == BulkConnection::marker.size() && onBulk_)
        onBulk_(descriptor);
    else
        ::close(descriptor);
    return true;
}

} // namespace Tolva::Nearby
