#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <vector>

namespace Tolva {

struct LibraryWirePayload;

// One row of a nearby device's library as its page lists it. `files` are the song files the device can
// send: only asset URLs that name a file of its library, never a stream or another kind of URL.
struct PeerLibraryRow {
    QString line;
    QUrl artwork; // the asset URL of the row's first song, which the device answers artwork for
    QList<QUrl> files;
    std::size_t songCount = 0; // a playlist's songs, those it cannot send too
};

// The visible songs, the albums, the artists and the playlists of a library another device sent, in the
// order it sorted them; a song lands in the album of its title and album artist (else artist), or of its
// title alone when the device named the album without an artist, and with the artist of its name (else
// its album artist's). Built off the GUI thread.
struct PeerLibraryRows {
    std::vector<PeerLibraryRow> songs;
    std::vector<PeerLibraryRow> albums;
    std::vector<PeerLibraryRow> artists;
    std::vector<PeerLibraryRow> playlists;

    static PeerLibraryRows of(const LibraryWirePayload& library);
};

} // namespace Tolva
