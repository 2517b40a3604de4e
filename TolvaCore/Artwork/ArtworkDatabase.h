#pragma once

#include "TolvaCore/Artwork/BoundedCache.h"

#include "VeskKitCore/Dispatch/SerialQueue.h"
#include "VeskKitCore/Logging/Logging.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

namespace Tolva {

// The artwork index, "ArtworkCache.sqlite": which digest key an artwork key resolves to, which digest a
// file's picture produced (while its date and size hold), and which song stands for an entity.
//
// Threads: the connection and its kept statements live on `queue_` alone (user-interactive, serial).
// Lookups wait on it, writes are posted. The mapping cache sits in front of the first table and may be
// read and written on any thread; `cachedDigest` only reads it and never waits, so the GUI thread may
// call it. Work on the queue uses `this` because the queue is a member destroyed first, after it has
// run what was posted.
class ArtworkDatabase {
public:
    static constexpr const char* fileName = "ArtworkCache.sqlite";
    static constexpr std::size_t mappingCacheLimit = 50000;

    // Opens (creating) the file on the database queue without waiting; every later call queues behind
    // the open. A failed open leaves the instance not ready: lookups answer none, writes are dropped.
    explicit ArtworkDatabase(const QString& path);
    ~ArtworkDatabase();
    ArtworkDatabase(const ArtworkDatabase&) = delete;
    ArtworkDatabase& operator=(const ArtworkDatabase&) = delete;

    // "ArtworkCache.sqlite" beside the library database, in the application-support folder.
    static QString defaultPath();

    const QString& path() const { return path_; }
    bool isReady() const { return ready_.load(); }

    // Loads every mapping into the mapping cache (posted; nothing when the open failed).
    void prewarmMappingCache();

    // What the mapping cache knows without asking the table: none when it does not know; a known
    // absence is an empty inner value. Never waits.
    std::optional<std::optional<QString>> cachedDigest(const QString& urlPath);
    // Memory first, then the table (waits on a miss); a miss is remembered as absent.
    std::optional<QString> digest(const QString& urlPath);
    void setDigest(const QString& digest, const QString& urlPath);
    void removeDigest(const QString& urlPath);
    // Forgets every mapping whose key begins with the prefix (an exact prefix test) and answers their
    // digests; the whole mapping cache is emptied.
    QStringList removeDigests(const QString& urlPathPrefix);

    // Valid only while the stored date lies less than 0.001 s away and the size is equal; a stale row is
    // deleted.
    std::optional<QString> fileDigest(const QString& filePath, double modificationSeconds, qint64 fileSize);
    void setFileDigest(const QString& digest, const QString& filePath, double modificationSeconds, qint64 fileSize);
    void removeFileDigest(const QString& filePath);

    struct EntitySource {
        QString songAssetUrl;
        QString songIdentifier;
    };
    std::optional<EntitySource> entityIndex(const QString& entityUrl);
    void setEntityIndex(const QString& entityUrl, const QString& songAssetUrl, const QString& songIdentifier);
    void removeEntityIndex(const QString& entityUrl);
    void removeEntityIndexForSong(const QString& songIdentifier);

    void clearFileDigests();
    void clearEntityIndex();
    // Empties the three tables and compacts the file.
    void clearAll();

    // "mappingCount", "digestCount" and "entityIndexCount"; empty when the database is not open.
    QHash<QString, int> statistics();
    // Keeps the most recently written rows of each table; does nothing unless every limit is at least 1.
    void trim(int maxMappings, int maxDigests, int maxEntityIndex);

    // Waits until everything posted so far has run.
    void drain() { queue_->drain(); }

private:
    struct Connection;

    void open();
    bool execute(const QString& sql);
    int rowCount(const QString& table);
    void post(std::function<void(Connection&)> work);
    template <typename R>
    R wait(R fallback, const std::function<R(Connection&)>& work);

    QString path_;
    std::atomic<bool> ready_{false};
    BoundedCache<QString, std::optional<QString>> mappingCache_{mappingCacheLimit, static_cast<std::int64_t>(mappingCacheLimit)};
    VeskKitCore::Logging logging_;
    std::unique_ptr<Connection> connection_; // queue only
    std::unique_ptr<VeskKitCore::SerialQueue> queue_;
};

} // namespace Tolva
