#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

namespace Tolva::Nearby {

// A device the user adds by address, for networks without DNS-SD: "host", "host:port", "[v6]" or
// "[v6]:port", where host is a literal IPv4 or IPv6 address or a host name.
struct PeerAddress {
    QString host;
    quint16 port = 0;

    bool operator==(const PeerAddress&) const = default;
};

// None for an empty host, a port outside 1-65535, or text that is neither form.
std::optional<PeerAddress> parsePeerAddress(const QString& text, quint16 defaultPort);

} // namespace Tolva::Nearby
