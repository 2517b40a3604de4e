/*
 * Makes the copy of the library that is sent to another device. The constructor fills a table of
 * stripped song copies by identifier, and build then converts artists, albums and song sections,
 * each looking its songs up in that table, so a song found in several places becomes one shared
 * object. Playlists take another path, through static conversions that do not use the table.
 * Sections keep their number and order, even when hiding songs leaves one empty.
 */
#include "TolvaCore/Library/Export/PortableSnapshotBuilder.h"

#include "TolvaCore/Foundation/Archives/ArchivableAlbum.h"
#include "TolvaCore/Foundation/Archives/ArchivableArtist.h"
#include "TolvaCore/Playlists/PlaylistSort.h"
#include "TolvaCore/Playlists/SmartPlaylist.h"
#include "TolvaCore/Playlists/UserPlaylist.h"

#include <algorithm>

namespace Tolva {

namespace {

// A copy of the song that leaves the device without the user's favourite and skip flags. The copy is
// silent while it is built, and the base setters never report.
ArchivableSongPtr portableCopy(const Song& song)
{
    auto copy = ArchivableSong::copy(song);
    copy->Song::setFavorite(false);
    copy->Song::setSkipWhenShuffling(false);
    return copy;
}

// Keeps the shape of the input: one output section per input section, with one converted entity
// for each entity, in the same order.
template <typename Entity, typename Convert>
std::vector<std::vector<std::shared_ptr<Entity>>> convertedSections(
    const std::vector<std::vector<std::shared_ptr<Entity>>>& sections, Convert&& convert)
{
    std::vector<std::vector<std::shared_ptr<Entity>>> converted;
    converted.reserve(sections.size());
    for (const auto& section : sections) {
        auto& out = converted.emplace_back();
        out.reserve(section.size());
        for (const auto& entity : section)
            out.push_back(convert(entity));
    }
    return converted;
}

PlaylistList convertedPlaylists(const PlaylistList& playlists, PlaylistPtr (*convert)(const PlaylistPtr&))
{
    PlaylistList converted;
    converted.reserve(playlists.size());
    std::transform(playlists.begin(), playlists.end(), std::back_inserter(converted), convert);
    return converted;
}

} // namespace

PortableSnapshotBuilder::PortableSnapshotBuilder(const SongList& allSongs)
{
    table_.reserve(static_cast<qsizetype>(allSongs.size()));
    // The songs must not be null here, as they are dereferenced unchecked. Hidden songs get a copy
    // as well; they are left out later, by archivedVisible.
    for (const SongPtr& song : allSongs) {
        const QString identifier = song->identifier();
        // The check comes first because QHash::insert would replace the copy of an earlier song
        // with the same identifier, and the first one has to win.
        if (!table_.contains(identifier))
            table_.insert(identifier, portableCopy(*song));
    }
}

PortableArchivableLibraryPtr PortableSnapshotBuilder::build(const Source& source)
{
    // archived is overloaded, so it cannot be passed by name; the parameter type of each lambda
    // picks the overload.
    auto artistSections = convertedSections(source.artistSections, [this](const ArtistPtr& artist) { return archived(artist); });
    auto albumSections = convertedSections(source.albumSections, [this](const AlbumPtr& album) { return archived(album); });
    std::vector<SongList> songSections;
    songSections.reserve(source.songSections.size());
    for (const SongList& section : source.songSections)
        songSections.push_back(archivedVisible(section));

    // The runs are converted apart because user playlists have their own rule, then joined as
    // smart, user, utility, the same order as Runs::all.
    PlaylistList playlists = convertedPlaylists(source.playlists.smart, &portableSmartPlaylist);
    const PlaylistList user = convertedPlaylists(source.playlists.user, &portableUserPlaylist);
    const PlaylistList utility = convertedPlaylists(source.playlists.utility, &portableSmartPlaylist);
    playlists.insert(playlists.end(), user.begin(), user.end());
    playlists.insert(playlists.end(), utility.begin(), utility.end());

    return std::make_shared<PortableArchivableLibrary>(std::move(artistSections), std::move(albumSections),
                                                       std::move(songSections), std::move(playlists));
}

ArchivableSongPtr PortableSnapshotBuilder::archived(const SongPtr& song)
{
    const QString identifier = song->identifier();
    if (const auto found = table_.constFind(identifier); found != table_.constEnd())
        return *found;
    // Reached for a song that was not in the constructor's list. Its copy is stored, so the next
    // lookup of that identifier returns the same object.
    auto copy = portableCopy(*song);
    table_.insert(identifier, copy);
    return copy;
}

SongList PortableSnapshotBuilder::archivedVisible(const SongList& songs)
{
    SongList converted;
    converted.reserve(songs.size());
    for (const SongPtr& song : PortablePlaylists::withoutHiddenSongs(songs))
        converted.push_back(archived(song));
    return converted;
}

AlbumPtr PortableSnapshotBuilder::archived(const AlbumPtr& album)
{
    // The album's details are taken from the source and not worked out again: an album of 12 songs
    // with 2 hidden gets 10 songs, but keeps the track count it reported before.
    return std::make_shared<ArchivableAlbum>(album->title(), album->artistName(), archivedVisible(album->songs()),
                                             album->isCompilation(), album->totalTrackCount(), album->releaseYear());
}

ArtistPtr PortableSnapshotBuilder::archived(const ArtistPtr& artist)
{
    // Albums have no table: one that stands in the album sections and under an artist becomes two
    // objects, which still share their song copies.
    AlbumList albums;
    for (const AlbumPtr& album : artist->albums())
        albums.push_back(archived(album));
    // A new archived artist orders its albums as "Album sorting in artist" asks and its songs after them.
    return std::make_shared<ArchivableArtist>(artist->name(), std::move(albums), archivedVisible(artist->songs()));
}

PlaylistPtr PortableSnapshotBuilder::portableSmartPlaylist(const PlaylistPtr& playlist)
{
    SongList songs;
    // A smart playlist is frozen here: its cached songs are put in its own sort order and stored
    // as a plain list, since the new playlist takes only a name and songs. Lists of other types
    // already give their songs in order.
    if (const auto* smart = dynamic_cast<const SmartPlaylist*>(playlist.get()))
        songs = PlaylistSort::sort(smart->cachedSongs(), smart->sortField(), smart->sortDirection());
    else
        songs = playlist->songs();
    return std::make_shared<UserPlaylist>(playlist->name(), PortablePlaylists::withoutHiddenSongs(songs));
}

PlaylistPtr PortableSnapshotBuilder::portableUserPlaylist(const PlaylistPtr& playlist)
{
    const SongList songs = playlist->songs();
    // Without hidden songs, or with no songs at all, the library's own object is returned and not
    // a copy, so whoever receives it must not change it.
    if (std::none_of(songs.begin(), songs.end(), [](const SongPtr& song) { return song->isHidden(); }))
        return playlist;
    auto copy = std::make_shared<UserPlaylist>(playlist->name(), PortablePlaylists::withoutHiddenSongs(songs));
    // The copy takes over the identifier so that it still counts as the same playlist. A list of
    // another type has none to pass on, and its copy keeps its own.
    if (const auto* user = dynamic_cast<const UserPlaylist*>(playlist.get()))
        copy->setUuid(user->uuid());
    return copy;
}

} // namespace Tolva
