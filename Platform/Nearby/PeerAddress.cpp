/*
 * Turns typed text into a host and a port, or into nothing. parsePeerAddress tells three shapes
 * apart (a leading bracket, more than one colon, at most one colon) and checks the host as that
 * shape requires. portOf then settles the port, falling back to the default when none was written.
 */
#include "Platform/Nearby/PeerAddress.h"

#include <QRegularExpression>

namespace Tolva::Nearby {
namespace {

std::optional<quint16> portOf(const QString& text, quint16 defaultPort)
{
    // Empty means no port was written, as the caller has already refused a bare trailing colon; a
    // default of 0 leaves nothing to fall back on.
    if (text.isEmpty())
        return defaultPort == 0 ? std::nullopt : std::optional<quint16>(defaultPort);
    bool ok = false;
    const uint port = text.toUInt(&ok);
    // toUInt accepts a leading plus, so it is refused here.
    if (!ok || port == 0 || port > 65535 || text.startsWith(u'+'))
        return std::nullopt;
    return static_cast<quint16>(port);
}

bool isHostName(const QString& host)
{
    // Labels of 1 to 63 letters, digits and inner hyphens, joined by dots; the lookahead bounds
    // the whole at 253, a closing dot included.
    static const QRegularExpression name(QStringLiteral(
        R"(^(?=.{1,253}$)[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\.?$)"));
    return name.match(host).hasMatch();
}

} // namespace

std::optional<PeerAddress> parsePeerAddress(const QString& input, quint16 defaultPort)
{
    const QString text = input.trimmed();
    QString host;
    QString port;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        // For "[fe80::1]:80", close is 8, host is "fe80::1" and rest is ":80".
        host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(u':'))
            return std::nullopt;
        port = rest.mid(1);
        if (!rest.isEmpty() && port.isEmpty())
            return std::nullopt;
        if (QHostAddress(host).protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
    } else if (text.count(u':') > 1) {
        host = text; // a bare IPv6 address carries no port
        if (QHostAddress(host).protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
    } else {
        const qsizetype colon = text.indexOf(u':');
        host = colon < 0 ? text : text.first(colon);
        if (colon >= 0) {
            port = text.mid(colon + 1);
            if (port.isEmpty())
                return std::nullopt;
        }
        if (QHostAddress(host).isNull() && !isHostName(host))
            return std::nullopt;
    }
    const std::optional<quint16> number = portOf(port, defaultPort);
    if (host.isEmpty() || !number)
        return std::nullopt;
    return PeerAddress{host, *number};
}

} // namespace Tolva::Nearby
