#pragma once

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace Tolva {

class ArtworkDatabase;

// Which digest an audio file's picture produced, valid while the file keeps its modification date and
// size; only "file" and "ipod-library" URLs are kept. Nothing is held in memory: every answer comes from
// the artwork index (lookups wait on its queue, so never call them on the GUI thread).
class ArtworkDigestCache {
public:
    explicit ArtworkDigestCache(std::shared_ptr<ArtworkDatabase> database);

    std::optional<QString> digest(const QUrl& url) const;
    // Reads the file's attributes on the calling thread; a file that cannot be read is not recorded.
    void setDigest(const QString& digest, const QUrl& url) const;
    void removeDigest(const QUrl& url) const;
    void clearAll() const;
    int count() const;

private:
    std::shared_ptr<ArtworkDatabase> database_;
};

// Which song's artwork stands for an entity URL.
class EntityArtworkIndexCache {
public:
    explicit EntityArtworkIndexCache(std::shared_ptr<ArtworkDatabase> database);

    std::optional<QUrl> songAssetUrl(const QString& entityUrl) const;
    std::optional<QString> songIdentifier(const QString& entityUrl) const;
    void setArtworkSource(const QUrl& songAssetUrl, const QString& songIdentifier, const QString& entityUrl) const;
    void removeArtworkSource(const QString& entityUrl) const;
    void removeArtworkSources(const QString& songIdentifier) const;
    void clearAll() const;
    int count() const;

private:
    std::shared_ptr<ArtworkDatabase> database_;
};

} // namespace Tolva
