/*
 * Condenses the songs table and the plays and likes kept beside it into totals per album and per
 * artist, and ranks them for the top lists. `read` does all its work in one database read: plays
 * and likes go into a hash first, then a single pass over the songs adds every row to its artist
 * and album. After that it drops artists that no album is credited to and merges albums with equal
 * keys. The ranking methods only look at the finished vectors, sort pointers into them, and break
 * ties by key or name so that equal totals come out in the same order.
 */
#include "TolvaCore/Lists/LibraryTally.h"

#include "TolvaKernel/LibraryDatabase/AlbumRow.h"
#include "TolvaKernel/LibraryDatabase/DirectRows.h"
#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>

namespace Tolva {

namespace {

struct UserData {
    qint64 plays = 0;
    bool liked = false;
};

// Copies the text, so the result may be kept after the next step of the rows; `view` in `read`
// borrows the bytes instead.
QByteArray bytes(std::string_view text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// The first `limit` items by `before`, in that order, as texts.
template <class Item, class Before, class Text>
std::vector<QString> top(std::vector<const Item*> items, int limit, Before before, Text text)
{
    // A negative limit counts as 0 and a large one is cut to the number of items, so the middle
    // iterator passed to the sort stays in range: 3 items with limit 10 give 3.
    const auto count = std::min(items.size(), static_cast<std::size_t>(std::max(limit, 0)));
    std::partial_sort(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(count), items.end(),
                      [&](const Item* a, const Item* b) { return before(*a, *b); });
    std::vector<QString> texts;
    texts.reserve(count);
    for (std::size_t index = 0; index < count; ++index)
        texts.push_back(text(*items[index]));
    return texts;
}

// The pointers lead into `items`, which must stay unchanged until `top` has taken the texts.
template <class Item, class Keep>
std::vector<const Item*> pointers(const std::vector<Item>& items, Keep keep)
{
    std::vector<const Item*> kept;
    for (const Item& item : items) {
        if (keep(item))
            kept.push_back(&item);
    }
    return kept;
}

} // namespace

LibraryTally LibraryTally::read(const LibraryDatabase& database)
{
    return database.read("libraryTally", [](SQLite::Database& db) {
        // Holds songs with plays or a like only; a song not found here counts as unplayed and not
        // liked.
        QHash<QByteArray, UserData> userData;
        {
            // Read straight through: most rows qualify, so an index would only add a lookup per row.
            DirectRows rows(db, "SELECT song_id, play_count, is_favorite FROM user_metadata NOT INDEXED "
                                "WHERE (play_count > 0 OR is_favorite = 1) AND song_id IS NOT NULL");
            while (rows.step())
                userData.insert(bytes(rows.text(0)), {rows.int64(1), rows.int64(2) == 1});
        }
        LibraryTally tally;
        // Rows name albums and artists by their raw texts; each distinct one is keyed once, and the
        // texts are copied only then.
        struct RawAlbum {
            // An index and not a pointer, because `albums_` moves its elements as it grows.
            std::size_t album;
            QByteArray albumArtist; // of songs outside compilations
        };
        QHash<QByteArray, RawAlbum> albumAt;
        QHash<QByteArray, std::size_t> artistAt;
        QSet<QByteArray> validArtists;
        // Borrows the row's bytes without copying, so it serves lookups within the current row;
        // anything stored in a hash needs its own copy.
        const auto view = [](std::string_view text) {
            return QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()));
        };
        DirectRows rows(db, "SELECT id, album_title, album_artist_name, is_part_of_compilation, artist_name, date_added "
                            "FROM songs");
        QByteArray rawAlbum;
        while (rows.step()) {
            const auto found = userData.constFind(view(rows.text(0)));
            const UserData user = found == userData.constEnd() ? UserData() : *found;
            const bool compilation = rows.int64(3) != 0;
            const std::string_view albumArtist = rows.text(2);

            // Plays on a compilation go to the song's own artist, other plays to the album artist.
            // A null name or a song without plays adds no artist.
            const int resolvedColumn = compilation ? 4 : 2;
            if (!rows.isNull(resolvedColumn) && user.plays != 0) {
                const QByteArray name = view(rows.text(resolvedColumn));
                auto at = artistAt.constFind(name);
                if (at == artistAt.constEnd()) {
                    // This constructor copies the bytes. Inserting `name` itself would leave a key
                    // that points into a row already stepped past.
                    at = artistAt.insert(QByteArray(name.constData(), name.size()), tally.artists_.size());
                    tally.artists_.push_back({QString::fromUtf8(name), 0});
                }
                tally.artists_[*at].plays += user.plays;
            }

            const std::string_view title = rows.text(1);
            // A song without an album title joins no album, yet its album artist still counts as
            // valid, so the plays added above can survive the filter below.
            if (rows.isNull(1) || title.empty()) {
                if (!compilation && !albumArtist.empty())
                    validArtists.insert(bytes(albumArtist));
                continue;
            }
            rawAlbum.clear();
            // The key is a flag, the title, a zero byte and, outside compilations, the album
            // artist. "Blue" by Ann and "Blue" by Bob stay two albums, while a compilation called
            // "Blue" is one whatever its songs' artists. The zero byte keeps title "AB" with
            // artist "C" apart from "A" with "BC".
            rawAlbum.append(compilation ? "1" : "0", 1).append(title.data(), qsizetype(title.size())).append('\0');
            if (!compilation)
                rawAlbum.append(albumArtist.data(), qsizetype(albumArtist.size()));
            auto at = albumAt.constFind(rawAlbum);
            if (at == albumAt.constEnd()) {
                const QString key = AlbumRow::key(QString::fromUtf8(title.data(), qsizetype(title.size())),
                                                  AlbumRow::displayArtistName(QString::fromUtf8(albumArtist.data(), qsizetype(albumArtist.size())), compilation));
                at = albumAt.insert(rawAlbum, {tally.albums_.size(), compilation ? QByteArray() : bytes(albumArtist)});
                tally.albums_.push_back({key});
            }
            Album& album = tally.albums_[at->album];
            album.plays += user.plays;
            if (user.liked) {
                album.liked = true;
                album.likedPlays += user.plays;
            }
            const std::string_view added = rows.text(5);
            // Dates are compared as text. A null value marks an album that has no date yet and
            // takes the first one offered.
            if (album.earliestAdded.isNull() || std::string_view(album.earliestAdded.constData(), std::size_t(album.earliestAdded.size())) > added)
                album.earliestAdded = bytes(added);
        }
        // Done once per distinct raw album instead of once per song; compilations carry an empty
        // artist here and are passed over.
        for (const RawAlbum& raw : albumAt) {
            if (!raw.albumArtist.isEmpty())
                validArtists.insert(raw.albumArtist);
        }
        // An artist stays only when some song outside compilations names them as album artist.
        // Someone heard only on compilations drops out, whatever their plays.
        std::erase_if(tally.artists_, [&](const Artist& artist) { return !validArtists.contains(artist.name.toUtf8()); });
        // Raw texts that differ only in case make one album: merge them under their key.
        std::sort(tally.albums_.begin(), tally.albums_.end(), [](const Album& a, const Album& b) { return a.key < b.key; });
        std::vector<Album> merged;
        for (Album& album : tally.albums_) {
            // The sort put equal keys side by side, so comparing with the last merged album is
            // enough. Two spellings with 3 and 4 plays become one album with 7, liked if either
            // was, dated by the earlier text.
            if (!merged.empty() && merged.back().key == album.key) {
                Album& into = merged.back();
                into.plays += album.plays;
                into.likedPlays += album.likedPlays;
                into.liked = into.liked || album.liked;
                if (album.earliestAdded < into.earliestAdded)
                    into.earliestAdded = album.earliestAdded;
            } else {
                merged.push_back(std::move(album));
            }
        }
        tally.albums_ = std::move(merged);
        return tally;
    });
}

