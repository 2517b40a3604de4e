#pragma once

#include "TolvaCore/Library/Export/PortableLibrary.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace Tolva {

// One song as another machine's library text carries it. The six user-state fields come only with a
// restore of user state.
struct SongWireEntry {
    // Relative to the sender's music folder; dropped on reading when it could reach outside a folder.
    std::optional<QString> filename;
    QString assetURLString;
    std::optional<QString> title;
    std::optional<QString> artistName;
    std::optional<QString> albumArtistName;
    std::optional<QString> albumTitle;
    std::optional<QString> composer;
    std::optional<QString> genre;
    qint64 albumTrackNumber = 0;
    qint64 albumTrackCount = 0;
    qint64 discNumber = 0;
    qint64 discCount = 0;
    std::optional<QDateTime> dateReleased;
    std::optional<qint64> yearReleased;
    bool partOfCompilation = false;
    double playbackDuration = 0;
    bool isSystemLibraryItem = false;
    bool isHidden = false;
    std::optional<QString> format;
    std::optional<qint64> fileSize;
    std::optional<qint64> bitrate;
    std::optional<double> sampleRate;
    std::optional<double> normalizationGainDb;
    std::optional<bool> isFavorite;
    std::optional<bool> skipWhenShuffling;
    std::optional<qint64> playCount;
    std::optional<qint64> skipCount;
    std::optional<QDateTime> dateLastPlayed;
    std::optional<QDateTime> dateAdded;
};

struct AlbumWireEntry {
    std::optional<QString> title;
    std::optional<QString> artistName;
    bool isCompilation = false;
    std::optional<qint64> releaseYear;
};

struct ArtistWireEntry {
    std::optional<QString> name;
};

struct PlaylistWireEntry {
    QString name;
    std::vector<SongWireEntry> songs;
};

// A whole library as another machine sends it: sections of artists, albums and visible songs, and the
// playlists with their songs in full. Read once, on the caller's thread, into a portable library.
struct LibraryWirePayload {
    // Refused before parsing: no library text is this large.
    static constexpr qsizetype sizeLimit = qsizetype(512) * 1024 * 1024;

    qint64 version = 1;
    QDateTime generatedAt;
    std::vector<std::vector<ArtistWireEntry>> sortedArtists;
    std::vector<std::vector<AlbumWireEntry>> sortedAlbums;
    std::vector<std::vector<SongWireEntry>> sortedSongs;
    std::vector<PlaylistWireEntry> playlists;
    std::optional<qint64> albumSortingInArtist;

    // Throws SyncDecodingError for a text over the limit, not JSON, lacking a required key at any level,
    // holding a value of the wrong type, or giving one of its lists (the four of the top level, a
    // playlist's songs) twice; nothing of such a text is used. Names shared by many songs (album,
    // artists, composer, genre, format) are read into one text object each, as far as it goes.
    static LibraryWirePayload decode(const QByteArray& bytes);

    // A library text as another machine sends it, raw DEFLATE, inflated in 64 KiB steps straight into
    // the reader: neither the whole text nor all its entries are ever held, only the songs made so far.
    // Throws SyncDecodingError for what decode refuses and for bytes that do not inflate, or inflate past
    // sizeLimit; otherwise the library is that of decode(inflated text).portableLibrary().
    static std::shared_ptr<PortableLibrary> readDeflated(QByteArrayView deflated);

    // New entities, linked again by their names: albums get the songs of their key in track order,
    // artists the albums and songs of their name. Cannot fail; the songs never report changes to the
    // local library.
    std::shared_ptr<PortableLibrary> portableLibrary() const;
};

// Inside an album: disc, then track, then the asset URL's text by code point; stable.
bool albumTrackOrder(const Song& first, const Song& second);

} // namespace Tolva
