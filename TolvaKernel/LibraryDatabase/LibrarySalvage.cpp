/*
 * Rescues rows from a damaged library in two phases that share only the salvage file. The first
 * opens the damaged database read-only, copies five tables through copyTable and readRows into a
 * partial file, and renames that over the salvage file. The second maps salvaged song ids to live
 * ones through SongMatcher, moves rows with moveRows inside one live write, and only after that
 * write deletes the moved rows from the salvage file. Rows whose song or playlist is not in the
 * live library stay behind for a later merge.
 */
#include "TolvaKernel/LibraryDatabase/LibrarySalvage.h"

#include "TolvaKernel/Database/SQLiteConnection.h"
#include "TolvaKernel/Database/SQLiteFiles.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"

#include "VeskKitCore/Logging/LogCategories.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

namespace Tolva::LibrarySalvage {

namespace {

// How far past the last row read the rows of a table are still looked for when its largest rowid
// cannot be read: a lost page holds a few hundred rows at most, so this steps over many of them.
constexpr qint64 probeReach = 200000;

using SQLiteFiles::Connection;
using SQLiteFiles::Statement;

// One table to copy and the choice of its columns; `without` is applied after `columns`, so it
// also trims the "every column" case.
struct TableShape {
    const char* name;
    // Empty: every column the damaged table has.
    QStringList columns;
    // Columns of the damaged table left out (a key the live table makes anew).
    QStringList without;
};

// The order is a contract with salvage(), whose list of counters is matched to this one by index.
// Songs keep only the id and URL, which is what SongMatcher needs to recognise them.
const std::vector<TableShape>& salvagedTables()
{
    static const std::vector<TableShape> tables{
        {"songs", {QStringLiteral("id"), QStringLiteral("asset_url")}, {}},
        {"user_metadata", {}, {}},
        {"play_events", {}, {QStringLiteral("id")}},
        {"playlists", {}, {}},
        {"playlist_songs", {}, {}},
    };
    return tables;
}

// Column names in table order, empty when the table does not exist. The table name goes into the
// SQL as it stands; callers pass names fixed in this file.
QStringList columnsOf(sqlite3* db, const QString& table)
{
    QStringList columns;
    Statement info(db, QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table));
    while (info.step() == SQLITE_ROW)
        columns << info.text(0);
    return columns;
}

QString quoted(const QStringList& names)
{
    QStringList each;
    for (const QString& name : names)
        each << QLatin1Char('"') + name + QLatin1Char('"');
    return each.join(QStringLiteral(", "));
}

// Calls `row` for every row of the table that still reads, in rowid order: a scan that meets a page
// it cannot read goes on from the next rowid that reads.
void readRows(sqlite3* db, const QString& table, const QStringList& columns, const std::function<void(sqlite3_stmt*)>& row)
{
    Statement scan(db, QStringLiteral("SELECT rowid, %1 FROM \"%2\" WHERE rowid > ? ORDER BY rowid").arg(quoted(columns), table));
    Statement probe(db, QStringLiteral("SELECT rowid FROM \"%1\" WHERE rowid >= ? ORDER BY rowid LIMIT 1").arg(table));
    if (!scan.ok() || !probe.ok())
        return;
    // Bounds the search for readable rows after a lost page. It stays empty when the query fails
    // or the table has no rows, as max() then gives NULL.
    std::optional<qint64> largest;
    {
        Statement max(db, QStringLiteral("SELECT max(rowid) FROM \"%1\"").arg(table));
        if (max.step() == SQLITE_ROW && sqlite3_column_type(max.get(), 0) == SQLITE_INTEGER)
            largest = sqlite3_column_int64(max.get(), 0);
    }
    // Starting from the smallest value lets the first scan include negative rowids and zero.
    qint64 after = std::numeric_limits<qint64>::min();
    for (;;) {
        sqlite3_bind_int64(scan.get(), 1, after);
        int result = SQLITE_ROW;
        while ((result = scan.step()) == SQLITE_ROW) {
            after = sqlite3_column_int64(scan.get(), 0);
            row(scan.get());
        }
        // A statement that has been stepped must be reset before its parameter can be bound again
        // for the next round.
        scan.reset();
        if (result == SQLITE_DONE)
            return;
        // The next rowid past `after` whose page reads; none within reach ends the table.
        const qint64 start = after == std::numeric_limits<qint64>::min() ? 0 : after;
        // Without a known largest rowid the search is capped: after row 40 it tries 41 to 200040.
        // With a largest of 500 it stops at 500, and if `after` is already there the loop does not
        // run.
        const qint64 last = largest.value_or(std::max<qint64>(start, 0) + probeReach);
        std::optional<qint64> next;
        for (qint64 candidate = start + 1; candidate <= last && !next; ++candidate) {
            sqlite3_bind_int64(probe.get(), 1, candidate);
            if (probe.step() == SQLITE_ROW)
                next = sqlite3_column_int64(probe.get(), 0);
            probe.reset();
        }
        if (!next)
            return;
        // The scan asks for rowids greater than `after`, so one less than the found row brings
        // that row in. If rows 41 to 70 sit on a lost page, the scan stops after 40, the probes
        // fail until 71 answers, `after` becomes 70 and the scan resumes with row 71.
        after = *next - 1;
    }
}

// Writes the rows of one damaged table into the same-named table of the salvage file.
qint64 copyTable(sqlite3* damaged, const Connection& salvage, const TableShape& shape)
{
    const QString table = QString::fromLatin1(shape.name);
    const QStringList present = columnsOf(damaged, table);
    QStringList columns = shape.columns.isEmpty() ? present : shape.columns;
    for (const QString& left : shape.without)
        columns.removeAll(left);
    // One missing column gives up the whole table: a songs row without its id or URL could not be
    // matched later.
    for (const QString& column : columns)
        if (!present.contains(column))
            return 0;
    // A table absent from the damaged file has no columns, so the shapes that ask for every column
    // end here.
    if (columns.isEmpty())
        return 0;
    // The columns have neither type nor constraint, so values keep the storage class they were
    // read with and no uniqueness or NOT NULL rule can refuse a row. In a salvage file carried
    // over from an earlier run the table exists already, and the new rows join the old ones.
    salvage.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (%2)").arg(table, quoted(columns)));
    // A salvage file made from an older file keeps its columns; only those it has are filled.
    const QStringList kept = columnsOf(salvage.get(), table);
    QStringList placeholders;
    for (qsizetype index = 0; index < columns.size(); ++index)
        placeholders << QStringLiteral("?");
    Statement insert(salvage.get(), QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)").arg(table, quoted(columns), placeholders.join(u',')));
    if (!insert.ok() || kept.size() < columns.size())
        return 0;
    qint64 count = 0;
    readRows(damaged, table, columns, [&](sqlite3_stmt* row) {
        // Column 0 of the scan is the rowid and SQL parameters count from 1, so the same index + 1
        // serves both sides: the first wanted column is result column 1 and parameter 1.
        for (int index = 0; index < columns.size(); ++index)
            sqlite3_bind_value(insert.get(), index + 1, sqlite3_column_value(row, index + 1));
        insert.run(salvage.get());
        ++count;
    });
    return count;
}

bool hasTable(sqlite3* db, const char* table)
{
    Statement find(db, QStringLiteral("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = '%1'").arg(QString::fromLatin1(table)));
    return find.step() == SQLITE_ROW;
}

// The live song for a salvaged song id: the same id, else the song of the same file.
class SongMatcher {
public:
    // The matcher keeps a reference to `salvagedURLs`, so the map must outlive it.
    SongMatcher(sqlite3* live, const QHash<QString, QString>& salvagedURLs)
        : byId_(live, QStringLiteral("SELECT id FROM songs WHERE id = ?")),
          byURL_(live, QStringLiteral("SELECT id FROM songs WHERE asset_url = ?")),
          urls_(salvagedURLs)
    {
    }

