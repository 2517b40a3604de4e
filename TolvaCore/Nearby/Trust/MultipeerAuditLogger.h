#pragma once

#include "TolvaCore/Nearby/Trust/Multipeer.h"

#include "VeskKitCore/Dispatch/SerialQueue.h"

#include <QDateTime>
#include <QJsonObject>

#include <deque>
#include <optional>
#include <vector>

namespace Tolva::Multipeer {

class BrowsingSession;

// Every decision about what a nearby device may do, newest 1,000 kept, in memory only. Callers on any
// thread never wait: entries are appended on the logger's own queue, which alone touches them.
class MultipeerAuditLogger {
public:
    struct AuditEntry {
        enum class EventType {
            authorizationGranted,
            authorizationDenied,
            authorizationPromptRequired,
            sessionCreated,
            sessionEnded,
            permissionGranted,
            trustGranted,
            trustRevoked,
            pairingEstablished,
            pairingEnded,
            // A known sharing identifier announced with a certificate other than the one it is bound to.
            identityRefused,
        };

        QDateTime timestamp;
        QString peerUUID;
        QString peerFingerprint;
        QString peerDisplayName;
        EventType eventType = EventType::authorizationDenied;
        QString details;

        QJsonObject toJson() const;
        static std::optional<AuditEntry> fromJson(const QJsonObject& object);
    };
    using EventType = AuditEntry::EventType;

    static constexpr std::size_t maxLogEntries = 1000;

    MultipeerAuditLogger();

    void log(EventType type, const Peer& peer, const QString& details);
    void logSessionCreated(const BrowsingSession& session);

    // A copy of the entries, oldest first, once every entry logged before the call is in.
    std::vector<AuditEntry> entries() const;

private:
    std::deque<AuditEntry> entries_; // logQueue_ only
    mutable VeskKitCore::SerialQueue logQueue_;
};

QString rawValue(MultipeerAuditLogger::EventType type);
std::optional<MultipeerAuditLogger::EventType> eventTypeFromRaw(const QString& raw);

} // namespace Tolva::Multipeer
