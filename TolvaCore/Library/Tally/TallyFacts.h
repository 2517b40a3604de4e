#pragma once

#include "TolvaCore/Library/Tally/LibraryTally.h"

#include "TolvaKernel/LibraryDatabase/PackedIdentifiers.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <array>
#include <string_view>
#include <vector>

namespace SQLite {
class Database;
}

namespace Tolva {

struct TallySongRow;

// What the tally needs of every song (its album, its artists, when it was added, its plays and like),
// held so that a change of a few songs reads only their rows. Albums and artists are interned: a song
// holds numbers, so adding up is a pass over integers.
//
// Not thread-safe: its owner serialises every call.
class TallyFacts {
public:
    // Forgets everything and reads every song (the narrow columns only). Throws what SQLite throws.
    void readAllSongs(SQLite::Database& db);
    // Reads the rows of these songs again; a song without a row is dropped.
    void readSongs(SQLite::Database& db, const QSet<QString>& identifiers);
    // Plays and likes of every song, read again; when they are as last read, only the songs read since
    // take them.
    void readUserData(SQLite::Database& db);

    LibraryTally tally() const;

private:
    // A text packed for ordering without a heap read: its first 24 bytes (a stored date is 23) as
    // big-endian words and its size; a longer text also keeps its whole self aside.
    struct PackedText {
        std::array<quint64, 3> words{};
        int size = 0;
        int whole = -1; // into longTexts_
    };
    bool before(const PackedText& a, const PackedText& b) const;
    PackedText pack(std::string_view text);
    QByteArray unpack(const PackedText& text) const;

    struct Song {
        int album = -1;          // none without an album title
        int resolvedArtist = -1; // none when the artist the song resolves to is NULL
        int ownArtist = -1;      // its album artist, when that makes a valid artist
        PackedText added;
        qint64 plays = 0;
        bool liked = false;
    };
    // The slot of the song of this row.
    int take(const TallySongRow& row);
    int albumFor(const QByteArray& raw, std::string_view title, std::string_view albumArtist, bool compilation);
    int artistFor(std::string_view name);
    void drop(int slot);

    // Plays and likes as last read, in the table's order, so that a read finding them unchanged looks
    // up no song; and the songs read since (all of them after a full read).
    struct UserFacts {
        qint64 plays = 0;
        bool liked = false;
        friend bool operator==(const UserFacts&, const UserFacts&) = default;
    };
    void applyUserData(const UserFacts& facts, std::string_view song);
    PackedIdentifiers userSongs_;
    std::vector<UserFacts> userFacts_;
    bool userDataForAll_ = true;
    QSet<QByteArray> readSinceUserData_;

    // Songs in slots, so that adding up is a pass over an array; a dropped song's slot is reused.
    std::vector<Song> songs_;
    std::vector<char> held_;
    std::vector<int> freeSlots_;
    QHash<QByteArray, int> slots_;
    QHash<QByteArray, int> albumIds_; // raw title and artist texts
    QHash<QString, int> keyIds_;      // raw texts that differ only in case share a key
    std::vector<QString> albumKeys_;
    QHash<QByteArray, int> artistIds_;
    std::vector<QString> artistNames_;
    std::vector<QByteArray> longTexts_;
    QByteArray scratch_;
    // The last text looked up and its number: songs of one album tend to follow each other.
    QByteArray lastAlbum_;
    int lastAlbumId_ = -1;
    QByteArray lastArtist_;
    int lastArtistId_ = -1;
};

} // namespace Tolva
