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
            rows.albums.push_back({titledLine(title, artist), {}, {}});
        }
    for (const auto& section : library.sortedSongs)
        for (const SongWireEntry& song : section) {
            if (song.isHidden)
                continue;
            const QUrl asset(song.assetURLString);
            QList<QUrl> files;
            if (asset.isLocalFile())
                files.push_back(asset);
            rows.songs.push_back({titledLine(song.title.value_or(QString()), song.artistName.value_or(QString())), asset, files});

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
    return rows;
}

} // namespace Tolva
