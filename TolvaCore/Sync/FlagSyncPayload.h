#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHashFunctions>
#include <QString>

#include <vector>

namespace Tolva::Sync {

// The document one device publishes for the mirror of song flags: per song (by fuzzy key) and flag, the
// value this device set last and when. A plain value; any thread.
struct FlagSyncPayload {
    static constexpr qint64 currentVersion = 2;

    struct Entry {
        QString key;
        QString field;
        bool value = false;
        QDateTime at;
        bool operator==(const Entry& other) const = default;
    };

    qint64 version = currentVersion;
    QString deviceID;
    std::vector<Entry> entries;

    // {"version", "deviceID", "entries": [{"key", "field", "value", "at"}]}, "at" in seconds since
    // 2001-01-01 00:00:00 UTC, no whitespace.
    QByteArray toJson() const;
    // Every key required, unknown keys ignored; throws SyncDecodingError for anything else, a text that
    // is not a JSON object included.
    static FlagSyncPayload fromJson(const QByteArray& json);

    bool operator==(const FlagSyncPayload& other) const = default;
};

// One flag of one song, across devices.
struct FlagMergeKey {
    QString key;
    QString field;
    bool operator==(const FlagMergeKey& other) const = default;
};

size_t qHash(const FlagMergeKey& key, size_t seed = 0) noexcept;

// A value, when it was set and by which device.
struct MergedFlag {
    bool value = false;
    QDateTime at;
    QString deviceID;
    bool operator==(const MergedFlag& other) const = default;
};

} // namespace Tolva::Sync