std::vector<QString> LibraryTally::mostPlayedAlbumKeys(int limit) const
{
    return top(pointers(albums_, [](const Album& album) { return album.plays > 0; }), limit,
               [](const Album& a, const Album& b) { return a.plays != b.plays ? a.plays > b.plays : a.key < b.key; },
               [](const Album& album) { return album.key; });
}

std::vector<QString> LibraryTally::likedAlbumKeysByPlays(int limit) const
{
    // Ranks by the plays of liked songs alone: an album with 50 plays, 2 of them on liked songs,
    // comes after one with 10 plays, 5 of them on liked songs. A liked album with no plays still
    // qualifies.
    return top(pointers(albums_, [](const Album& album) { return album.liked; }), limit,
               [](const Album& a, const Album& b) {
                   return a.likedPlays != b.likedPlays ? a.likedPlays > b.likedPlays : a.key < b.key;
               },
               [](const Album& album) { return album.key; });
}

std::vector<QString> LibraryTally::albumKeysByEarliestAdded(int limit) const
{
    // Newest first, by the date of the first song added, so a song added later to an old album
    // doesn't move it up.
    return top(pointers(albums_, [](const Album&) { return true; }), limit,
               [](const Album& a, const Album& b) {
                   return a.earliestAdded != b.earliestAdded ? a.earliestAdded > b.earliestAdded : a.key < b.key;
               },
               [](const Album& album) { return album.key; });
}

std::vector<QString> LibraryTally::mostPlayedArtistNames(int limit) const
{
    return top(pointers(artists_, [](const Artist& artist) { return artist.plays > 0; }), limit,
               [](const Artist& a, const Artist& b) { return a.plays != b.plays ? a.plays > b.plays : a.name < b.name; },
               [](const Artist& artist) { return artist.name; });
}

} // namespace Tolva
