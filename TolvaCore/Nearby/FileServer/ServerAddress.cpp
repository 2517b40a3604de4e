/*
 * Finds the IPv4 address to show to other devices and builds the server's URL from it. The
 * kernel's routing table is asked first, since the interface of the default route is the likeliest
 * to be reachable; a scan of the running interfaces is the fallback.
 */
#include "TolvaCore/Nearby/FileServer/ServerAddress.h"

#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>

#include <limits>

namespace Tolva::FileServer {

namespace {

constexpr unsigned routeUp = 0x1;

std::optional<QString> firstIpv4(const QNetworkInterface& interface)
{
    // A name that matches no interface gives an invalid one, which ends here like a loopback or a
    // downed interface.
    if (!interface.isValid() || !(interface.flags() & QNetworkInterface::IsUp) || (interface.flags() & QNetworkInterface::IsLoopBack))
        return std::nullopt;
    for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
            return entry.ip().toString();
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> defaultRouteInterface(const QByteArray& routeTable)
{
    std::optional<QString> best;
    qulonglong bestMetric = std::numeric_limits<qulonglong>::max();
    const QList<QByteArray> lines = routeTable.split('\n');
    // Columns: Iface Destination Gateway Flags RefCnt Use Metric Mask ...; the first line names them.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Runs of tabs and padding become one space, so the split gives one entry per column. The
        // empty text after the last newline gives one entry and is skipped below.
        const QList<QByteArray> columns = lines[i].simplified().split(' ');
        if (columns.size() < 8)
            continue;
        bool flagsOk = false;
        bool metricOk = false;
        const uint flags = columns[3].toUInt(&flagsOk, 16);
        const qulonglong metric = columns[6].toULongLong(&metricOk, 10);
        // Destination and mask must both be zero: a zero destination with another mask covers just
        // part of the addresses. Flags "0003" parse as 3, which has the up bit set.
        if (columns[1] != "00000000" || columns[7] != "00000000" || !flagsOk || !metricOk || !(flags & routeUp))
            continue;
        // Of metrics 600 and 100 the 100 wins; on a tie the earlier line stays.
        if (!best || metric < bestMetric) {
            best = QString::fromUtf8(columns[0]);
            bestMetric = metric;
        }
    }
    return best;
}

std::optional<QString> localNetworkAddress()
{
    QFile table(QStringLiteral("/proc/net/route"));
    if (table.open(QIODevice::ReadOnly)) {
        if (const std::optional<QString> name = defaultRouteInterface(table.readAll())) {
            if (const std::optional<QString> address = firstIpv4(QNetworkInterface::interfaceFromName(*name)))
                return address;
        }
    }
    // Reached when the table cannot be read, names no default route, or its interface has no IPv4
    // address.
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        if (interface.flags() & QNetworkInterface::IsRunning) {
            if (const std::optional<QString> address = firstIpv4(interface))
                return address;
        }
    }
    return std::nullopt;
}

QUrl serverUrl(const QString& host, quint16 port, const QString& token)
{
    return QUrl(QStringLiteral("http://%1:%2/%3/").arg(host).arg(port).arg(token));
}

} // namespace Tolva::FileServer
