/*
 * Answers the library's song, artist and album lists from database queries. Most song lists take
 * two steps: a query gives packed identifiers, then songsForIdentifiers turns them into songs
 * through the lookups; a few read whole records and materialise them directly. Artist and album
 * lists read names or keys first and resolve each through the lookups. The context's answering
 * call takes the empty value to return when a read gives no answer, while materializeAllSongs goes
 * through checkedRead instead.
 */
#include "TolvaCore/Library/Reading/LibraryLists.h"

#include "TolvaCore/Library/Entities/LibraryEntities.h"
#include "TolvaCore/Library/Reading/LibraryLookups.h"
#include "TolvaCore/Library/Library.h"

#include <array>
#include <utility>

namespace Tolva {

LibraryLists::LibraryLists(LibraryContext& context, LibraryEntities& entities, LibraryLookups& lookups)
    : context_(context), entities_(entities), lookups_(lookups)
{
}

namespace {

// The editable metadata keys whose absence can be asked about, with their columns.
constexpr std::array<std::pair<const char*, const char*>, 6> missingFieldColumns = {{
    {"title", "title"},
    {"artistName", "artist_name"},
    {"albumArtistName", "album_artist_name"},
    {"albumTitle", "album_title"},
    {"genre", "genre"},
    {"composer", "composer"},
}};

// Ends in a colon and a space because the error text is put after it: "randomAlbumKeys" gives
// "randomAlbumKeys SQL failed: ".
QString failureLine(const char* logName)
{
    return QString::fromUtf8(logName) + QStringLiteral(" SQL failed: ");
}

} // namespace

// MARK: Songs

SongList LibraryLists::songList(const char* logName, const std::function<std::vector<SongRecord>(const LibraryDatabase&)>& query)
{
    // Materialising runs inside the same call as the query, so the songs are built with the very
    // database that gave the records.
    return context_.answering(failureLine(logName), SongList(), [&](const LibraryDatabase& database) {
        return entities_.materializeSongs(query(database), database);
    });
}

SongList LibraryLists::materializeAllSongs()
{
    // Uses checkedRead and not answering, because a caller that writes from this list must not
    // mistake a failed read for an empty library.
    return context_.checkedRead("materializeAllSongs (no-arg overload)", [this](const LibraryDatabase& database) {
        return entities_.materializeSongs(database.utility().fetchAllSongRecords(), database);
    });
}

SongList LibraryLists::likedSongRecords()
{
    // The identifiers come from one query and are then made into songs, reusing those the entity
    // cache holds. If the first step fails its answer is empty, and songsForIdentifiers returns at
    // once without a second query.
    return songsForIdentifiers(songIdentifiers(IdentifierList::liked).texts());
}

SongList LibraryLists::recentlyAddedSongRecords(int limit)
{
    return songsForIdentifiers(songIdentifiers(IdentifierList::recentlyAdded, limit).texts());
}

SongList LibraryLists::topPlayedSongRecords(int limit)
{
    // Reads whole records in one statement, so there is no identifier step and no look in the
    // entity cache before the query.
    return songList("topPlayedSongRecords",
                    [limit](const LibraryDatabase& database) { return database.utility().mostPlayedSongs(limit); });
}

SongList LibraryLists::topSkippedSongRecords(int limit)
{
    return songsForIdentifiers(songIdentifiers(IdentifierList::mostSkipped, limit).texts());
}

SongList LibraryLists::recentlyPlayedSongRecords(int limit)
{
    return songList("recentlyPlayedSongRecords",
                    [limit](const LibraryDatabase& database) { return database.utility().recentlyPlayedSongs(limit); });
}

SongList LibraryLists::fileBasedSongRecords()
{
    return songsForIdentifiers(songIdentifiers(IdentifierList::fileBased).texts());
}

SongList LibraryLists::compilationSongRecords()
{
    return songsForIdentifiers(songIdentifiers(IdentifierList::compilation).texts());
}

SongList LibraryLists::losslessSongRecords()
{
    return songsForIdentifiers(songIdentifiers(IdentifierList::lossless).texts());
}

SongList LibraryLists::lossySongRecords()
{
    return songsForIdentifiers(songIdentifiers(IdentifierList::lossy).texts());
}

SongList LibraryLists::duplicateSongRecords()
{
    return songsForIdentifiers(duplicateSongIdentifiers().texts());
}

SongList LibraryLists::skippedSongRecords()
{
    return songsForIdentifiers(songIdentifiers(IdentifierList::skipWhenShuffling).texts());
}

SongList LibraryLists::shuffleableSongRecords()
{
    return songList("shuffleableSongRecords",
                    [](const LibraryDatabase& database) { return database.utility().shuffleEligibleSongs(); });
}

namespace {

// Keys are matched exactly, case included, and the columns follow the order of the keys. Unknown
// keys are dropped: "artistName" and "year" give just "artist_name". Column names come only from
// the table above, so a caller's text does not reach the query as a column.
QStringList missingColumns(const QStringList& metadataKeys)
{
    QStringList columns;
    for (const QString& key : metadataKeys) {
        for (const auto& [name, column] : missingFieldColumns) {
            if (key == QLatin1String(name))
                columns << QString::fromLatin1(column);
        }
    }
    return columns;
}

} // namespace

SongList LibraryLists::songRecordsMissingFields(const QStringList& metadataKeys, bool allMissing)
{
    return songsForIdentifiers(songIdentifiersMissingFields(metadataKeys, allMissing).texts());
}

PackedIdentifiers LibraryLists::identifiers(const char* logName, const std::function<PackedIdentifiers(const LibraryDatabase&)>& query)
{
    return context_.answering(failureLine(logName), PackedIdentifiers(), query);
}

PackedIdentifiers LibraryLists::songIdentifiers(IdentifierList list, int limit)
{
    // The limit is handed on as given; lists that have none, such as the liked songs, pass the
    // default of -1.
    return identifiers("songIdentifiers",
                       [&](const LibraryDatabase& database) { return database.utility().songIdentifiers(list, limit); });
}

PackedIdentifiers LibraryLists::duplicateSongIdentifiers()
{
    return identifiers("duplicateSongIdentifiers",
                       [](const LibraryDatabase& database) { return database.utility().duplicateSongIdentifiers(); });
}

PackedIdentifiers LibraryLists::songIdentifiersMissingFields(const QStringList& metadataKeys, bool allMissing)
{
    const QStringList columns = missingColumns(metadataKeys);
    // With no known key there is nothing to ask about, so the answer is empty whatever allMissing
    // says, and no statement runs.
    if (columns.isEmpty())
        return {};
    // A failure here is logged under the name of the song list that is built on these identifiers.
    return identifiers("songRecordsMissingFields", [&](const LibraryDatabase& database) {
        return database.utility().songIdentifiersMissingMetadata(columns, allMissing);
    });
}

SongList LibraryLists::songsForIdentifiers(const std::vector<QString>& identifiers)
{
    if (identifiers.empty())
        return {};
    return lookups_.songsForIds(identifiers);
}

// MARK: Artists and albums

ArtistList LibraryLists::artistList(const char* logName, const std::function<std::vector<QString>(const LibraryDatabase&)>& query)
{
    // The statement is finished before any name is resolved, and the artists keep its order. A
    // name missing from the entity cache costs a further lookup of its own.
    const std::vector<QString> names = context_.answering(failureLine(logName), std::vector<QString>(), query);
    ArtistList artists;
    artists.reserve(names.size());
    for (const QString& name : names) {
        // A name that resolves to no artist is skipped, so the list can be shorter than the limit
        // asked for.
        if (ArtistPtr artist = lookups_.cachedArtistNamed(name))
            artists.push_back(std::move(artist));
    }
    return artists;
}

ArtistList LibraryLists::topArtistNamesOrderedByPlayCount(int limit)
{
    return artistList("topArtistNamesOrderedByPlayCount",
                      [limit](const LibraryDatabase& database) { return database.picks().mostPlayedArtistNames(limit); });
}

ArtistList LibraryLists::topArtistNamesOrderedByLikedSongCount(int limit)
{
    return artistList("topArtistNamesOrderedByLikedSongCount",
                      [limit](const LibraryDatabase& database) { return database.picks().mostLikedArtistNames(limit); });
}

ArtistList LibraryLists::topArtistNamesOrderedBySongCount(int limit)
{
    return artistList("topArtistNamesOrderedBySongCount",
                      [limit](const LibraryDatabase& database) { return database.picks().artistNamesBySongCount(limit); });
}

ArtistList LibraryLists::randomArtistNames(int limit)
{
    return artistList("randomArtistNames",
                      [limit](const LibraryDatabase& database) { return database.picks().randomArtistNames(limit); });
}

AlbumList LibraryLists::randomAlbumKeys(int limit)
{
    // Only keys are read here; the albums are resolved afterwards one by one, in the order of the
    // keys.
    const std::vector<QString> keys =
        context_.answering(failureLine("randomAlbumKeys"), std::vector<QString>(),
                  [limit](const LibraryDatabase& database) { return database.picks().randomAlbumKeys(limit); });
    AlbumList albums;
    albums.reserve(keys.size());
    for (const QString& key : keys) {
        // The lookup answers null for a key without an album, and such a key takes up part of the
        // limit without being replaced by another.
        if (AlbumPtr album = lookups_.albumForKey(key))
            albums.push_back(std::move(album));
    }
    return albums;
}

std::vector<QUrl> LibraryLists::fileBasedSongURLs()
{
    return context_.answering(failureLine("fileBasedSongURLs"), std::vector<QUrl>(),
                     [](const LibraryDatabase& database) { return database.browse().allAssetURLs(); });
}

} // namespace Tolva
