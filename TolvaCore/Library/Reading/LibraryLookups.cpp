/*
 * Finds songs, albums and artists by identifier, key, name or text, and reads the library's
 * aggregate counts. Single lookups try the entity cache first and then the database, and rows
 * found there become entities through LibraryEntities. Keys and names that hold a replacement
 * character are searched for in the whole cached listings instead. Most reads go through the
 * context's answering call with a fallback value, so a failed read looks like an empty result; the
 * songsForIds overload that takes a database throws instead.
 */
#include "TolvaCore/Library/Reading/LibraryLookups.h"

#include "TolvaCore/Library/Entities/DatabaseArtist.h"
#include "TolvaCore/Library/Entities/LibraryEntities.h"
#include "TolvaCore/Library/Reading/LibraryReadCaches.h"
#include "TolvaCore/Library/Presentation/Sorting.h"

#include "TolvaKernel/LibraryDatabase/StoredGroupRows.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <QHash>

namespace Tolva {

LibraryLookups::LibraryLookups(LibraryContext& context, LibraryEntities& entities, LibraryReadCaches& caches)
    : context_(context), entities_(entities), caches_(caches)
{
}

namespace {

// The two halves of an album key; none unless the key splits into exactly two.
std::optional<std::pair<QString, QString>> albumKeyHalves(const QString& albumKey)
{
    // Empty parts are kept by the split, so "Blue|||" gives "Blue" and an empty second half.
    // "Blue" has one part and "a|||b|||c" has three, and both are refused.
    const QStringList parts = albumKey.split(QStringLiteral("|||"));
    if (parts.size() != 2)
        return std::nullopt;
    return std::make_pair(parts[0], parts[1]);
}

// An absent stored value matches nothing, not even an empty text.
bool equalsIgnoringCase(const std::optional<QString>& stored, const QString& given)
{
    return stored && stored->compare(given, Qt::CaseInsensitive) == 0;
}

} // namespace

// MARK: Aggregate counts

template <class T>
T LibraryLookups::aggregate(const char* name, T (*count)(const LibraryDatabase&)) const
{
    // The fallback T(0) is 0, 0.0 or false by type, so a caller cannot tell a failed count from a
    // true zero. The callers name T themselves, since a lambda gives the compiler nothing to
    // deduce it from, and their lambdas capture nothing so that they convert to the plain function
    // pointer.
    return context_.answering(QString::fromUtf8(name) + QStringLiteral(" aggregate failed: "), T(0), count);
}

qint64 LibraryLookups::totalSongCount() const { return aggregate<qint64>("totalSongCount", [](const LibraryDatabase& d) { return d.utility().songCount(); }); }
qint64 LibraryLookups::visibleSongCount() const
{
    return aggregate<qint64>("visibleSongCount", [](const LibraryDatabase& d) { return d.utility().visibleSongCount(); });
}
bool LibraryLookups::hasVisibleSongs() const
{
    // False means either that no song is visible or that the question could not be answered.
    return aggregate<bool>("hasVisibleSongs", [](const LibraryDatabase& d) { return d.utility().hasVisibleSong(); });
}
qint64 LibraryLookups::likedSongCount() const
{
    return aggregate<qint64>("likedSongCount", [](const LibraryDatabase& d) { return d.utility().favoriteSongCount(); });
}
double LibraryLookups::totalPlaybackDuration() const
{
    return aggregate<double>("totalPlaybackDuration", [](const LibraryDatabase& d) { return d.utility().visibleTotalDuration(); });
}
qint64 LibraryLookups::totalFileSize() const { return aggregate<qint64>("totalFileSize", [](const LibraryDatabase& d) { return d.utility().totalFileSize(); }); }
qint64 LibraryLookups::hiddenSongCount() const
{
    return aggregate<qint64>("hiddenSongCount", [](const LibraryDatabase& d) { return d.utility().hiddenSongCount(); });
}
qint64 LibraryLookups::skipWhenShufflingCount() const
{
    return aggregate<qint64>("skipWhenShufflingCount", [](const LibraryDatabase& d) { return d.utility().skipWhenShufflingCount(); });
}
qint64 LibraryLookups::shuffleableSongCount() const
{
    return aggregate<qint64>("shuffleableSongCount", [](const LibraryDatabase& d) { return d.utility().shuffleEligibleSongCount(); });
}
qint64 LibraryLookups::totalPlayCount() const { return aggregate<qint64>("totalPlayCount", [](const LibraryDatabase& d) { return d.utility().totalPlayCount(); }); }
qint64 LibraryLookups::songsWithPlayHistoryCount() const
{
    return aggregate<qint64>("songsWithPlayHistoryCount", [](const LibraryDatabase& d) { return d.utility().playedSongCount(); });
}
qint64 LibraryLookups::fileBasedSongCount() const
{
    return aggregate<qint64>("fileBasedSongCount", [](const LibraryDatabase& d) { return d.utility().fileBasedSongCount(); });
}
qint64 LibraryLookups::totalAlbumCount() const { return aggregate<qint64>("totalAlbumCount", [](const LibraryDatabase& d) { return d.utility().albumCount(); }); }
qint64 LibraryLookups::totalArtistCount() const { return aggregate<qint64>("totalArtistCount", [](const LibraryDatabase& d) { return d.utility().artistCount(); }); }
qint64 LibraryLookups::totalGenreCount() const { return aggregate<qint64>("totalGenreCount", [](const LibraryDatabase& d) { return d.utility().genreCount(); }); }
qint64 LibraryLookups::totalComposerCount() const
{
    return aggregate<qint64>("totalComposerCount", [](const LibraryDatabase& d) { return d.utility().composerCount(); });
}
qint64 LibraryLookups::totalYearCount() const { return aggregate<qint64>("totalYearCount", [](const LibraryDatabase& d) { return d.utility().yearCount(); }); }

// The reading itself is left to the entities; this turns their LibraryError into an empty list.
// Exceptions of other types pass through to the caller.
SongList LibraryLookups::cachedDatabaseSongs(bool includeHidden)
{
    try {
        return entities_.allSongs(includeHidden);
    } catch (const LibraryError& error) {
        // An unavailable database is an expected state and stays out of the log; other library
        // errors leave a warning.
        if (error.code() != LibraryErrorCode::databaseUnavailable)
            context_.warningLog(QStringLiteral("cachedDatabaseSongs failed: ") + error.message());
        return {};
    }
}

// MARK: Songs

SongPtr LibraryLookups::songForId(const QString& identifier)
{
    // A song already in the cache is returned as the same object and needs no database at all.
    if (SongPtr cached = context_.entityCache().songFor(identifier))
        return cached;
    return context_.answering(QStringLiteral("songForId failed for %1: ").arg(identifier), SongPtr(),
                     [&](const LibraryDatabase& database) -> SongPtr {
                         const std::optional<SongRecord> record = database.lookups().songRecord(identifier);
                         // An unknown identifier is an ordinary answer and is not logged; only a
                         // failed read is.
                         if (!record)
                             return nullptr;
                         // The song is made from its record together with the user metadata stored
                         // under the same identifier, both read from one database.
                         return entities_.songForRecord(*record, database.userMetadata().userMetadataRecord(identifier));
                     });
}

SongPtr LibraryLookups::indexedSong(const std::optional<QString>& title, const std::optional<QString>& albumArtistName,
                                   const std::optional<QString>& albumTitle, std::optional<int> trackNumber)
{
    // While a restore restart is awaited the database is treated as absent, which sends the search
    // to the linear scan.
    const auto database = context_.isAwaitingRestoreRestart() ? nullptr : context_.database();
    if (database) {
        try {
            const auto record = database->lookups().findSongs(title, albumArtistName, albumTitle,
                                                    trackNumber ? std::optional<qint64>(*trackNumber) : std::nullopt);
            // The database's answer is final: when it finds no record the result is null and the
            // scan is not tried. A found record serves only for its identifier, so that songForId
            // can return the song already in the cache.
            return record ? songForId(record->id) : nullptr;
        } catch (const std::exception& error) {
            // After the warning, control falls out of the block to the scan below.
            context_.warningLog(QStringLiteral("indexedSong DB lookup failed: ") + QString::fromUtf8(error.what())
                     + QStringLiteral(" — falling back to linear scan"));
        }
    }
    return linearIndexedSongScan(title, albumArtistName, albumTitle, trackNumber);
}

SongPtr LibraryLookups::linearIndexedSongScan(const std::optional<QString>& title,
                                              const std::optional<QString>& albumArtistName,
                                              const std::optional<QString>& albumTitle, std::optional<int> trackNumber)
{
    // An absent criterion is not checked, so with all four absent the first song listed is
    // returned. Otherwise the first song that meets every given criterion wins. The list comes
    // back empty when the songs cannot be read, and the result is then null.
    for (const SongPtr& song : cachedDatabaseSongs(false)) {
        if (title && !equalsIgnoringCase(song->title(), *title))
            continue;
        if (albumArtistName) {
            // The song's artist stands in only when its album artist is absent; an album artist
            // that is present but empty is compared as it is.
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

// Shared body of the two overloads below, which differ in how they fetch and in what they do on
// failure. The result follows the order of the identifiers and repeats a song whose identifier is
// repeated. For the identifiers one, two, one, three with only two cached, the gaps are at 0, 2
// and 3 and the fetch asks for one and three. If three is unknown, the result is one, two, one.
SongList LibraryLookups::songsForIds(const std::vector<QString>& identifiers,
                                     const std::function<SongList(const std::vector<QString>&)>& fetchMissing)
{
    // The cache's answer must run parallel to the identifiers, with null for each one it lacks,
    // because the gaps are found and filled by index.
    SongList songs = context_.entityCache().songsFor(identifiers);
    std::vector<std::size_t> missingAt;
    for (std::size_t index = 0; index < songs.size(); ++index) {
        if (!songs[index])
            missingAt.push_back(index);
    }
    if (!missingAt.empty()) {
        QHash<QString, SongPtr> fetched;
        std::vector<QString> missing;
        for (const std::size_t index : missingAt) {
            if (!fetched.contains(identifiers[index])) {
                // The null entry marks the identifier as already asked for, so a repeated one is
                // fetched once. It also stays as the answer when the fetch does not find it.
                fetched.insert(identifiers[index], nullptr);
                missing.push_back(identifiers[index]);
            }
        }
        // The fetched songs may come in any order, since they are matched by identifier and not by
        // position.
        for (const SongPtr& song : fetchMissing(missing))
            fetched.insert(song->identifier(), song);
        // Each gap is filled by its index, so the nulls must not be erased until this loop is
        // done, or later indexes would point at the wrong places.
        for (const std::size_t index : missingAt)
            songs[index] = fetched.value(identifiers[index]);
        // Unknown identifiers are left out.
        std::erase(songs, nullptr);
    }
    return songs;
}

SongList LibraryLookups::songsForIds(const std::vector<QString>& identifiers)
{
    return songsForIds(identifiers, [this](const std::vector<QString>& missing) {
        // A failed fetch gives no songs, so the caller still gets those that were cached.
        return context_.answering(QStringLiteral("songsForIds batch fetch failed: "), SongList(),
                         [&](const LibraryDatabase& database) {
                             return entities_.materializeSongs(database.lookups().songRecords(missing), database);
                         });
    });
}

SongList LibraryLookups::songsForIds(const std::vector<QString>& identifiers, const LibraryDatabase& database)
{
    // Reads from the database passed in rather than from the context's, so the caller decides
    // which one is used. It is not called at all when the cache holds every song.
    return songsForIds(identifiers, [&](const std::vector<QString>& missing) {
        std::vector<SongRecord> records;
        try {
            records = database.lookups().songRecords(missing);
        } catch (const std::exception& error) {
            // The failure is rethrown as a LibraryError, so the caller cannot take a partial list
            // for a complete one.
            throw LibraryError::readFailed(QStringLiteral("songsForIds"), error);
        }
        return entities_.materializeSongs(records, database);
    });
}

SongList LibraryLookups::fetchSongsMatchingIds(const std::vector<QString>& identifiers)
{
    // Unlike songsForIds, this asks the database for every identifier without looking in the
    // entity cache first.
    if (identifiers.empty())
        return {};
    return context_.answering(QStringLiteral("fetchSongsMatchingIds failed: "), SongList(), [&](const LibraryDatabase& database) {
        return entities_.materializeSongs(database.lookups().songRecordsMatchingIDs(identifiers), database);
    });
}

SongList LibraryLookups::fetchSongsInAlbumKey(const QString& albumKey)
{
    const auto halves = albumKeyHalves(albumKey);
    // A malformed key gives an empty list without a query and without a log line.
    if (!halves)
        return {};
    return context_.answering(QStringLiteral("fetchSongsInAlbumKey failed for %1: ").arg(albumKey), SongList(),
                     [&](const LibraryDatabase& database) {
                         return entities_.materializeSongs(database.lookups().songsInAlbumKey(halves->first, halves->second), database);
                     });
}

SongList LibraryLookups::fetchSongsByArtistName(const QString& artistName)
{
    return context_.answering(QStringLiteral("fetchSongsByArtistName failed for %1: ").arg(artistName), SongList(),
                     [&](const LibraryDatabase& database) {
                         return entities_.materializeSongs(database.lookups().songsByResolvedArtist(artistName), database);
                     });
}

QSet<QString> LibraryLookups::songFingerprints(const Fingerprint& fingerprint) const
{
    return context_.answering(QStringLiteral("songFingerprints failed: "), QSet<QString>(),
                     [&](const LibraryDatabase& database) { return database.lookups().songFingerprints(fingerprint); });
}

// MARK: Albums and artists

AlbumList LibraryLookups::fetchAlbumsByArtistName(const QString& artistName)
{
    const std::vector<AlbumRow> rows =
        context_.answering(QStringLiteral("fetchAlbumsByArtistName failed for %1: ").arg(artistName), std::vector<AlbumRow>(),
                  [&](const LibraryDatabase& database) { return database.lookups().albumRowsForArtist(artistName); });
    // The sorting setting is read on each call, so a changed setting takes effect the next time
    // the albums are fetched.
    return Sorting::albumsInArtistOrder(entities_.albumsForRows(rows),
                                        VeskKitCore::Defaults::integerFor(DefaultsKey::albumSortingInArtist()));
}

AlbumList LibraryLookups::albumsWithTitleContaining(const QString& folded)
{
    // A failed read hands an empty row list to the entities, so a failure and a search without
    // matches look the same here. The three methods that follow behave alike.
    return entities_.albumsForRows(context_.answering(
        QStringLiteral("albumsWithTitleContaining failed: "), std::vector<AlbumRow>(),
        [&](const LibraryDatabase& database) { return database.grouping().albumRowsWithTitleContaining(folded); }));
}

ArtistList LibraryLookups::artistsWithNameContaining(const QString& folded)
{
    return entities_.artistsForRows(context_.answering(
        QStringLiteral("artistsWithNameContaining failed: "), std::vector<ArtistRow>(),
        [&](const LibraryDatabase& database) { return database.grouping().artistRowsWithNameContaining(folded); }));
}

AlbumList LibraryLookups::albumsWithTitles(const std::vector<QString>& titles)
{
    return entities_.albumsForRows(context_.answering(
        QStringLiteral("albumsWithTitles failed: "), std::vector<AlbumRow>(),
        [&](const LibraryDatabase& database) { return database.grouping().albumRowsWithTitles(titles); }));
}

ArtistList LibraryLookups::artistsNamed(const std::vector<QString>& names)
{
    return entities_.artistsForRows(context_.answering(
        QStringLiteral("artistsNamed failed: "), std::vector<ArtistRow>(),
        [&](const LibraryDatabase& database) { return database.grouping().artistRowsNamed(names); }));
}

namespace {

// The stored rows a read of StoredGroupRows answers, none when it answers none or fails.
template <class Row>
std::optional<std::vector<Row>> storedRows(const LibraryContext& context, const char* operation,
                                           std::optional<std::vector<Row>> (*read)(SQLite::Database&, const QString&),
                                           const QString& folded)
{
    return context.answering(QString::fromUtf8(operation) + QStringLiteral(" failed: "), std::optional<std::vector<Row>>(),
                             [&](const LibraryDatabase& database) {
                                 // These reads work on the SQLite handle itself, which
                                 // database.read supplies, while the operation name serves both
                                 // this call and the log line.
                                 return database.read(operation, [&](SQLite::Database& db) { return read(db, folded); });
                             });
}

} // namespace

std::optional<AlbumList> LibraryLookups::storedAlbumsContaining(const QString& folded)
{
    const auto rows = storedRows(context_, "storedAlbumsContaining", &StoredGroupRows::albumsContaining, folded);
    // None and an empty list mean different things: none says the stored rows gave no answer, so a
    // caller can look elsewhere, while an empty list says they were searched and nothing matched.
    return rows ? std::optional(entities_.albumsForRows(*rows)) : std::nullopt;
}

std::optional<ArtistList> LibraryLookups::storedArtistsContaining(const QString& folded)
{
    const auto names = storedRows(context_, "storedArtistsContaining", &StoredGroupRows::artistNamesContaining, folded);
    // The stored rows hold only names for artists, so the entities are made from names here and
    // not from rows. None is passed on as it is for albums.
    return names ? std::optional(entities_.artistsForNames(*names)) : std::nullopt;
}

AlbumList LibraryLookups::albumsOfStoredRows(const std::vector<StoredGroupRows::StoredAlbum>& rows)
{
    return entities_.albumsForRows(rows);
}

ArtistList LibraryLookups::artistsOfStoredNames(const std::vector<QString>& names)
{
    return entities_.artistsForNames(names);
}

namespace {

// A title or name read from bytes that are not UTF-8 holds replacement characters where they were: only
// the whole listings group such bytes as they read them, so a key or name with one is looked up there.
bool mayStandForOtherBytes(const QString& text)
{
    return text.contains(QChar::ReplacementCharacter);
}

} // namespace

AlbumPtr LibraryLookups::albumForKey(const QString& albumKey)
{
    // The cache is asked before the key is checked, so the cheap answer comes first and the halves
    // are needed only for a query.
    if (AlbumPtr cached = context_.entityCache().albumFor(albumKey))
        return cached;
    const auto halves = albumKeyHalves(albumKey);
    if (!halves)
        return nullptr;
    // Must come before the query, which would look for the replacement character itself and not
    // for the bytes it stands for.
    if (mayStandForOtherBytes(albumKey))
        return albumInListing(albumKey);
    const auto row = context_.answering(
        QStringLiteral("albumForKey failed for %1: ").arg(albumKey), std::optional<AlbumRow>(),
        [&](const LibraryDatabase& database) { return database.grouping().albumRowOfKey(halves->first, albumKey); });
    // One row goes in and one album is expected back, which is what makes front() valid. A failed
    // read and an unknown key both give null.
    return row ? entities_.albumsForRows(std::vector<AlbumRow>{*row}).front() : nullptr;
}

ArtistPtr LibraryLookups::cachedArtistNamed(const QString& name)
{
    // The list has one entry for each name given, so front() exists even when the artist is
    // unknown, and is then null.
    return cachedArtistsNamed({name}).front();
}

// The result runs parallel to the names, with null where no artist was found. Names the cache
// lacks are gathered and checked in one query. With the first of three names cached and only the
// second known to the database, unheldAt is 1 and 2, named is true and false, and foundAt is 1.
// The second place is filled and the third stays null.
ArtistList LibraryLookups::cachedArtistsNamed(const std::vector<QString>& names)
{
    ArtistList artists(names.size());
    std::vector<QString> unheld;
    std::vector<std::size_t> unheldAt;
    for (std::size_t at = 0; at < names.size(); ++at) {
        // The assignment is meant: it stores the cached artist and tests it for null in one step.
        if ((artists[at] = context_.entityCache().artistFor(names[at])))
            continue;
        // Such a name is settled here by a listing search and kept out of the batch query.
        if (mayStandForOtherBytes(names[at])) {
            artists[at] = artistInListing(names[at]);
        } else {
            unheld.push_back(names[at]);
            unheldAt.push_back(at);
        }
    }
    if (unheld.empty())
        return artists;
    // The answers run parallel to unheld. A failed query gives an empty vector, so the loops below
    // do nothing and those places stay null.
    const std::vector<bool> named = context_.answering(
        QStringLiteral("cachedArtistsNamed failed: "), std::vector<bool>(),
        [&](const LibraryDatabase& database) { return database.grouping().hasArtistsNamed(unheld); });
    std::vector<QString> found;
    std::vector<std::size_t> foundAt;
    for (std::size_t index = 0; index < named.size(); ++index)
        if (named[index]) {
            // The name and its place in the result are kept in step, since the artists made next
            // are numbered by found and not by names.
            found.push_back(unheld[index]);
            foundAt.push_back(unheldAt[index]);
        }
    const ArtistList made = entities_.artistsForNames(found);
    // Relies on the artists coming back in the order of found, one for each name.
    for (std::size_t index = 0; index < made.size(); ++index)
        artists[foundAt[index]] = made[index];
    return artists;
}

AlbumPtr LibraryLookups::albumInListing(const QString& albumKey)
{
    // Walks the whole album listing, so it costs more the larger the library is; albumForKey comes
    // here only when the key holds a replacement character.
    for (const AlbumPtr& album : caches_.cachedDatabaseAlbums()) {
        const auto title = album->title();
        // The key is rebuilt from the album's own title and artist and compared exactly. An album
        // without a title cannot match, and a missing artist counts as empty text.
        if (title && AlbumRow::key(*title, album->artistName().value_or(QString())) == albumKey) {
            // Stored under the key, so that the next albumForKey finds it in the cache and skips
            // this walk.
            context_.entityCache().setAlbum(album, albumKey);
            return album;
        }
    }
    return nullptr;
}

ArtistPtr LibraryLookups::artistInListing(const QString& name)
{
    for (const ArtistPtr& artist : caches_.cachedDatabaseArtists()) {
        if (artist->name() == name) {
            // Stored under the name for the same reason, so that cachedArtistsNamed finds it at
            // its first step next time.
            context_.entityCache().setArtist(artist, name);
            return artist;
        }
    }
    return nullptr;
}

ArtistPtr LibraryLookups::databaseArtistNamed(const QString& name)
{
    if (ArtistPtr cached = cachedArtistNamed(name))
        return cached;
    // Without a usable database the artist built below could not be checked for songs, so the
    // answer is null at once.
    if (context_.isAwaitingRestoreRestart() || !context_.database())
        return nullptr;
    // Reached when the ordinary lookup found nothing: an artist is built straight from the name
    // and kept only if it turns out to have songs. It is not put in the entity cache here, so a
    // later call that misses the cache builds another object.
    auto artist = std::make_shared<DatabaseArtist>(name, context_.weakLibrary());
    return artist->songs().empty() ? nullptr : artist;
}

} // namespace Tolva
