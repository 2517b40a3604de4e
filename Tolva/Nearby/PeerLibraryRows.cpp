#include "Tolva/Nearby/PeerLibraryRows.h"

#include "TolvaCore/Library/Export/LibraryWirePayload.h"

#include <QHash>

namespace Tolva {
namespace {

QString titledLine(const QString& title, const QString& artist)
{
    return artist.isEmpty() ? title : title + QStringLiteral(" — ") + artist;
}

QString albumKey(const QString& title, const QString& artist)
{
    // A unit separator cannot appear in either name as a device sends it.
    return title + QChar(0x1f) + artist;
}

// Only asset URLs that name a file of the device's library can be asked for.
QList<QUrl> sendable(const QUrl& asset)
{
    return asset.isLocalFile() ? QList<QUrl>{asset} : QList<QUrl>{};
}

} // namespace

PeerLibraryRows PeerLibraryRows::of(const LibraryWirePayload& library)
{
    PeerLibraryRows rows;
    QHash<QString, std::size_t> albumByKey;
    QHash<QString, std::size_t> albumByTitle; // the first album of each title
    for (const auto& section : library.sortedAlbums)
        for (const AlbumWireEntry& album : section) {
            const QString title = album.title.value_or(QString());
            const QString artist = album.artistName.value_or(QString());
            albumByKey.insert(albumKey(title, artist), rows.albums.size());
            if (!albumByTitle.contains(title))
                albumByTitle.insert(title, rows.albums.size());
            rows.albums.push_back({titledLine(title, artist), {}, {}, 0});
        }
    QHash<QString, std::size_t> artistByName;
    for (const auto& section : library.sortedArtists)
        for (const ArtistWireEntry& artist : section) {
            const QString name = artist.name.value_or(QString());
            if (!artistByName.contains(name))
                artistByName.insert(name, rows.artists.size());
            rows.artists.push_back({name, {}, {}, 0});
        }
    for (const auto& section : library.sortedSongs)
        for (const SongWireEntry& song : section) {
            if (song.isHidden)
                continue;
            const QUrl asset(song.assetURLString);
            const QList<QUrl> files = sendable(asset);
            const std::size_t noArtist = rows.artists.size();
            const std::size_t artistRow = artistByName.value(song.artistName.value_or(QString()),
                                                             artistByName.value(song.albumArtistName.value_or(QString()), noArtist));
            if (artistRow != noArtist) {
                PeerLibraryRow& artist = rows.artists[artistRow];
                if (artist.artwork.isEmpty())
                    artist.artwork = asset;
                artist.files += files;
            }
            rows.songs.push_back({titledLine(song.title.value_or(QString()), song.artistName.value_or(QString())), asset, files, 1});

            const QString albumTitle = song.albumTitle.value_or(QString());
            const QString albumArtist = song.albumArtistName.value_or(song.artistName.value_or(QString()));
            const QString key = albumKey(albumTitle, albumArtist);
            const std::size_t none = rows.albums.size();
            const std::size_t index = albumByKey.value(key, albumByTitle.value(albumTitle, none));
            if (index == none)
                continue;
            PeerLibraryRow& album = rows.albums[index];
            if (album.artwork.isEmpty())
                album.artwork = asset;
            album.files += files;
        }
    for (const PlaylistWireEntry& playlist : library.playlists) {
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
