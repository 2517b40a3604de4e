/*
 * Tells which songs of a deletion a subscription delivered, names their sources and queues a
 * record of the deletion. The pairs of song and source key from subscribedDeliveries() are the
 * input of the other two methods. No result is kept between calls: the library is asked for anew,
 * and without one the answers are empty and nothing is recorded. The two reads are made directly,
 * the write goes through the library's queue, and errors the sync rows throw are logged rather
 * than passed on.
 */
#include "TolvaCore/Import/FolderSubscriptions.h"

#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Import/SyncRecords.h"
#include "TolvaCore/Library/Context/QueueOwnerRelease.h"
#include "TolvaCore/Library/Library.h"

#include "VeskKitCore/Logging/LogCategories.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <stdexcept>

namespace Tolva {

// Null when there is no library. The caller holds the returned pointer while it reads, so the
// database stays alive even if the library goes meanwhile.
std::shared_ptr<LibraryDatabase> FolderSubscriptions::database() const
{
    const std::shared_ptr<Library> library = library_->library();
    return library ? library->database() : nullptr;
}

std::vector<SubscribedDelivery> FolderSubscriptions::subscribedDeliveries(const SongList& songs)
{
    const std::shared_ptr<LibraryDatabase> db = database();
    if (!db || songs.empty())
        return {};
    // The identifiers go into one lookup for the whole list; its result maps a song's identifier
    // to its source key.
    QStringList ids;
    for (const SongPtr& song : songs)
        ids << song->identifier();
    QHash<QString, QString> sources;
    try {
        sources = SyncRecords::deliveringSources(*db, ids);
    } catch (const std::exception& error) {
        // The deletion goes ahead without deletion records: a source may deliver those songs again.
        qCWarning(Log::import) << "Cannot tell which of" << songs.size() << "songs a folder subscription delivered:" << error.what();
        return {};
    }
    std::vector<SubscribedDelivery> deliveries;
    for (const SongPtr& song : songs) {
        // A song without an entry was not delivered by a subscription and is left out; the others
        // keep the order of `songs`.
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
                // Names follow the order of the deliveries without repeats: three songs from one
                // source named "Mix" and one from another source also named "Mix" give a single
                // "Mix".
                if (relationship.sourceKey == delivery.sourceKey && !names.contains(relationship.displayName))
                    names << relationship.displayName;
            }
        }
    } catch (const std::exception& error) {
        qCWarning(Log::import) << "The names of the subscribed folders cannot be read:" << error.what();
    }
    return names;
}

void FolderSubscriptions::recordExclusion(const std::vector<SubscribedDelivery>& deliveries)
{
    const std::shared_ptr<Library> library = library_->library();
    if (!library || deliveries.empty())
        return;
    // Plain values taken from the songs now, so the queued write reads no Song once the deletion
    // has moved on.
    struct Exclusion {
        QString sourceKey;
        QString key;
        std::optional<QString> title;
        std::optional<QString> artist;
        QString name;
    };
    std::vector<Exclusion> exclusions;
    for (const SubscribedDelivery& delivery : deliveries) {
        const Song& song = *delivery.song;
        // The album artist takes precedence over the song's own artist, and the same value goes
        // into both the fuzzy key and the stored record.
        const std::optional<QString> artist = song.albumArtistName() ? song.albumArtistName() : song.artistName();
        exclusions.push_back({delivery.sourceKey,
                              SyncRecords::fuzzyKey(song.title(), artist, song.albumTitle(), song.playbackDuration(), song.albumTrackNumber()),
                              song.title(), artist, song.title().value_or(song.assetUrl().fileName())});
    }
    // Written on the database queue; the user's deletion does not wait for it.
    // The deletion goes ahead; a song whose record is missing may be delivered again by its source.
    const auto failed = std::make_shared<QStringList>();
    // Both queued callbacks hold copies of this lambda; the list sits behind a shared pointer so
    // that names noted during the write are there when it has ended.
    const auto fail = [failed](const Exclusion& exclusion, const char* cause) {
        qCWarning(Log::import).noquote() << "Could not record the deletion of a subscription song:" << exclusion.name << cause;
        *failed << exclusion.name;
    };
    library->enqueueWrite(
        "recordExclusions",
        [exclusions, fail](LibraryDatabase& database) {
            // Errors are caught song by song: when the second of three throws, the third is still
            // tried.
            for (const Exclusion& exclusion : exclusions) {
                try {
                    SyncRecords::recordExclusion(database, exclusion.sourceKey, exclusion.key, exclusion.title, exclusion.artist);
                } catch (const std::exception& error) {
                    fail(exclusion, error.what());
                }
            }
        },
        [exclusions, fail, failed](const std::optional<LibraryError>& failure) {
            // A failure reported here concerns the write as a whole, so the entire batch counts as
            // not recorded.
            if (failure)
                for (const Exclusion& exclusion : exclusions)
                    fail(exclusion, failure->what());
            if (!failed->isEmpty())
                Notices::post({Notice::Kind::writeFailed,
                               VeskKitCore::localizedString(QStringLiteral("Import.Subscription.ExclusionFailed"), QStringLiteral("Import")),
                               failed->join(QStringLiteral(", "))});
        });
}

} // namespace Tolva
