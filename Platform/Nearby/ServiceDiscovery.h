#pragma once

#include <QMap>
#include <QString>

#include <functional>

namespace Tolva::Nearby {

// One service instance seen on the local network.
struct FoundService {
    QString name;                 // the instance name, unique on the network
    QString host;                 // an address literal
    quint16 port = 0;
    QMap<QString, QString> txt;   // its TXT record, keys as given

    bool operator==(const FoundService&) const = default;
};

// DNS-SD: announces this device and reports others of the same service type. Reports arrive on the
// thread whose executor the implementation was handed; `unavailable` says why nothing will come.
class ServiceDiscovery {
public:
    struct Handlers {
        std::function<void(FoundService)> found;
        std::function<void(QString name)> lost;
        std::function<void(QString reason)> unavailable;
    };

    virtual ~ServiceDiscovery() = default;

    // Announces the instance with its TXT record and browses for others; replaces an earlier announcement.
    virtual void start(const QString& name, quint16 port, const QMap<QString, QString>& txt) = 0;
    // Withdraws the announcement and stops browsing.
    virtual void stop() = 0;
};

} // namespace Tolva::Nearby
