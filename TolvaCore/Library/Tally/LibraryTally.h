#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace Tolva {

class LibraryDatabase;

// The album and artist picks of the lists and the statistics (most played, liked by plays, recently
// added), added up from what is known of every song (TallyFacts). SQLite would group every song
// through a sorter, with a user-data lookup per song.
//
// A value: never changed once made.
class LibraryTally {
public:
    struct Album {
        QString key;
        qint64 plays = 0;
        qint64 likedPlays = 0;
        bool liked = false;
        QByteArray earliestAdded;
    };
    struct Artist {
        QString name;
        qint64 plays = 0;
    };

    LibraryTally() = default;
    // One entry per album key and per artist name.
    LibraryTally(std::vector<Album> albums, std::vector<Artist> artists);
    // Everything read afresh. Throws what the database throws.
    static LibraryTally read(const LibraryDatabase& database);

    // Album keys as AlbumRow::key makes them; songs without an album title belong to no album. Ties
    // fall to the smaller key.
    // By total plays, albums without plays left out.
    std::vector<QString> mostPlayedAlbumKeys(int limit) const;
    // Albums with a liked song, by the plays of their liked songs.
    std::vector<QString> likedAlbumKeysByPlays(int limit) const;
    // By the date their first song was added, newest first.
    std::vector<QString> albumKeysByEarliestAdded(int limit) const;
    // Valid artists (the album artist of some song outside compilations) by the plays of the songs
    // they resolve to (the artist of a compilation song, else its album artist); none without plays.
    std::vector<QString> mostPlayedArtistNames(int limit) const;

private:
    std::vector<Album> albums_;
    std::vector<Artist> artists_;
};

} // namespace Tolva
