#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace Tolva::FileServer {

// The interface of the default IPv4 route in a /proc/net/route table: the up route to 0.0.0.0/0 with
// the lowest metric; none when the table has none.
std::optional<QString> defaultRouteInterface(const QByteArray& routeTable);

// The IPv4 address under which other machines on the network reach this one: that of the default
// route's interface, else of the first running non-loopback interface; none without either. Reads
// /proc; call it off the main thread.
std::optional<QString> localNetworkAddress();

// "http://<host>:<port>/<token>/".
QUrl serverUrl(const QString& host, quint16 port, const QString& token);

} // namespace Tolva::FileServer
