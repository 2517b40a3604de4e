/*
 * Turns database rows into shared song, album and artist objects, and answers the library's
 * counts. Lookups by a single identifier, key or name try the entity cache first; new songs are
 * stored in it by materializeSongs or songForId, so later lookups share the same object. Failures
 * take two routes: allSongs and the songsForIds overload with a database let errors out, while
 * lookups that go through answering give it a fallback such as 0 or an empty list.
 */
#include "TolvaCore/Library/LibraryLookups.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Sorting.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <QHash>

namespace Tolva {

namespace {

// The LEFT JOIN keeps songs that have no metadata row. Their is_hidden is NULL, which COALESCE
// turns into 0, so they count as visible; a plain comparison with 0 would drop them.
const char* const visibleSongsStatement = "SELECT s.* FROM songs s\n"
                                          "LEFT JOIN user_metadata m ON m.song_id = s.id\n"
                                          "WHERE COALESCE(m.is_hidden, 0) = 0";

std::vector<SongRecord> visibleSongRecords(const LibraryDatabase& database)
{
    return database.read("cachedDatabaseSongs", [](SQLite::Database& db) {
        SQLite::Statement statement(db, visibleSongsStatement);
        return SongRecord::decodeAll(statement);
    });
}

// The two halves of an album key; none unless the key splits into exactly two.
std::optional<std::pair<QString, QString>> albumKeyHalves(const QString& albumKey)
{
    // Empty parts are kept: "A|||B" gives two halves, "A|||" gives "A" and an empty one, while "A"
    // alone or "A|||B|||C" gives none.
    const QStringList parts = albumKey.split(QStringLiteral("|||"));
    if (parts.size() != 2)
        return std::nullopt;
    return std::make_pair(parts[0], parts[1]);
}

bool equalsIgnoringCase(const std::optional<QString>& stored, const QString& given)
{
    // A missing stored value matches nothing, not even an empty given text.
    return stored && stored->compare(given, Qt::CaseInsensitive) == 0;
}

} // namespace

// MARK: Aggregate counts

template <class T>
T LibraryLookups::aggregate(const char* name, T (*count)(const LibraryDatabase&)) const
{
    // T(0) is the fallback, so a caller cannot tell a count of 0 from one that could not be read.
    // The callers name T because it cannot be deduced from a lambda, and their lambdas may capture
    // nothing, or they would not convert to the function pointer.
    return answering(QString::fromUtf8(name) + QStringLiteral(" aggregate failed: "), T(0), count);
}

qint64 LibraryLookups::totalSongCount() const { return aggregate<qint64>("totalSongCount", [](const LibraryDatabase& d) { return d.songCount(); }); }
qint64 LibraryLookups::visibleSongCount() const
{
    return aggregate<qint64>("visibleSongCount", [](const LibraryDatabase& d) { return d.visibleSongCount(); });
}
qint64 LibraryLookups::likedSongCount() const
{
    return aggregate<qint64>("likedSongCount", [](const LibraryDatabase& d) { return d.favoriteSongCount(); });
}
double LibraryLookups::totalPlaybackDuration() const
{
    return aggregate<double>("totalPlaybackDuration", [](const LibraryDatabase& d) { return d.visibleTotalDuration(); });
}
qint64 LibraryLookups::totalFileSize() const { return aggregate<qint64>("totalFileSize", [](const LibraryDatabase& d) { return d.totalFileSize(); }); }
qint64 LibraryLookups::hiddenSongCount() const
{
    return aggregate<qint64>("hiddenSongCount", [](const LibraryDatabase& d) { return d.hiddenSongCount(); });
}
qint64 LibraryLookups::skipWhenShufflingCount() const
{
    return aggregate<qint64>("skipWhenShufflingCount", [](const LibraryDatabase& d) { return d.skipWhenShufflingCount(); });
}
qint64 LibraryLookups::shuffleableSongCount() const
{
    return aggregate<qint64>("shuffleableSongCount", [](const LibraryDatabase& d) { return d.shuffleEligibleSongCount(); });
}
qint64 LibraryLookups::totalPlayCount() const { return aggregate<qint64>("totalPlayCount", [](const LibraryDatabase& d) { return d.totalPlayCount(); }); }
qint64 LibraryLookups::songsWithPlayHistoryCount() const
{
    return aggregate<qint64>("songsWithPlayHistoryCount", [](const LibraryDatabase& d) { return d.playedSongCount(); });
}
qint64 LibraryLookups::fileBasedSongCount() const
{
    return aggregate<qint64>("fileBasedSongCount", [](const LibraryDatabase& d) { return d.fileBasedSongCount(); });
}
qint64 LibraryLookups::totalAlbumCount() const { return aggregate<qint64>("totalAlbumCount", [](const LibraryDatabase& d) { return d.albumCount(); }); }
qint64 LibraryLookups::totalArtistCount() const { return aggregate<qint64>("totalArtistCount", [](const LibraryDatabase& d) { return d.artistCount(); }); }
qint64 LibraryLookups::totalGenreCount() const { return aggregate<qint64>("totalGenreCount", [](const LibraryDatabase& d) { return d.genreCount(); }); }
qint64 LibraryLookups::totalComposerCount() const
{
    return aggregate<qint64>("totalComposerCount", [](const LibraryDatabase& d) { return d.composerCount(); });
}
qint64 LibraryLookups::totalYearCount() const { return aggregate<qint64>("totalYearCount", [](const LibraryDatabase& d) { return d.yearCount(); }); }

// MARK: Checked reads

SongList LibraryLookups::allSongs(bool includeHidden)
{
    // Errors leave this method, so a caller can tell an empty library from a failed read;
    // cachedDatabaseSongs is the variant that turns them into an empty list.
    return checkedRead("cachedDatabaseSongs", [&](const LibraryDatabase& database) {
        const std::vector<SongRecord> records =
            includeHidden ? database.fetchAllSongRecords() : visibleSongRecords(database);
        return materializeSongs(records, database);
    });
}

SongList LibraryLookups::materializeSongs(const std::vector<SongRecord>& records, const LibraryDatabase& database)
{
    // The result has one song for each record, in the order of the records. For records a, b, a
    // with only b cached, the first pass notes a twice; the second builds a at index 0 and finds
    // it in the cache at index 2.
    LibraryEntityCache& cache = entityCache();
    SongList songs(records.size());
    std::vector<QString> missingIDs;
    for (std::size_t index = 0; index < records.size(); ++index) {
        songs[index] = cache.songFor(records[index].id);
        if (!songs[index])
            missingIDs.push_back(records[index].id);
    }
    // With every song cached, the metadata query is skipped.
    if (missingIDs.empty())
        return songs;

    QHash<QString, UserMetadataRecord> metadata;
    try {
        // One query fetches the metadata of all missing songs. Its failure must end the call:
        // going on would cache songs as if the user had stored nothing about them.
        metadata = database.userMetadataForSongIDs(missingIDs);
    } catch (const std::exception& error) {
        throw LibraryError::readFailed(QStringLiteral("materializeSongs"), error);
    }
    for (std::size_t index = 0; index < records.size(); ++index) {
        if (songs[index])
            continue;
        const SongRecord& record = records[index];
        // A row listed twice becomes one song.
        if (SongPtr cached = cache.songFor(record.id)) {
            songs[index] = std::move(cached);
            continue;
        }
        // No entry is normal for a song without user metadata; it is built with an empty optional.
        const auto found = metadata.constFind(record.id);
        auto song = std::make_shared<DatabaseSong>(
            record, found == metadata.constEnd() ? std::nullopt : std::optional<UserMetadataRecord>(*found), weakLibrary());
        // Stored at once and not after the loop, because the check above relies on it for a record
        // that comes up again.
        cache.setSong(song, record.id);
        songs[index] = std::move(song);
    }
    return songs;
}

SongList LibraryLookups::cachedDatabaseSongs(bool includeHidden)
{
    try {
        return allSongs(includeHidden);
    } catch (const LibraryError& error) {
        // A missing database is an expected state and passes without a log line; other library
        // errors are logged. Both give an empty list.
        if (error.code() != LibraryErrorCode::databaseUnavailable)
            debugLog(QStringLiteral("cachedDatabaseSongs failed: ") + error.message());
        return {};
    }
}

// MARK: Songs

SongPtr LibraryLookups::songForId(const QString& identifier)
{
    // A cached song is returned without touching the database, even when none is open.
    if (SongPtr cached = entityCache().songFor(identifier))
        return cached;
    return answering(QStringLiteral("song(forID:) failed for %1: ").arg(identifier), SongPtr(),
                     [&](const LibraryDatabase& database) -> SongPtr {
                         const std::optional<SongRecord> record = database.songRecord(identifier);
                         // The miss is not remembered, so the next call with this identifier asks
                         // the database again.
                         if (!record)
                             return nullptr;
                         // The metadata is read before the song is built, and the finished song
                         // goes into the cache, so that later lookups and materializeSongs return
                         // this same object.
                         const auto metadata = database.userMetadataRecord(identifier);
                         auto song = std::make_shared<DatabaseSong>(*record, metadata, weakLibrary());
                         entityCache().setSong(song, identifier);
                         return song;
                     });
}

SongPtr LibraryLookups::indexedSong(const std::optional<QString>& title, const std::optional<QString>& albumArtistName,
                                   const std::optional<QString>& albumTitle, std::optional<int> trackNumber)
{
    // While a restore waits for the restart the database is treated as absent, which leads to the
    // scan at the end.
    const auto database = isAwaitingRestoreRestart() ? nullptr : this->database();
    if (database) {
        try {
            const auto record = database->findSongs(title, albumArtistName, albumTitle,
                                                    trackNumber ? std::optional<qint64>(*trackNumber) : std::nullopt);
            // An answer from the database is final, also when it found nothing; the scan runs only
            // without a database or after an exception.
            return record ? songForId(record->id) : nullptr;
        } catch (const std::exception& error) {
            debugLog(QStringLiteral("indexedSong DB lookup failed: ") + QString::fromUtf8(error.what())
                     + QStringLiteral(" — falling back to linear scan"));
        }
    }
    return linearIndexedSongScan(title, albumArtistName, albumTitle, trackNumber);
}

SongPtr LibraryLookups::linearIndexedSongScan(const std::optional<QString>& title,
                                              const std::optional<QString>& albumArtistName,
                                              const std::optional<QString>& albumTitle, std::optional<int> trackNumber)
{
    // A criterion that is not given matches every song, and the given ones must all match. The
    // first match in list order wins, so with no criteria at all the first visible song is
    // returned. Hidden songs are never found here, since the list is asked for without them.
    for (const SongPtr& song : cachedDatabaseSongs(false)) {
        if (title && !equalsIgnoringCase(song->title(), *title))
            continue;
        if (albumArtistName) {
            // The song's artist stands in only when it has no album artist. A song with album
            // artist "X" and artist "Y" is found under "X" and not under "Y".
            const auto artist = song->albumArtistName() ? song->albumArtistName() : song->artistName();
            if (!equalsIgnoringCase(artist, *albumArtistName))
                continue;
        }
        if (albumTitle && !equalsIgnoringCase(song->albumTitle(), *albumTitle))
            continue;
        if (trackNumber && song->albumTrackNumber() != *trackNumber)
            continue;
        return song;
    }
    return nullptr;
}

SongList LibraryLookups::songsForIds(const std::vector<QString>& identifiers,
                                     const std::function<SongList(const std::vector<QString>&)>& fetchMissing)
{
    // The result follows the order of the identifiers, repeats included. For a, x, b, a with b
    // cached and x unknown, places 0, 1 and 3 are missing, a and x are fetched once each, and the
    // result is a, b, a. This needs songsFor to return one place per identifier, null where the
    // cache has no song.
    SongList songs = entityCache().songsFor(identifiers);
    std::vector<std::size_t> missingAt;
    for (std::size_t index = 0; index < songs.size(); ++index) {
        if (!songs[index])
            missingAt.push_back(index);
    }
    if (!missingAt.empty()) {
        QHash<QString, SongPtr> fetched;
        std::vector<QString> missing;
        for (const std::size_t index : missingAt) {
            // The map doubles as the record of identifiers already listed. Each goes in with a
            // null song first, which stays there if the fetch does not bring it.
            if (!fetched.contains(identifiers[index])) {
                fetched.insert(identifiers[index], nullptr);
                missing.push_back(identifiers[index]);
            }
        }
        // Songs are matched by their own identifier and not by position, so the fetch may return
        // them in another order or leave some out.
        for (const SongPtr& song : fetchMissing(missing))
            fetched.insert(song->identifier(), song);
        for (const std::size_t index : missingAt)
            songs[index] = fetched.value(identifiers[index]);
        // Unknown identifiers are left out.
        std::erase(songs, nullptr);
    }
    return songs;
}

SongList LibraryLookups::songsForIds(const std::vector<QString>& identifiers)
{
    // When the fetch fails, its fallback is an empty list: the cached songs are still returned and
    // the others are left out as if unknown.
    return songsForIds(identifiers, [this](const std::vector<QString>& missing) {
        return answering(QStringLiteral("songs(forIDs:) batch fetch failed: "), SongList(),
                         [&](const LibraryDatabase& database) {
                             return materializeSongs(database.songRecords(missing), database);
                         });
    });
}

SongList LibraryLookups::songsForIds(const std::vector<QString>& identifiers, const LibraryDatabase& database)
{
    // Here a failed read ends the whole call with a LibraryError, so a caller never takes a
    // shortened list for the full answer. With every song cached, the lambda is not called and
    // nothing is read.
    return songsForIds(identifiers, [&](const std::vector<QString>& missing) {
        std::vector<SongRecord> records;
        try {
            records = database.songRecords(missing);
        } catch (const std::exception& error) {
            throw LibraryError::readFailed(QStringLiteral("songsForIds"), error);
        }
        return materializeSongs(records, database);
    });
}

SongList LibraryLookups::fetchSongsMatchingIds(const std::vector<QString>& identifiers)
{
    if (identifiers.empty())
        return {};
    return answering(QStringLiteral("fetchSongs(matchingIDs:) failed: "), SongList(), [&](const LibraryDatabase& database) {
        // The rows are read even for songs already cached, and the result follows the order of the
        // rows, not that of the identifiers. Cached songs are still reused, as materializeSongs
        // looks them up first.
        return materializeSongs(database.songRecordsMatchingIDs(identifiers), database);
    });
}

SongList LibraryLookups::fetchSongsInAlbumKey(const QString& albumKey)
{
    // A key that does not split into two halves gives an empty list without a query or a log line.
    const auto halves = albumKeyHalves(albumKey);
    if (!halves)
        return {};
    return answering(QStringLiteral("fetchSongs(inAlbumKey:) failed for %1: ").arg(albumKey), SongList(),
                     [&](const LibraryDatabase& database) {
                         return materializeSongs(database.songsInAlbumKey(halves->first, halves->second), database);
                     });
}

SongList LibraryLookups::fetchSongsByArtistName(const QString& artistName)
{
    return answering(QStringLiteral("fetchSongs(byArtistName:) failed for %1: ").arg(artistName), SongList(),
                     [&](const LibraryDatabase& database) {
                         return materializeSongs(database.songsByResolvedArtist(artistName), database);
                     });
}

QSet<QString> LibraryLookups::songFingerprints(const Fingerprint& fingerprint) const
{
    return answering(QStringLiteral("songFingerprints failed: "), QSet<QString>(),
                     [&](const LibraryDatabase& database) { return database.songFingerprints(fingerprint); });
}

// MARK: Albums and artists

AlbumList LibraryLookups::albumsForRows(const std::vector<AlbumRow>& rows)
{
    AlbumList albums;
    albums.reserve(rows.size());
    for (const AlbumRow& row : rows) {
        const QString key = row.key();
        // A cached album wins over the row, so the row's values reach only an album built now. The
        // result has one album for each row, in the same order.
        AlbumPtr album = entityCache().albumFor(key);
        if (!album) {
            album = std::make_shared<DatabaseAlbum>(row, weakLibrary());
            entityCache().setAlbum(album, key);
        }
        albums.push_back(std::move(album));
    }
    return albums;
}

ArtistList LibraryLookups::artistsForNames(const std::vector<QString>& names)
{
    ArtistList artists;
    artists.reserve(names.size());
    for (const QString& name : names) {
        // The name is the cache key as it stands, and nothing checks here that the artist has
        // songs; databaseArtistNamed makes that check for a single name.
        ArtistPtr artist = entityCache().artistFor(name);
        if (!artist) {
            artist = std::make_shared<DatabaseArtist>(name, weakLibrary());
            entityCache().setArtist(artist, name);
        }
        artists.push_back(std::move(artist));
    }
    return artists;
}

AlbumList LibraryLookups::fetchAlbumsByArtistName(const QString& artistName)
{
    const std::vector<AlbumRow> rows =
        answering(QStringLiteral("fetchAlbums(byArtistName:) failed for %1: ").arg(artistName), std::vector<AlbumRow>(),
                  [&](const LibraryDatabase& database) { return database.albumRowsForArtist(artistName); });
    // The sorting is read on each call and applied after the lookup, so a changed default takes
    // effect at the next call without the cached albums being rebuilt.
    return Sorting::albumsInArtistOrder(albumsForRows(rows),
                                        VeskKitCore::Defaults::integerFor(DefaultsKey::albumSortingInArtist()));
}

AlbumPtr LibraryLookups::albumForKey(const QString& albumKey)
{
    if (AlbumPtr cached = entityCache().albumFor(albumKey))
        return cached;
    // Such a key can belong to no album, so the walk through the whole album list is spared.
    if (!albumKeyHalves(albumKey))
        return nullptr;
    for (const AlbumPtr& album : library().cachedDatabaseAlbums()) {
        const auto title = album->title();
        // An album without a title is passed over, and a missing artist name counts as an empty
        // one when the key is built for the comparison.
        if (title && AlbumRow::key(*title, album->artistName().value_or(QString())) == albumKey) {
            // Stored under the key, so the next lookup ends at the cache and does not walk the
            // list again.
            entityCache().setAlbum(album, albumKey);
            return album;
        }
    }
    return nullptr;
}

ArtistPtr LibraryLookups::cachedArtistNamed(const QString& name)
{
    if (ArtistPtr cached = entityCache().artistFor(name))
        return cached;
    for (const ArtistPtr& artist : library().cachedDatabaseArtists()) {
        // The comparison is exact, upper and lower case included, unlike the one in
        // linearIndexedSongScan.
        if (artist->name() == name) {
            entityCache().setArtist(artist, name);
            return artist;
        }
    }
    return nullptr;
}

ArtistPtr LibraryLookups::databaseArtistNamed(const QString& name)
{
    if (ArtistPtr cached = cachedArtistNamed(name))
        return cached;
    // Without a usable database there is no way to find out whether an uncached artist has songs,
    // so the answer is none.
    if (isAwaitingRestoreRestart() || !database())
        return nullptr;
    auto artist = std::make_shared<DatabaseArtist>(name, weakLibrary());
    // An artist missing from the cached list is returned only if songs are found for the name, so
    // a made-up name gives null. The new object is not put into the cache here, so a repeated call
    // may build another.
    return artist->songs().empty() ? nullptr : artist;
}

} // namespace Tolva
