#pragma once

#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <string_view>

namespace SQLite {
class Database;
}

namespace Tolva {

// A song as the library's tally counts it: the columns that place it in its album and under its
// artists, and when it was added. The texts lie in the statement, valid only during the call they are
// handed to: the tally reads every song and keeps numbers, not texts.
struct TallySongRow {
    std::string_view id;
    std::optional<std::string_view> albumTitle;
    std::optional<std::string_view> albumArtistName;
    std::optional<std::string_view> artistName;
    bool compilation = false;
    std::string_view dateAdded; // the stored date text; empty for none
};

// A song's user state as the tally counts it, its identifier valid only during the call.
struct TallyUserRow {
    std::string_view songId;
    qint64 plays = 0;
    bool liked = false;
};

// The narrow reads the library's tally is added up from. Each runs inside a read on the caller's
// thread; SQLite's failures throw SQLite::Exception.
namespace TallyQueries {

// The highest song row number, 0 for an empty table: about how many songs there are, to reserve for.
qint64 highestSongRow(SQLite::Database& db);
// Every stored song, in no particular order.
void forEachSong(SQLite::Database& db, const std::function<void(const TallySongRow& row)>& take);
// The stored songs among these identifiers, in no particular order; those gone are left out.
void forEachSongOf(SQLite::Database& db, const QSet<QString>& identifiers,
                   const std::function<void(const TallySongRow& row)>& take);
// The user state of every song played or liked, in table order.
void forEachPlayedOrLiked(SQLite::Database& db, const std::function<void(const TallyUserRow& row)>& take);

} // namespace TallyQueries
} // namespace Tolva
