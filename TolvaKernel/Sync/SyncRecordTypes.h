#pragma once

#include "TolvaKernel/Sync/SyncRelationshipKind.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <optional>
#include <tuple>

namespace Tolva {

// The rows of the five sync tables: what this library agreed with each outside source of songs and what
// it has already done. Dates are stored as the library's date text (UTC, milliseconds); the other tables
// name the source by `sourceKey` only, so their rows outlive a relationship unless the caller removes them.
// Values; any thread.

// One relationship with one source: a nearby device, a subscribed folder or a watch.
struct SyncRelationshipRecord {
    enum class SourceKind { peer, folder, watch };
    enum class State { pendingAccept, active, paused };

    QString id;
    SyncRelationshipKind kind = SyncRelationshipKind::subscribe;
    SourceKind sourceKind = SourceKind::folder;
    // The peer's sharing identifier, or the folder source's UUID text.
    QString sourceKey;
    QString displayName;
    State state = State::active;
    bool mirrorDeletions = false;
    bool preferHigherQuality = false;
    // Stored and carried unchanged.
    bool optimizeStorage = false;
    std::optional<QString> scopePlaylistIDs;
    std::optional<QString> scopedDeletionDefault;
    std::optional<QByteArray> syncBaseline;
    QDateTime createdAt;
    std::optional<QDateTime> lastSessionAt;
    std::optional<QString> lastSessionSummary;

    static constexpr const char* tableName = "sync_relationships";

    bool operator==(const SyncRelationshipRecord& other) const = default;
};

QString rawValue(SyncRelationshipRecord::SourceKind kind);
QString rawValue(SyncRelationshipRecord::State state);
std::optional<SyncRelationshipRecord::SourceKind> sourceKind(const QString& raw);
std::optional<SyncRelationshipRecord::State> relationshipState(const QString& raw);

// A local song a source delivered; goes with the song.
struct SyncProvenanceRecord {
    QString sourceKey;
    QString songID;
    QDateTime deliveredAt;
    // When the source stopped offering the song and the local copy was kept.
    std::optional<QDateTime> orphanedAt;

    static constexpr const char* tableName = "sync_provenance";
    static constexpr std::array<const char*, 4> columnNames = {"source_key", "song_id", "delivered_at", "orphaned_at"};
    static constexpr std::size_t keyColumnCount = 2;
    auto fields() { return std::tie(sourceKey, songID, deliveredAt, orphanedAt); }
    auto fields() const { return std::tie(sourceKey, songID, deliveredAt, orphanedAt); }
    bool operator==(const SyncProvenanceRecord& other) const = default;
};

// A song the user removed after a source delivered it: that source must not deliver it again.
struct SyncExclusionRecord {
    QString sourceKey;
    QString fuzzyKey;
    std::optional<QString> title;
    std::optional<QString> artist;
    QDateTime excludedAt;

    static constexpr const char* tableName = "sync_exclusions";
    static constexpr std::array<const char*, 5> columnNames = {"source_key", "fuzzy_key", "title", "artist",
                                                               "excluded_at"};
    static constexpr std::size_t keyColumnCount = 2;
    auto fields() { return std::tie(sourceKey, fuzzyKey, title, artist, excludedAt); }
    auto fields() const { return std::tie(sourceKey, fuzzyKey, title, artist, excludedAt); }
    bool operator==(const SyncExclusionRecord& other) const = default;
};

// A deletion to pass on to a source.
struct SyncDeletionRecord {
    QString sourceKey;
    QString fuzzyKey;
    QDateTime deletedAt;
    bool acked = false;

    static constexpr const char* tableName = "sync_deletions";
    static constexpr std::array<const char*, 4> columnNames = {"source_key", "fuzzy_key", "deleted_at", "acked"};
    static constexpr std::size_t keyColumnCount = 2;
    auto fields() { return std::tie(sourceKey, fuzzyKey, deletedAt, acked); }
    auto fields() const { return std::tie(sourceKey, fuzzyKey, deletedAt, acked); }
    bool operator==(const SyncDeletionRecord& other) const = default;
};

// Play and skip counts of a local song already passed on to a source; goes with the song.
struct SyncCounterBaselineRecord {
    QString sourceKey;
    QString songID;
    qint64 playCountSent = 0;
    qint64 skipCountSent = 0;

    static constexpr const char* tableName = "sync_counter_baselines";
    static constexpr std::array<const char*, 4> columnNames = {"source_key", "song_id", "play_count_sent",
                                                               "skip_count_sent"};
    static constexpr std::size_t keyColumnCount = 2;
    auto fields() { return std::tie(sourceKey, songID, playCountSent, skipCountSent); }
    auto fields() const { return std::tie(sourceKey, songID, playCountSent, skipCountSent); }
    bool operator==(const SyncCounterBaselineRecord& other) const = default;
};

} // namespace Tolva
