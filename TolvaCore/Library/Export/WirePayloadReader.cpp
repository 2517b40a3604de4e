/*
 * Turns a library received from another machine into a PortableLibrary whose songs, albums,
 * artists and playlists are linked together. Both entry points make the Song objects first and
 * then meet in linkedLibrary: portableLibrary converts entries already decoded, while readDeflated
 * inflates the text step by step and makes each song as soon as its entry is read. Albums and
 * artists find their songs through keys built from names, so a key made from a song has to equal
 * the one made from the matching album or artist entry. Albums are built before artists, because
 * each artist takes its albums from those already made.
 */
#include "TolvaCore/Foundation/Archives/ArchivableSong.h"
#include "TolvaCore/Library/Export/LibraryWirePayload.h"
#include "TolvaCore/Library/Export/WirePayloadStream.h"
#include "TolvaCore/Library/Presentation/Sorting.h"
#include "TolvaCore/Playlists/UserPlaylist.h"
#include "TolvaCore/References/SongRefManager.h"

#include "TolvaKernel/LibraryDatabase/AlbumRow.h"
#include "TolvaKernel/Sync/CompressionStreams.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>

namespace Tolva {

namespace {

// Counts another machine sends are 64-bit; the song holds 32-bit ones.
int narrowed(qint64 value)
{
    // Clamped before the cast, so an oversized count ends at the limit instead of wrapping:
    // 3000000000 becomes 2147483647, not a negative number.
    return static_cast<int>(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::optional<int> narrowed(const std::optional<qint64>& value)
{
    // An absent count stays absent rather than turning into 0.
    return value ? std::optional(narrowed(*value)) : std::nullopt;
}

std::optional<float> single(const std::optional<double>& value)
{
    return value ? std::optional(static_cast<float>(*value)) : std::nullopt;
}

// Each call makes a new detached song, so a track that stands both in a section and in a playlist
// becomes two separate objects.
SongPtr songOf(const SongWireEntry& entry)
{
    QUrl url(entry.assetURLString);
    if (!url.isValid())
        url = QUrl::fromLocalFile(QString());
    const Song::Parameters parameters{
        .assetUrl = url,
        .title = entry.title,
        .artistName = entry.artistName,
        .albumArtistName = entry.albumArtistName,
        .composer = entry.composer,
        .albumTitle = entry.albumTitle,
        .albumTrackNumber = narrowed(entry.albumTrackNumber),
        .albumTrackCount = narrowed(entry.albumTrackCount),
        .discNumber = narrowed(entry.discNumber),
        .discCount = narrowed(entry.discCount),
        .dateReleased = entry.dateReleased,
        .yearReleased = narrowed(entry.yearReleased),
        .partOfCompilation = entry.partOfCompilation,
        .genre = entry.genre,
        .playbackDuration = entry.playbackDuration,
        .format = entry.format,
        .fileSize = entry.fileSize,
        .bitrate = entry.bitrate,
        .sampleRate = single(entry.sampleRate),
        .normalizationGainDb = single(entry.normalizationGainDb),
    };
    const ArchivableSongPtr song = ArchivableSong::makeDetached(parameters, entry.filename, entry.isSystemLibraryItem);
    song->setHidden(entry.isHidden);
    // The optional fields are set only when the entry carries them; otherwise the song keeps
    // whatever makeDetached gave it.
    if (entry.isFavorite)
        song->setFavorite(*entry.isFavorite);
    if (entry.skipWhenShuffling)
        song->setSkipWhenShuffling(*entry.skipWhenShuffling);
    if (entry.playCount)
        song->setPlayCount(*entry.playCount);
    if (entry.skipCount)
        song->setSkipCount(*entry.skipCount);
    if (entry.dateLastPlayed)
        song->setDateLastPlayed(entry.dateLastPlayed);
    if (entry.dateAdded)
        song->setDateAdded(*entry.dateAdded);
    return song;
}

SongList songsOf(const std::vector<SongWireEntry>& entries)
{
    SongList songs;
    songs.reserve(entries.size());
    for (const auto& entry : entries)
        songs.push_back(songOf(entry));
    return songs;
}

// Goes through the same AlbumRow::makeKey as the album entries in linkedLibrary; a key built any
// other way here would leave albums without their songs. A song without a key joins no album.
std::optional<QString> albumKeyOf(const Song& song)
{
    return AlbumRow::makeKey(song.albumTitle(), song.albumArtistName(), song.isPartOfCompilation());
}

// A compilation's song counts for its track artist, any other for its album artist; no name, no artist.
std::optional<QString> artistKeyOf(const Song& song)
{
    const auto name = song.isPartOfCompilation() ? song.artistName() : song.albumArtistName();
    if (!name || name->isEmpty())
        return std::nullopt;
    // Lower case puts "The Pines" and "the pines" under one artist. The lookup in linkedLibrary
    // lowers the entry's name the same way.
    return name->toLower();
}

// Code point order of the canonical form: UTF-8 bytes compare as their code points do.
QByteArray urlOrderKey(const Song& song)
{
    return song.assetUrl().toString(QUrl::FullyEncoded).normalized(QString::NormalizationForm_C).toUtf8();
}

} // namespace

// Compares disc first, then track, so disc 1 track 9 comes before disc 2 track 1. The URL decides
// only between songs equal in both, which keeps the order independent of the order in which the
// songs arrived.
bool albumTrackOrder(const Song& first, const Song& second)
{
    if (first.discNumber() != second.discNumber())
        return first.discNumber() < second.discNumber();
    if (first.albumTrackNumber() != second.albumTrackNumber())
        return first.albumTrackNumber() < second.albumTrackNumber();
    return urlOrderKey(first) < urlOrderKey(second);
}

namespace {

// The library of an outline (header, album and artist sections, playlist names) and its songs already
// made: the song sections, and each playlist's songs.
std::shared_ptr<PortableLibrary> linkedLibrary(const LibraryWirePayload& outline, std::vector<SongList> songSections,
                                               std::vector<SongList> playlistSongs)
{
    const auto& sortedAlbums = outline.sortedAlbums;
    const auto& sortedArtists = outline.sortedArtists;

    // Gathered over all sections, since the songs of one album may be spread across several of
    // them.
    QHash<QString, SongList> songsByAlbum;
    for (const auto& section : songSections) {
        for (const auto& song : section) {
            if (const auto key = albumKeyOf(*song))
                songsByAlbum[*key].push_back(song);
        }
    }
    for (SongList& group : songsByAlbum)
        std::stable_sort(group.begin(), group.end(), [](const SongPtr& a, const SongPtr& b) { return albumTrackOrder(*a, *b); });

    std::vector<AlbumList> albumSections;
    QHash<QString, AlbumPtr> albumsByKey;
    for (const auto& section : sortedAlbums) {
        AlbumList& albums = albumSections.emplace_back();
        for (const auto& entry : section) {
            const auto key = AlbumRow::makeKey(entry.title, entry.artistName, entry.isCompilation);
            // An album entry that no song matches is still kept, with an empty list and a song
            // count of 0.
            const SongList songs = key ? songsByAlbum.value(*key) : SongList{};
            albums.push_back(std::make_shared<Album>(entry.title, entry.artistName, songs, entry.isCompilation,
                                                     static_cast<int>(songs.size()), narrowed(entry.releaseYear)));
        }
    }
    // When two album entries share a key, the later one replaces the earlier in this map, though
    // both stay in their sections.
    for (const auto& section : albumSections) {
        for (const auto& album : section) {
            if (const auto key = AlbumRow::makeKey(album->title(), album->artistName(), album->isCompilation()))
                albumsByKey.insert(*key, album);
        }
    }

    // Artists collect songs and albums in one pass over the songs. A compilation with tracks by
    // two artists is thus listed under both of them, each holding only their own tracks.
    QHash<QString, SongList> songsByArtist;
    QHash<QString, AlbumList> albumsByArtist;
    QHash<QString, QSet<QString>> albumKeysByArtist;
    for (const auto& section : songSections) {
        for (const auto& song : section) {
            const auto artistKey = artistKeyOf(*song);
            if (!artistKey)
                continue;
            songsByArtist[*artistKey].push_back(song);
            // The key set lets an album in once per artist: ten songs of one album add it on the
            // first and skip it on the other nine. The song itself was already added above, even
            // if it has no album.
            const auto albumKey = albumKeyOf(*song);
            if (!albumKey || albumKeysByArtist[*artistKey].contains(*albumKey))
                continue;
            if (const AlbumPtr album = albumsByKey.value(*albumKey)) {
                albumKeysByArtist[*artistKey].insert(*albumKey);
                albumsByArtist[*artistKey].push_back(album);
            }
        }
    }

    std::vector<ArtistList> artistSections;
    for (const auto& section : sortedArtists) {
        ArtistList& artists = artistSections.emplace_back();
        for (const auto& entry : section) {
            // An entry without a name looks up an empty key, which artistKeyOf never produces, so
            // that artist gets no songs and no albums.
            const QString key = entry.name.value_or(QString()).toLower();
            // Albums are ordered first because the order of the artist's songs is derived from
            // them.
            const AlbumList albums = Sorting::albumsInArtistOrder(albumsByArtist.value(key), outline.albumSortingInArtist);
            artists.push_back(std::make_shared<Artist>(entry.name, albums, Sorting::songsInAlbumOrder(songsByArtist.value(key), albums)));
        }
    }

    // The received playlists name the received songs, never those of this device's library.
    const auto refs = SongRefManager::make([](const SongRefKey&) { return SongPtr(); });
    PlaylistList lists;
    // Pairs names and songs by position, so playlistSongs must hold at least as many lists as the
    // outline has playlists. Both callers see to that.
    for (std::size_t index = 0; index < outline.playlists.size(); ++index)
        lists.push_back(std::make_shared<UserPlaylist>(outline.playlists[index].name, std::move(playlistSongs[index]), refs));
    return std::make_shared<PortableLibrary>(std::move(artistSections), std::move(albumSections), std::move(songSections),
                                             std::move(lists), false);
}

} // namespace

std::shared_ptr<PortableLibrary> LibraryWirePayload::portableLibrary() const
{
    std::vector<SongList> songSections;
    songSections.reserve(sortedSongs.size());
    for (const auto& section : sortedSongs)
        songSections.push_back(songsOf(section));
    std::vector<SongList> playlistSongs;
    playlistSongs.reserve(playlists.size());
    for (const auto& entry : playlists)
        playlistSongs.push_back(songsOf(entry.songs));
    return linkedLibrary(*this, std::move(songSections), std::move(playlistSongs));
}

// Never holds the whole inflated text or all song entries at once: each piece goes straight to the
// stream, whose sink turns an entry into a Song and drops it.
std::shared_ptr<PortableLibrary> LibraryWirePayload::readDeflated(QByteArrayView deflated)
{
    LibraryWirePayload outline;
    std::vector<SongList> songSections;
    std::vector<SongList> playlistSongs;
    WirePayloadStream stream(outline, [&](SongWireEntry&& entry, WireSongPlace place) {
        auto& lists = place.inPlaylist ? playlistSongs : songSections;
        // The index may jump ahead, because an empty section sends no song. With one list present
        // and index 2 arriving, the vector grows to three and list 1 stays empty.
        if (lists.size() <= place.index)
            lists.resize(place.index + 1);
        lists[place.index].push_back(songOf(entry));
    });
    if (!CompressionStreams::decodeInSteps(deflated, CompressedData::Library::zlib, sizeLimit,
                                           [&stream](QByteArrayView piece) { stream.feed(piece); }))
        throw SyncDecodingError(SyncDecodingErrorCode::wrongType, QStringLiteral("The library text does not inflate"));
    // Has to come before the outline is used: a text that inflates well may still stop in the
    // middle of its JSON, and that shows only here.
    stream.finish();
    // Adds the empty lists at the end that no song ever asked for: with three sections of which
    // the last is empty, the sink made only two lists. Each index lies below the outline's count,
    // so nothing is cut off.
    songSections.resize(outline.sortedSongs.size());
    playlistSongs.resize(outline.playlists.size());
    return linkedLibrary(outline, std::move(songSections), std::move(playlistSongs));
}

} // namespace Tolva
