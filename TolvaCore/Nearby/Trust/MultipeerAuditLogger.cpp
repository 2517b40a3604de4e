/*
 * Records trust and session events about devices in memory, keeping the newest up to a fixed
 * limit. Writing and reading both go through one queue, which is where entries_ is touched: log
 * hands its work over and returns, while entries waits for a copy. Entries can also be turned into
 * JSON and back, with event types stored by name.
 */
#include "TolvaCore/Nearby/Trust/MultipeerAuditLogger.h"

#include "TolvaCore/Nearby/Trust/BrowsingSession.h"

#include "TolvaCore/Nearby/Trust/RawNames.h"

namespace Tolva::Multipeer {
namespace {

using EventType = MultipeerAuditLogger::EventType;

constexpr RawNames<EventType, 11> eventTypes{{
    {EventType::authorizationGranted, u"authorizationGranted"},
    {EventType::authorizationDenied, u"authorizationDenied"},
    {EventType::authorizationPromptRequired, u"authorizationPromptRequired"},
    {EventType::sessionCreated, u"sessionCreated"},
    {EventType::sessionEnded, u"sessionEnded"},
    {EventType::permissionGranted, u"permissionGranted"},
    {EventType::trustGranted, u"trustGranted"},
    {EventType::trustRevoked, u"trustRevoked"},
    {EventType::pairingEstablished, u"pairingEstablished"},
    {EventType::pairingEnded, u"pairingEnded"},
    {EventType::identityRefused, u"identityRefused"},
}};

} // namespace

QString rawValue(EventType type)
{
    return rawName(eventTypes, type);
}

std::optional<EventType> eventTypeFromRaw(const QString& raw)
{
    return fromRawName(eventTypes, raw);
}

QJsonObject MultipeerAuditLogger::AuditEntry::toJson() const
{
    // The keys and the timestamp format must stay the same as in fromJson, or entries written here
    // cannot be read back.
    return {{QStringLiteral("timestamp"), timestamp.toString(Qt::ISODateWithMs)},
            {QStringLiteral("peerUUID"), peerUUID},
            {QStringLiteral("peerFingerprint"), peerFingerprint},
            {QStringLiteral("peerDisplayName"), peerDisplayName},
            {QStringLiteral("eventType"), rawValue(eventType)},
            {QStringLiteral("details"), details}};
}

std::optional<MultipeerAuditLogger::AuditEntry> MultipeerAuditLogger::AuditEntry::fromJson(const QJsonObject& object)
{
    // A missing or non-text field reads as an empty string, which is not an event name, so such an
    // entry ends in nullopt below.
    const std::optional<EventType> type = eventTypeFromRaw(object.value(QStringLiteral("eventType")).toString());
    const QDateTime timestamp = QDateTime::fromString(object.value(QStringLiteral("timestamp")).toString(), Qt::ISODateWithMs);
    // Only the type and the time are required; the other fields may be absent and then become
    // empty strings.
    if (!type || !timestamp.isValid())
        return std::nullopt;
    return AuditEntry{timestamp,
                      object.value(QStringLiteral("peerUUID")).toString(),
                      object.value(QStringLiteral("peerFingerprint")).toString(),
                      object.value(QStringLiteral("peerDisplayName")).toString(),
                      *type,
                      object.value(QStringLiteral("details")).toString()};
}

MultipeerAuditLogger::MultipeerAuditLogger() : logQueue_(QStringLiteral("tolva.nearby.audit")) {}

void MultipeerAuditLogger::log(EventType type, const Peer& peer, const QString& details)
{
    // The block may run after the caller has returned, so the device's fields and the details are
    // captured by value and not by reference.
    logQueue_.async([this, type, uuid = peer.uuid, fingerprint = peer.fingerprint, name = peer.displayName, details] {
        // The time is taken when the block runs, not when log was called, so entries are stamped
        // in the order they are added.
        entries_.push_back({QDateTime::currentDateTimeUtc(), uuid, fingerprint, name, type, details});
        // New entries go to the back, so the oldest are dropped from the front; with one entry
        // over the limit, exactly one goes.
        if (entries_.size() > maxLogEntries)
            entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(entries_.size() - maxLogEntries));
    });
}

void MultipeerAuditLogger::logSessionCreated(const BrowsingSession& session)
{
    // Both placeholders are filled by a single arg call, so a percent sign in an inserted text is
    // not taken for a placeholder. The details read, for example, "Session <identifier>, level:
    // temporary".
    log(EventType::sessionCreated, session.peer(),
        QStringLiteral("Session %1, level: %2").arg(session.sessionText(), caseName(session.level())));
}

std::vector<MultipeerAuditLogger::AuditEntry> MultipeerAuditLogger::entries() const
{
    // The copy is made on the queue, so the caller can go through it while further events are
    // being logged.
    return logQueue_.sync([this] { return std::vector<AuditEntry>(entries_.begin(), entries_.end()); });
}

} // namespace Tolva::Multipeer
