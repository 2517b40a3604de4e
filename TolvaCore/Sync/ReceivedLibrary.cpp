/*
 * Turns a library received from another device into what a comparison needs: a manifest of its
 * songs, or a narrower library that holds one playlist's songs. Both functions walk the song
 * sections in order and leave the library they are given unchanged. They share no state.
 */
#include "TolvaCore/Sync/ReceivedLibrary.h"

#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Entities/Song.h"

#include <QSet>
#include <QUrl>

namespace Tolva::Sync::ReceivedLibrary {

LibraryManifest manifest(const PortableLibrary& library, const QString& peerIdentifier)
{
    QList<SongManifestEntry> entries;
    for (const SongList& section : library.sortedSongs())
        for (const SongPtr& song : section)
            entries.append(SongManifestEntry::fromSong(*song));
    // The hash and the song count are taken before the return, because `entries` is moved within
    // that argument list and arguments have no fixed order of evaluation.
    const QString hash = LibraryManifest::computeLibraryHash(entries);
    const qint64 songs = entries.size();
    return LibraryManifest(peerIdentifier, songs, itemsIn(library.sortedAlbums()), itemsIn(library.sortedArtists()), hash,
                           std::move(entries));
}

std::shared_ptr<const PortableLibrary> scoped(const std::shared_ptr<const PortableLibrary>& library,
                                               const SyncSourceScope& scope)
{
    if (scope.kind == SyncSourceScope::Kind::library)
        return library;
    for (const PlaylistPtr& playlist : library->playlists()) {
        if (playlist->name() != scope.playlistName)
            continue;
        // Songs are matched by URL against the library's own list, so order comes from the library
        // and repeats in the playlist vanish: a playlist B, A, B over a library A, B, C gives A,
        // B.
        QSet<QUrl> urls;
        for (const SongPtr& song : playlist->songs())
            urls.insert(song->assetUrl());
        SongList songs;
        for (const SongList& section : library->sortedSongs())
            for (const SongPtr& song : section)
                if (urls.contains(song->assetUrl()))
                    songs.push_back(song);
        return std::make_shared<const PortableLibrary>(std::vector<ArtistList>{ArtistList()}, std::vector<AlbumList>{AlbumList()},
                                                       std::vector<SongList>{std::move(songs)}, PlaylistList());
    }
    return PortableLibrary::empty();
}

} // namespace Tolva::Sync::ReceivedLibrary
