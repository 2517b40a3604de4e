#include "TolvaCore/Artwork/ArtworkDigestCache.h"

#include "TolvaCore/Artwork/ArtworkDatabase.h"

#include "VeskKitCore/Logging/Logging.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QFileInfo>

namespace Tolva {

namespace {

bool isFileScheme(const QUrl& url)
{
    return url.scheme() == QLatin1String("file") || url.scheme() == QLatin1String("ipod-library");
}

struct Attributes {
    double modificationSeconds;
    qint64 size;
};

std::optional<Attributes> attributes(const QUrl& url)
{
    const QFileInfo info(url.path());
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    const QDateTime modified = info.fileTime(QFileDevice::FileModificationTime);
    if (!modified.isValid())
        return std::nullopt;
    return Attributes{static_cast<double>(modified.toMSecsSinceEpoch()) / 1000.0, info.size()};
}

const VeskKitCore::Logging& digestLog()
{
    static const VeskKitCore::Logging logging(QStringLiteral("ArtworkDigestCache"), Log::artwork());
    return logging;
}

} // namespace

ArtworkDigestCache::ArtworkDigestCache(std::shared_ptr<ArtworkDatabase> database) : database_(std::move(database)) {}

std::optional<QString> ArtworkDigestCache::digest(const QUrl& url) const
{
    if (!isFileScheme(url))
        return std::nullopt;
    const auto read = attributes(url);
    if (!read)
        return std::nullopt;
    return database_->fileDigest(url.path(), read->modificationSeconds, read->size);
}

void ArtworkDigestCache::setDigest(const QString& digest, const QUrl& url) const
{
    if (!isFileScheme(url))
        return;
    const auto read = attributes(url);
    if (!read) {
        digestLog().log(QStringLiteral("Failed to get file attributes for ") + url.fileName(), VeskKitCore::LogType::warning);
        return;
    }
    database_->setFileDigest(digest, url.path(), read->modificationSeconds, read->size);
}

void ArtworkDigestCache::removeDigest(const QUrl& url) const
{
    if (isFileScheme(url))
        database_->removeFileDigest(url.path());
}

void ArtworkDigestCache::clearAll() const
{
    database_->clearFileDigests();
}

int ArtworkDigestCache::count() const
{
    return database_->statistics().value(QStringLiteral("digestCount"), 0);
}

EntityArtworkIndexCache::EntityArtworkIndexCache(std::shared_ptr<ArtworkDatabase> database)
    : database_(std::move(database))
{
}

std::optional<QUrl> EntityArtworkIndexCache::songAssetUrl(const QString& entityUrl) const
{
    const auto source = database_->entityIndex(entityUrl);
    if (!source)
        return std::nullopt;
    const QUrl url(source->songAssetUrl, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QString> EntityArtworkIndexCache::songIdentifier(const QString& entityUrl) const
{
    const auto source = database_->entityIndex(entityUrl);
    if (!source)
        return std::nullopt;
    return source->songIdentifier;
}

void EntityArtworkIndexCache::setArtworkSource(const QUrl& songAssetUrl, const QString& songIdentifier,
                                               const QString& entityUrl) const
{
    database_->setEntityIndex(entityUrl, QString::fromUtf8(songAssetUrl.toEncoded()), songIdentifier);
}

void EntityArtworkIndexCache::removeArtworkSource(const QString& entityUrl) const
{
    database_->removeEntityIndex(entityUrl);
}

void EntityArtworkIndexCache::removeArtworkSources(const QString& songIdentifier) const
{
    database_->removeEntityIndexForSong(songIdentifier);
}

void EntityArtworkIndexCache::clearAll() const
{
    database_->clearEntityIndex();
}

int EntityArtworkIndexCache::count() const
{
    return database_->statistics().value(QStringLiteral("entityIndexCount"), 0);
}

} // namespace Tolva
