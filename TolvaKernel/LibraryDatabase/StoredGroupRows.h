#pragma once

#include "TolvaKernel/LibraryDatabase/AlbumRow.h"
#include "TolvaKernel/LibraryDatabase/ArtistRow.h"
#include "TolvaKernel/LibraryDatabase/RepresentativeSong.h"

#include <SQLiteCpp/Database.h>

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Tolva {

// The album and artist listings kept as rows of their own (stored_albums, stored_artists), each title
// and name beside its fold for search, so that a search made before the listings are in memory scans
// tens of thousands of rows instead of grouping every song.
//
// Triggers on songs note, inside the writing transaction itself, the lower-cased album titles and the
// resolved artist names (see GroupingSQL) a write touched (stored_group_changes). Rows of a kind are
// answered only while no change of that kind is noted; otherwise the caller groups the songs as
// before, so the stored rows never give an answer a full grouping would not. `Refresh` brings the rows
// up to date: the songs are grouped in a read, beside any writer, and a short write stores the result
// and drops the notes it covered.
//
// Rows hold the raw representative columns, so their URLs follow the music folder as a grouping's do,
// and compilations are stored without the various-artists text, which is noted once: rows made under
// another text are not answered until refreshed whole.
namespace StoredGroupRows {

// A stored album as a search reads it: the row without its representative's URL, the album key kept
// beside it, and the representative's columns, whose URL is worked out only when asked for.
struct StoredAlbum {
    AlbumRow row;
    QString key;
    RepresentativeSong::Location representative;

    // The row as the whole listing gives it.
    AlbumRow resolved() const;
};

// The albums whose folded title contains `folded`, a non-empty text folded as foldedForSearch folds,
// and the names of the artists whose folded name does, in the order of the whole listings; none while
// a change of that kind is noted or the rows were made under another various-artists text. Inside a
// read.
std::optional<std::vector<StoredAlbum>> albumsContaining(SQLite::Database& db, const QString& folded);
std::optional<std::vector<QString>> artistNamesContaining(SQLite::Database& db, const QString& folded);

// The stored album of the album key `key` (AlbumRow::key), whose title lower-cases to `loweredTitle`,
// found through the lowered-title index (none or one); none at all while a change of that title is
// noted or the rows were made under another various-artists text, as then they may not be the songs'.
// Inside a read.
std::optional<std::vector<StoredAlbum>> albumsOfKey(SQLite::Database& db, const QString& loweredTitle,
                                                    const QString& key);

// The statements of those two searches, `?1` the fold looked for.
const std::string& albumSearchStatement();
const std::string& artistSearchStatement();

// Stored albums and artist names with their folds, in the order of the whole listings, parallel vectors.
struct Answering {
    std::vector<StoredAlbum> albums;
    std::vector<QString> albumFolds; // parallel to `albums`
    std::vector<QString> artistNames;
    std::vector<QString> artistFolds; // parallel to `artistNames`
};
// Every stored album and artist name with its fold, when the rows of both kinds answer for the songs
// as they are, handed to `take` as they are read, at most `sliceRows` at a time and each slice of one
// kind (the albums' first), so that no caller holds every row of a large library; false, with nothing
// handed over, when they do not answer. Inside a read.
bool readAnsweringRows(SQLite::Database& db, std::size_t sliceRows, const std::function<void(const Answering&)>& take);

// Every stored row in listing order, whatever is noted: what a refresh left, for checks.
std::vector<AlbumRow> allAlbums(SQLite::Database& db);
std::vector<ArtistRow> allArtists(SQLite::Database& db);

// Whether any change is noted. Inside a read.
bool hasChanges(SQLite::Database& db);

// The groups that changed up to one noted change, grouped afresh from the songs of one snapshot.
class Refresh {
public:
    // Inside a read: the groups noted so far (every group when the rows were made under another
    // various-artists text), with their rows as the songs now make them.
    static Refresh read(SQLite::Database& db);
    // Inside a write: replaces the stored rows of those groups and drops the notes read; later notes
    // stay, so their groups are answered only after the next refresh.
    void store(SQLite::Database& db) const { storeSlice(db, 0, std::numeric_limits<std::size_t>::max()); }
    // The same in slices, each inside a write of its own, so that no one write holds every row of a
    // large library: stores at most `count` rows from `from` on (the first slice also drops the rows
    // replaced), and answers where the next slice starts, or none once the last slice has dropped the
    // notes. Until then the notes stand, so no row of a half-stored refresh is answered.
    std::optional<std::size_t> storeSlice(SQLite::Database& db, std::size_t from, std::size_t count) const;
    std::size_t rowCount() const { return albums_.size() + artists_.size(); }
    bool empty() const { return !whole_ && albumKeys_.empty() && artistNames_.empty(); }

private:
    // The representative's columns as stored, resolved when a row is read.
    struct Representative {
        std::optional<QString> assetURL;
        std::optional<QString> filename;
        bool systemLibraryItem = false;
    };
    template <class Row>
    using Stored = std::vector<std::pair<Row, Representative>>;
    template <class Row>
    static Stored<Row> withRepresentatives(SQLite::Database& db, std::vector<Row> rows);

    std::int64_t lastChange_ = 0;
    bool whole_ = false;
    std::vector<QString> albumKeys_; // lower-cased titles
    std::vector<QString> artistNames_;
    Stored<AlbumRow> albums_;
    Stored<ArtistRow> artists_;
};

} // namespace StoredGroupRows
} // namespace Tolva