    // A song imported afresh has a new id but the same file: salvaged id A with URL U finds no
    // live A, then finds live song B by U and answers B. With neither match the result is empty
    // and the caller leaves the row where it is.
    std::optional<QString> liveId(const QString& salvagedId)
    {
        if (const auto found = first(byId_, salvagedId))
            return found;
        const auto url = urls_.constFind(salvagedId);
        return url == urls_.constEnd() ? std::nullopt : first(byURL_, *url);
    }

private:
    static std::optional<QString> first(const Statement& statement, const QString& value)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, as this buffer is gone once the function
        // returns.
        const QByteArray bytes = value.toUtf8();
        sqlite3_bind_text(statement.get(), 1, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        std::optional<QString> found;
        if (statement.step() == SQLITE_ROW)
            found = statement.text(0);
        // The text is read before this reset, which ends the row; the reset also readies the
        // statement for the next lookup.
        statement.reset();
        return found;
    }

    Statement byId_;
    Statement byURL_;
    const QHash<QString, QString>& urls_;
};

void bindText(const Statement& statement, int index, const QString& value)
{
    const QByteArray bytes = value.toUtf8();
    sqlite3_bind_text(statement.get(), index, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

// Rows of one salvaged table moved into the live one; returns the salvage rowids moved.
struct MoveSpec {
    const char* table;
    // The salvage columns read, the song id first when `bySong`.
    QStringList columns;
    // False for playlists, which belong to no song: every column is then bound in order and no
    // song is looked up.
    bool bySong = true;
    // The live statement; its parameters are the live song id (when `bySong`) then the other columns.
    QString liveSQL;
};

// Goes through the salvage table once. A row without a live song, or one `admits` refuses, is
// missing from the result and so stays in the salvage file. A row that the live statement ignores
// as a duplicate still counts as moved and is dropped later.
std::vector<qint64> moveRows(const Connection& salvage, sqlite3* live, SongMatcher& songs, const MoveSpec& spec,
                             const std::function<bool(const QString& liveSongId, sqlite3_stmt* row)>& admits = {})
{
    std::vector<qint64> moved;
    const QString table = QString::fromLatin1(spec.table);
    if (!hasTable(salvage.get(), spec.table))
        return moved;
    Statement read(salvage.get(), QStringLiteral("SELECT rowid, %1 FROM \"%2\"").arg(quoted(spec.columns), table));
    Statement write(live, spec.liveSQL);
    // Tested before `write` because the two failures differ. Salvage columns that cannot be read,
    // or an empty column list, just mean nothing to move; a live statement that does not prepare
    // throws, before any salvage row has been deleted.
    if (!read.ok())
        return moved;
    if (!write.ok())
        throw std::runtime_error(sqlite3_errmsg(live));
    while (read.step() == SQLITE_ROW) {
        QString songId;
        // With a song, parameter 1 takes the live id in place of result column 1, and the loop
        // below goes on from column 2 and parameter 2. Without one, both start at 1. Result column
        // 0 is the rowid, hence the bound `<= columns.size()`.
        int parameter = 1;
        int column = 1;
        if (spec.bySong) {
            const auto found = songs.liveId(read.text(1));
            if (!found)
                continue;
            songId = *found;
            bindText(write, parameter++, songId);
            ++column;
        }
        // Runs once the live song id is known, so that `admits` can look in the live tables under
        // that id and not the salvaged one.
        if (admits && !admits(songId, read.get()))
            continue;
        for (; column <= spec.columns.size(); ++column)
            sqlite3_bind_value(write.get(), parameter++, sqlite3_column_value(read.get(), column));
        write.run(live);
        moved.push_back(sqlite3_column_int64(read.get(), 0));
    }
    return moved;
}

// Deletes by the rowids moveRows collected. For a table the salvage file lacks the list is empty,
// so the statement is never run.
void dropMoved(const Connection& salvage, const char* table, const std::vector<qint64>& rowids)
{
    Statement remove(salvage.get(), QStringLiteral("DELETE FROM \"%1\" WHERE rowid = ?").arg(QString::fromLatin1(table)));
    for (const qint64 rowid : rowids) {
        sqlite3_bind_int64(remove.get(), 1, rowid);
        remove.run(salvage.get());
    }
}

// A missing table counts as 0, so it does not keep the salvage file alive.
qint64 rowsLeft(const Connection& salvage, const char* table)
{
    if (!hasTable(salvage.get(), table))
        return 0;
    Statement count(salvage.get(), QStringLiteral("SELECT count(*) FROM \"%1\"").arg(QString::fromLatin1(table)));
    return count.step() == SQLITE_ROW ? sqlite3_column_int64(count.get(), 0) : 0;
}

} // namespace

Tally salvage(const QString& damagedPath, const QString& salvagePath)
{
    Tally tally;
    const QString partial = salvagePath + QStringLiteral(".partial");
    // A partial file left by an interrupted run has to go first, as QFile::copy refuses to
    // overwrite. Copying the present salvage file carries its rows along and leaves the original
    // untouched until the rename.
    QFile::remove(partial);
    if (QFile::exists(salvagePath) && !QFile::copy(salvagePath, partial))
        throw std::runtime_error("the salvage file could not be copied");
    // Both connections live inside this block, so they are destroyed before the handler removes
    // the partial file and, on success, before the sync and the rename.
    try {
        const Connection damaged(damagedPath, SQLITE_OPEN_READONLY);
        // A file shorter than its header says is refused as a whole otherwise; the connection is
        // read-only, so nothing is written to it.
        damaged.exec(QStringLiteral("PRAGMA writable_schema = ON"));
        const Connection salvage(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // Rollback journaling leaves the committed rows in the one file that is renamed, with no
        // write-ahead log beside it. The mode is set before BEGIN because SQLite cannot enter or
        // leave WAL inside a transaction.
        salvage.exec(QStringLiteral("PRAGMA journal_mode = DELETE; BEGIN"));
        // Matched by index to salvagedTables(): entry 2 there is play_events, and entry 2 here is
        // playEvents. A table added or moved in one list must change in the other too.
        const std::vector<qint64*> counts{&tally.songs, &tally.userMetadata, &tally.playEvents, &tally.playlists, &tally.playlistSongs};
        for (std::size_t index = 0; index < salvagedTables().size(); ++index)
            *counts[index] = copyTable(damaged.get(), salvage, salvagedTables()[index]);
        salvage.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    // The sync comes before the rename, so that the final name does not come to stand for contents
    // still unwritten.
    SQLiteFiles::syncFileAndFolder(partial);
    // POSIX rename replaces an existing target in one step, whereas QFile::rename refuses one.
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(salvagePath).constData()) != 0) {
        QFile::remove(partial);
        throw std::runtime_error("the salvage file could not be moved into place");
    }
    return tally;
}

Tally merge(const QString& salvagePath, LibraryDatabase& live)
{
    Tally tally;
    if (!QFile::exists(salvagePath))
        return tally;
    const Connection salvage(salvagePath, SQLITE_OPEN_READWRITE);
    // Salvaged song id to file URL, read in full before the live write begins; for a repeated id
    // the later row wins.
    QHash<QString, QString> urls;
    if (hasTable(salvage.get(), "songs")) {
        Statement songs(salvage.get(), QStringLiteral("SELECT id, asset_url FROM songs"));
        while (songs.step() == SQLITE_ROW)
            urls.insert(songs.text(0), songs.text(1));
    }

    // Declared outside the write because the deletions after it need the rowids.
    std::vector<qint64> playlists, metadata, events, members;
    live.write("mergeSalvage", [&](SQLite::Database& db) {
        sqlite3* handle = db.getHandle();
        SongMatcher songs(handle, urls);
        if (hasTable(salvage.get(), "playlists")) {
            // Only columns known to both sides are copied. A salvage table without view_mode, for
            // instance, leaves the live column at its default of 0.
            const QStringList liveColumns = columnsOf(handle, QStringLiteral("playlists"));
            QStringList common;
            for (const QString& column : columnsOf(salvage.get(), QStringLiteral("playlists")))
                if (liveColumns.contains(column))
                    common << column;
            QStringList placeholders;
            for (qsizetype index = 0; index < common.size(); ++index)
                placeholders << QStringLiteral("?");
            // Playlists go first, because the entries moved at the end of this write are admitted
            // only if their playlist exists. A live playlist with the same id is kept as it is.
            playlists = moveRows(salvage, handle, songs,
                                 {"playlists", common, false,
                                  QStringLiteral("INSERT OR IGNORE INTO playlists (%1) VALUES (%2)").arg(quoted(common), placeholders.join(u','))});
        }
        // Each value keeps the larger side, so a flag set on either side stays set, and a live
        // play count of 12 against a salvaged 9 stays 12, not 21, however often it is merged. The
        // coalesce calls are needed because SQLite's two-argument max() is NULL when either
        // argument is, which would lose the one known date.
        metadata = moveRows(
            salvage, handle, songs,
            {"user_metadata",
             {QStringLiteral("song_id"), QStringLiteral("is_favorite"), QStringLiteral("is_hidden"), QStringLiteral("skip_when_shuffling"),
              QStringLiteral("play_count"), QStringLiteral("skip_count"), QStringLiteral("date_last_played"), QStringLiteral("last_modified")},
             true,
             QStringLiteral("INSERT INTO user_metadata (song_id, is_favorite, is_hidden, skip_when_shuffling, play_count, skip_count, "
                            "date_last_played, last_modified) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(song_id) DO UPDATE SET "
                            "is_favorite = max(is_favorite, excluded.is_favorite), is_hidden = max(is_hidden, excluded.is_hidden), "
                            "skip_when_shuffling = max(skip_when_shuffling, excluded.skip_when_shuffling), "
                            "play_count = max(play_count, excluded.play_count), skip_count = max(skip_count, excluded.skip_count), "
                            "date_last_played = max(coalesce(date_last_played, ''), coalesce(excluded.date_last_played, '')), "
                            "last_modified = max(last_modified, excluded.last_modified)")});
        // An event already there (the same song at the same moment) is not added twice.
        Statement seen(handle, QStringLiteral("SELECT 1 FROM play_events WHERE song_id = ? AND timestamp = ?"));
        events = moveRows(salvage, handle, songs,
                          {"play_events",
                           {QStringLiteral("song_id"), QStringLiteral("timestamp"), QStringLiteral("listen_duration"), QStringLiteral("completed")},
                           true,
                           QStringLiteral("INSERT INTO play_events (song_id, timestamp, listen_duration, completed) VALUES (?, ?, ?, ?)")},
                          [&](const QString& songId, sqlite3_stmt* row) {
                              // The lookup uses the live song id with the salvaged timestamp
                              // (result column 2). It runs on the connection that inserts, so it
                              // also sees events added earlier in this loop, and a repeat within
                              // the salvage file goes in once.
                              bindText(seen, 1, songId);
                              sqlite3_bind_value(seen.get(), 2, sqlite3_column_value(row, 2));
                              const bool known = seen.step() == SQLITE_ROW;
                              seen.reset();
                              return !known;
                          });
        Statement playlist(handle, QStringLiteral("SELECT 1 FROM playlists WHERE id = ?"));
        members = moveRows(salvage, handle, songs,
                           {"playlist_songs",
                            {QStringLiteral("song_id"), QStringLiteral("playlist_id"), QStringLiteral("position")},
                            true,
                            QStringLiteral("INSERT OR IGNORE INTO playlist_songs (song_id, playlist_id, position) VALUES (?, ?, ?)")},
                           [&](const QString&, sqlite3_stmt* row) {
                               // Column 2 is the playlist id. An entry without its playlist would
                               // break the foreign key, a failure OR IGNORE does not cover, so it
                               // is held back here.
                               sqlite3_bind_value(playlist.get(), 1, sqlite3_column_value(row, 2));
                               const bool exists = playlist.step() == SQLITE_ROW;
                               playlist.reset();
                               return exists;
                           });
    });
    // The live rows are stored; what a failure here leaves in the salvage file merges again to the same.
    salvage.exec(QStringLiteral("BEGIN"));
    // The four deletions share one transaction, so the salvage file loses all the moved rows or
    // none.
    dropMoved(salvage, "playlists", playlists);
    dropMoved(salvage, "user_metadata", metadata);
    dropMoved(salvage, "play_events", events);
    dropMoved(salvage, "playlist_songs", members);
    salvage.exec(QStringLiteral("COMMIT"));
    // The song count stays 0, since song rows serve only for matching and are not moved.
    tally.playlists = static_cast<qint64>(playlists.size());
    tally.userMetadata = static_cast<qint64>(metadata.size());
    tally.playEvents = static_cast<qint64>(events.size());
    tally.playlistSongs = static_cast<qint64>(members.size());

    // Songs are left out of the sum: with the other four tables empty, their ids have nothing left
    // to match.
    const qint64 left = rowsLeft(salvage, "playlists") + rowsLeft(salvage, "user_metadata") + rowsLeft(salvage, "play_events")
                        + rowsLeft(salvage, "playlist_songs");
    if (left == 0)
        QFile::remove(salvagePath);
    return tally;
}

} // namespace Tolva::LibrarySalvage
