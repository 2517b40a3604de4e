/*
 * Turns a library payload into flat rows for a device's page. Albums and artists come first, each
 * with a hash from name to row index; the visible songs then become rows in parallel, and one
 * sequential loop hands each song's artwork and files on to its artist's and album's rows.
 * Playlists are built on their own at the end, from the song entries they carry themselves.
 */
#include "Tolva/Nearby/PeerLibraryRows.h"

#include "TolvaCore/Library/Export/LibraryWirePayload.h"

#include "VeskKitCore/Dispatch/ConcurrentTasks.h"

#include <QHash>

#include <algorithm>

namespace Tolva {
namespace {

QString titledLine(const QString& title, const QString& artist)
{
    return artist.isEmpty() ? title : title + QStringLiteral(" — ") + artist;
}

// Songs whose rows one task makes.
constexpr std::size_t songsPerTask = 8'192;

// Only asset URLs that name a file of the device's library can be asked for.
QList<QUrl> sendable(const QUrl& asset)
{
    return asset.isLocalFile() ? QList<QUrl>{asset} : QList<QUrl>{};
}

} // namespace

PeerLibraryRows PeerLibraryRows::of(const LibraryWirePayload& library)
{
    PeerLibraryRows rows;
    // Two albums with the same title and artist both get a row, but insert replaces the index, so
    // their songs gather in the later one. The title map below keeps the earlier one instead.
    QHash<std::pair<QString, QString>, std::size_t> albumByKey; // by title and artist
    QHash<QString, std::size_t> albumByTitle;                   // the first album of each title
    for (const auto& section : library.sortedAlbums)
        for (const AlbumWireEntry& album : section) {
            const QString title = album.title.value_or(QString());
            const QString artist = album.artistName.value_or(QString());
            albumByKey.insert({title, artist}, rows.albums.size());
            if (!albumByTitle.contains(title))
                albumByTitle.insert(title, rows.albums.size());
            rows.albums.push_back({titledLine(title, artist), {}, {}, 0});
        }
    QHash<QString, std::size_t> artistByName;
    for (const auto& section : library.sortedArtists)
        for (const ArtistWireEntry& artist : section) {
            const QString name = artist.name.value_or(QString());
            // Of artists with the same name the first row gathers the songs; a later one stays
            // without artwork and files.
            if (!artistByName.contains(name))
                artistByName.insert(name, rows.artists.size());
            rows.artists.push_back({name, {}, {}, 0});
        }

    std::vector<const SongWireEntry*> visible;
    for (const auto& section : library.sortedSongs)
        for (const SongWireEntry& song : section)
            if (!song.isHidden)
                visible.push_back(&song);
    // Each song's own row (its line and its parsed address) is made on several cores; its artist and
    // album gather it after, in order.
    rows.songs.resize(visible.size());
    // Rounded up: 8,193 songs make two tasks, the second with a single row, and no visible songs
    // make none.
    const std::size_t tasks = (visible.size() + songsPerTask - 1) / songsPerTask;
    // Each task writes only its own range of a vector already sized, so no lock is needed. The
    // loop after this reads the rows and relies on every task having finished.
    VeskKitCore::ConcurrentTasks::perform(tasks, [&visible, &rows](std::size_t task) {
        const std::size_t end = std::min(visible.size(), (task + 1) * songsPerTask);
        for (std::size_t index = task * songsPerTask; index < end; ++index) {
            const SongWireEntry& song = *visible[index];
            const QUrl asset(song.assetURLString);
            rows.songs[index] = {titledLine(song.title.value_or(QString()), song.artistName.value_or(QString())), asset, sendable(asset), 1};
        }
    });
    // Stays on one thread because many songs append to the same artist or album row.
    for (std::size_t index = 0; index < visible.size(); ++index) {
        const SongWireEntry& song = *visible[index];
        const PeerLibraryRow& row = rows.songs[index];
        auto artistRow = artistByName.constFind(song.artistName.value_or(QString()));
        if (artistRow == artistByName.cend())
            artistRow = artistByName.constFind(song.albumArtistName.value_or(QString()));
        if (artistRow != artistByName.cend()) {
            PeerLibraryRow& artist = rows.artists[*artistRow];
            if (artist.artwork.isEmpty())
                artist.artwork = row.artwork;
            artist.files += row.files;
        }

        const QString albumTitle = song.albumTitle.value_or(QString());
        // One past the last album index, so it can't be mistaken for a row.
        const std::size_t none = rows.albums.size();
        // The song's artist stands in only when the album artist is absent; one that is present
        // but empty is looked up as it is.
        const auto byKey = albumByKey.constFind({albumTitle, song.albumArtistName.value_or(song.artistName.value_or(QString()))});
        const std::size_t albumRow = byKey != albumByKey.cend() ? *byKey : albumByTitle.value(albumTitle, none);
        if (albumRow == none)
            continue;
        PeerLibraryRow& album = rows.albums[albumRow];
        if (album.artwork.isEmpty())
            album.artwork = row.artwork;
        album.files += row.files;
    }
    for (const PlaylistWireEntry& playlist : library.playlists) {
        // Counts every entry, hidden ones and streams too: ten songs of which three are streams
        // give a count of 10 and seven files.
        PeerLibraryRow row{playlist.name, {}, {}, playlist.songs.size()};
        for (const SongWireEntry& song : playlist.songs) {
            const QUrl asset(song.assetURLString);
            if (row.artwork.isEmpty())
                row.artwork = asset;
            row.files += sendable(asset);
        }
        rows.playlists.push_back(std::move(row));
    }
    return rows;
}

} // namespace Tolva
