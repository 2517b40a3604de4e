#pragma once

#include "VeskKitCore/Error.h"

#include <QDateTime>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace Tolva::Sync {

enum class SyncProfileErrorCode { missingKey, wrongType };
// A profile text that does not read; the message names the key.
using SyncProfileError = VeskKitCore::ErrorOf<SyncProfileErrorCode>;

// How songs move: one way, the target made equal to the source (deleting only behind the safeguards);
// one way, adding only; both ways, adding only.
enum class SyncMode { mirror, addOnly, bidirectionalAdd };
QString rawValue(SyncMode mode);
// Exact raw values only.
std::optional<SyncMode> syncMode(const QString& raw);
// "Mirror", "Add Only", "Bidirectional Add".
QString title(SyncMode mode);

// Which songs of the source take part: the whole library, or one playlist by its exact name.
struct SyncSourceScope {
    enum class Kind { library, playlist };
    Kind kind = Kind::library;
    QString playlistName;

    static SyncSourceScope library() { return {}; }
    static SyncSourceScope playlist(QString name) { return {Kind::playlist, std::move(name)}; }

    // {"library": {}} or {"playlist": {"name": ...}}.
    QJsonObject toJson() const;
    // Exactly one of the two keys; throws SyncProfileError.
    static SyncSourceScope fromJson(const QJsonObject& object);

    bool operator==(const SyncSourceScope& other) const
    {
        return kind == other.kind && (kind == Kind::library || playlistName == other.playlistName);
    }
};

// The stage a run is in, as the sync screens show it.
enum class SyncPhase { idle, diff, importSongs, syncMetadata, syncPlaylists, deleteExtra, sendToRemote, complete, failed };
QString rawValue(SyncPhase phase);
std::optional<SyncPhase> syncPhase(const QString& raw);
// No run in progress: idle, complete or failed.
bool isResting(SyncPhase phase);

// How this device's library is kept in step with one other device. A plain value; any thread.
struct SyncProfile {
    QUuid id;
    // The other device's sharing identifier; profiles are stored and found by it.
    QString peerUUID;
    QString peerDisplayName;
    SyncMode mode = SyncMode::addOnly;
    SyncSourceScope sourceScope;
    // In the one-way modes, the device whose songs are the source: the other one or this one.
    QString sourcePeerUUID;
    std::optional<QDateTime> lastSyncDate;
    std::optional<qint64> lastSyncSongCount;
    // The song keys of the last two-way run, which the next one compares with.
    std::optional<QSet<QString>> syncBaseline;
    QDateTime createdDate;
    QDateTime lastModified;
    bool syncAutomatically = false;

    // No run yet; created and modified now (to the second).
    static SyncProfile create(QUuid id, QString peerUUID, QString peerDisplayName, SyncMode mode, SyncSourceScope scope,
                              QString sourcePeerUUID, bool syncAutomatically, const QDateTime& now);

    // The keys of the fields, absent ones left out; dates as ISO 8601 in UTC to the second; the id in
    // upper case.
    QJsonObject toJson() const;
    // Throws SyncProfileError for a missing required key or a value of the wrong type.
    static SyncProfile fromJson(const QJsonObject& object);

    // The profile another device sent, as this device keeps it: its peer is the sender; the source
    // stays the device it names.
    SyncProfile receivedFrom(const QString& senderUUID, const QString& senderName) const;

    bool operator==(const SyncProfile& other) const = default;
};

} // namespace Tolva::Sync
