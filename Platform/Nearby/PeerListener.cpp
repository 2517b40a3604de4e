#include "Platform/Nearby/PeerListener.h"

#include "Platform/Nearby/BulkConnection.h"

#include <QHostAddress>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace Tolva::Nearby {
namespace {

// The other side's address, as the opening limits count it.
QString addressOf(int descriptor)
{
    sockaddr_storage address{};
    socklen_t size = sizeof(address);
    if (::getpeername(descriptor, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return {};
    QHostAddress host(reinterpret_cast<const sockaddr*>(&address));
    bool mapped = false;
    const QHostAddress v4(host.toIPv4Address(&mapped));
    return (mapped ? v4 : host).toString();
}

} // namespace

PeerListener::PeerListener(TlsCredentials credentials, std::function<void(std::unique_ptr<PeerSession>)> onSession,
                           std::function<void(int, OpeningSlots::Slot)> onBulk, Limits limits)
    : credentials_(std::move(credentials)), onSession_(std::move(onSession)), onBulk_(std::move(onBulk)), limits_(limits),
      slots_(OpeningSlots::make(limits.openings))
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
    auto opening = std::make_shared<OpeningSlots::Slot>(slots_->take(addressOf(socket)));
    if (!*opening) {
        ::close(socket);
        return;
    }
    // The connecting side speaks first either way (a marker or a TLS hello): wait for its first bytes.
    auto* watch = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    auto* deadline = new QTimer(watch);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, watch, [watch, socket, opening] {
        watch->setEnabled(false);
        ::close(socket);
        opening->release();
        watch->deleteLater();
    });
    connect(watch, &QSocketNotifier::activated, this, [this, watch, socket, opening] {
        // Off before the socket is handed on, which watches it itself.
        watch->setEnabled(false);
        if (!route(socket, *opening))
            return watch->setEnabled(true);
        watch->deleteLater();
    });
    deadline->start(limits_.openingTime.value());
}

bool PeerListener::route(int descriptor, OpeningSlots::Slot& opening)
{
    char first[BulkConnection::marker.size()];
    const ssize_t seen = ::recv(descriptor, first, sizeof(first), MSG_PEEK | MSG_DONTWAIT);
    if (seen < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return false;
    if (seen <= 0) {
        ::close(descriptor);
        opening.release();
        return true;
    }
    if (!BulkConnection::marker.startsWith(QByteArrayView(first, seen))) {
        std::unique_ptr<PeerSession> session = PeerSession::accept(descriptor, credentials_);
        session->holdWhileOpening(std::move(opening));
        onSession_(std::move(session));
        return true;
    }
    // The marker is sent in one piece; a part of it is not waited on.
    if (seen == BulkConnection::marker.size() && onBulk_) {
        onBulk_(descriptor, std::move(opening));
    } else {
        ::close(descriptor);
        opening.release();
    }
    return true;
}

} // namespace Tolva::Nearby
