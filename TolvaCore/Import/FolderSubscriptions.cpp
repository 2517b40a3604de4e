#include "TolvaCore/Import/FolderSubscriptions.h"

#include "TolvaCore/Import/SyncRecords.h"
#include "TolvaCore/Library/Library.h"

#include "VeskKitCore/Console.h"

namespace Tolva {

namespace {

std::shared_ptr<LibraryDatabase> database()
{
    const std::shared_ptr<Library> library = Library::sharedPointer();
    return library ? library->context().database() : nullptr;
}

} // namespace

std::vector<SubscribedDelivery> FolderSubscriptions::subscribedDeliveries(const SongList& songs)
{
    const std::shared_ptr<LibraryDatabase> db = database();
    if (!db || songs.empty())
        return {};
    QStringList ids;
    for (const SongPtr& song : songs)
        ids << song->identifier();
    QHash<QString, QString> sources;
    try {
        sources = SyncRecords::deliveringSources(*db, ids);
    } catch (const std::exception&) {
        return {};
    }
    std::vector<SubscribedDelivery> deliveries;
    for (const SongPtr& song : songs) {
        const auto source = sources.constFind(song->identifier());
        if (source != sources.constEnd())
            deliveries.push_back({song, source.value()});
    }
    return deliveries;
}

QStringList FolderSubscriptions::sourceDisplayNames(const std::vector<SubscribedDelivery>& deliveries)
{
    const std::shared_ptr<LibraryDatabase> db = database();
    QStringList names;
    if (!db)
        return names;
    try {
        const std::vector<SyncRecords::Relationship> relationships = SyncRecords::allRelationships(*db);
        for (const SubscribedDelivery& delivery : deliveries) {
            for (const SyncRecords::Relationship& relationship : relationships) {
                if (relationship.sourceKey == delivery.sourceKey && !names.contains(relationship.displayName))
                    names << relationship.displayName;
            }
        }
    } catch (const std::exception&) {
    }
    return names;
}

void FolderSubscriptions::recordExclusion(const std::vector<SubscribedDelivery>& deliveries)
{
    const std::shared_ptr<LibraryDatabase> db = database();
    if (!db)
        return;
    for (const SubscribedDelivery& delivery : deliveries) {
        const Song& song = *delivery.song;
        const std::optional<QString> artist = song.albumArtistName() ? song.albumArtistName() : song.artistName();
        const QString key = SyncRecords::fuzzyKey(song.title(), artist, song.albumTitle(), song.playbackDuration(),
                                                  song.albumTrackNumber());
        try {
            SyncRecords::recordExclusion(*db, delivery.sourceKey, key, song.title(), artist);
        } catch (const std::exception& error) {
            // The deletion goes ahead; without its record the source may deliver the song again.
            VeskKitCore::printLine(QStringLiteral("Could not record a deleted subscription song: ") + QString::fromUtf8(error.what()));
        }
    }
}

} // namespace Tolva
