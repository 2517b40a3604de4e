/*
 * Replaces the stored playlists of one type in a single write and reads the user playlists back. A
 * replacement removes the playlists whose ids are no longer listed, takes a snapshot of the
 * entries that remain, then saves each record and rewrites its entries only where they differ from
 * what its songs would give. Both sides of that comparison are built as the same list of songs and
 * positions, so the rules for duplicates and positions must stay alike in the comparison and in
 * the insert. Reading runs one query for the playlists and batched queries for their entries,
 * joined in memory.
 */
#include "TolvaKernel/LibraryDatabase/PlaylistRows.h"

#include "TolvaKernel/LibraryDatabase/PlaylistSongRecord.h"
#include "TolvaKernel/LibraryDatabase/RecordUpsert.h"

#include <QSet>

#include <utility>

namespace Tolva {

namespace {

// A playlist's entries as stored: (song, position) in position order.
using Entries = std::vector<std::pair<QString, qint64>>;

// Groups the entries of all playlists of the type by playlist id. A playlist without entries gets
// no key at all, which replacePlaylists uses to tell an empty playlist from a filled one.
QHash<QString, Entries> storedEntries(SQLite::Database& db, const QString& type)
{
    SQLite::Statement statement(db, "SELECT ps.playlist_id, ps.song_id, ps.position FROM playlist_songs ps\n"
                                    "JOIN playlists p ON p.id = ps.playlist_id WHERE p.type = ?\n"
                                    "ORDER BY ps.playlist_id, ps.position");
    RowCoding::bind(statement, 1, type);
    QHash<QString, Entries> stored;
    // Rows arrive sorted by playlist, so the hash is looked up once per playlist and not once per
    // row. Inserting a key may move the hash's values, but the pointer is taken anew from that
    // same insertion and so never outlives it.
    Entries* current = nullptr;
    QString currentID;
    while (statement.executeStep()) {
        QString playlistID = RowCoding::requiredText(statement, 0, "playlist_id");
        // The null check is needed besides the comparison, since an empty id would equal the
        // initial currentID on the first row.
        if (!current || playlistID != currentID) {
            currentID = std::move(playlistID);
            current = &stored[currentID];
        }
        current->emplace_back(RowCoding::requiredText(statement, 1, "song_id"),
                              RowCoding::requiredInteger(statement, 2, "position"));
    }
    return stored;
}

// The entries a list of songs gives when every song exists: each song at the index of its first place.
Entries entriesFor(const std::vector<QString>& songIDs)
{
    Entries entries;
    entries.reserve(songIDs.size());
    QSet<QString> seen;
    for (std::size_t index = 0; index < songIDs.size(); ++index) {
        // Songs A, B, A, C give (A, 0), (B, 1), (C, 3): the repeated A adds no entry but still
        // uses up index 2, just as the insert loop in replacePlaylists counts it.
        if (!seen.contains(songIDs[index])) {
            seen.insert(songIDs[index]);
            entries.emplace_back(songIDs[index], qint64(index));
        }
    }
    return entries;
}

} // namespace

// Saving the playlists rewrites all of them, though an edit changes one: a playlist whose stored
// entries are already what its songs give is left as it is, which gives the same rows as removing
// and writing it again.
void PlaylistRows::replacePlaylists(const QString& type, const std::vector<PlaylistRecord>& records,
                                    const QHash<QString, std::vector<QString>>& songIDs)
{
    access_.write("replacePlaylists", [&](SQLite::Database& db) {
        SQLite::Statement clearEntries(db, "DELETE FROM playlist_songs WHERE playlist_id = ?");
        SQLite::Statement removePlaylist(db, "DELETE FROM playlists WHERE id = ?");
        // A statement that has run must be reset before SQLite accepts new bindings, so the reset
        // comes first.
        const auto runFor = [](SQLite::Statement& statement, const QString& id) {
            statement.reset();
            RowCoding::bind(statement, 1, id);
            statement.exec();
        };

        // With no records this set stays empty, and every playlist of the type is removed below.
        QSet<QString> kept;
        for (const PlaylistRecord& record : records)
            kept.insert(record.id);
        SQLite::Statement existing(db, "SELECT id FROM playlists WHERE type = ?");
        RowCoding::bind(existing, 1, type);
        // The ids are collected before anything is deleted, so the SELECT is not stepping through
        // the table while its rows disappear.
        std::vector<QString> removed;
        while (existing.executeStep()) {
            QString id = RowCoding::requiredText(existing, 0, "id");
            if (!kept.contains(id))
                removed.push_back(std::move(id));
        }
        for (const QString& id : removed) {
            // Entries go before their playlist, so none is left pointing at a removed row in
            // between.
            runFor(clearEntries, id);
            runFor(removePlaylist, id);
        }

        // Taken after the removals and before the first save, the snapshot describes each
        // surviving playlist as it was before this call touches its entries.
        const QHash<QString, Entries> stored = storedEntries(db, type);
        RecordUpsert<PlaylistRecord> upsert(db);
        // The song id is bound twice, as the stored value and for the EXISTS test, which makes the
        // insert add no row for an unknown song. OR IGNORE drops a repeated song, so its first
        // position stands.
        SQLite::Statement entry(db, "INSERT OR IGNORE INTO playlist_songs (playlist_id, song_id, position)\n"
                                    "SELECT ?, ?, ? WHERE EXISTS (SELECT 1 FROM songs WHERE id = ?);");
        const std::vector<QString> none;
        QSet<QString> written;
        for (const PlaylistRecord& record : records) {
            // The playlist row is saved even when its entries turn out unchanged, and before them,
            // because they refer to it.
            upsert.save(record);
            // A record without a list in songIDs is treated as having no songs, so its stored
            // entries are cleared.
            const auto found = songIDs.constFind(record.id);
            const std::vector<QString>& songs = found == songIDs.constEnd() ? none : *found;
            // A record listed twice adds its songs to what the first one wrote.
            if (!written.contains(record.id)) {
                written.insert(record.id);
                const auto storedNow = stored.constFind(record.id);
                const bool hasEntries = storedNow != stored.constEnd();
                // With A, B, C listed and B missing from songs, the stored entries are (A, 0), (C,
                // 2) while entriesFor also expects (B, 1). The comparison fails and the entries
                // are rewritten to the same rows: a missing song costs time, not correctness.
                if (hasEntries ? *storedNow == entriesFor(songs) : songs.empty())
                    continue;
                if (hasEntries)
                    runFor(clearEntries, record.id);
            }
            qint64 position = 0;
            for (const QString& songID : songs) {
                entry.reset();
                RowCoding::bind(entry, 1, record.id);
                RowCoding::bind(entry, 2, songID);
                // The position advances for every listed song, whether or not a row is inserted,
                // which keeps it equal to the index entriesFor gives.
                RowCoding::bind(entry, 3, position++);
                RowCoding::bind(entry, 4, songID);
                entry.exec();
            }
        }
    });
}

std::vector<PlaylistRows::StoredPlaylist> PlaylistRows::fetchPlaylists() const
{
    return access_.read("fetchPlaylists", [&](SQLite::Database& db) {
        SQLite::Statement playlists(db, "SELECT * FROM playlists WHERE type = ? ORDER BY order_index");
        RowCoding::bind(playlists, 1, QStringLiteral("user"));
        std::vector<StoredPlaylist> stored;
        std::vector<QString> ids;
        // Maps ids to indexes and not to pointers, since the vector may reallocate while it grows.
        QHash<QString, std::size_t> indexById;
        for (PlaylistRecord& record : RecordColumns::decodeAll<PlaylistRecord>(playlists)) {
            // The size before the push is the index the record is about to get. The id is copied
            // here and into ids first, because the last step moves the record away.
            indexById.insert(record.id, stored.size());
            ids.push_back(record.id);
            stored.push_back({std::move(record), {}});
        }
        // Batches may finish playlists in any order without harm: the result keeps the order of
        // the first query, and each song is appended to its playlist by index.
        DatabaseAccess::forEachIdBatch(ids, [&](std::span<const QString> batch, const std::string& placeholders) {
            SQLite::Statement entries(db, "SELECT * FROM playlist_songs\nWHERE playlist_id IN (" + placeholders +
                                              ")\nORDER BY playlist_id, position");
            DatabaseAccess::bindTexts(entries, batch);
            for (PlaylistSongRecord& entry : RecordColumns::decodeAll<PlaylistSongRecord>(entries))
                stored[indexById.value(entry.playlistID)].songIDs.push_back(std::move(entry.songID));
        });
        return stored;
    });
}

qint64 PlaylistRows::userPlaylistCount() const
{
    return access_.read("userPlaylistCount", [](SQLite::Database& db) {
        SQLite::Statement count(db, "SELECT COUNT(*) FROM playlists WHERE type = 'user'");
        // COUNT yields exactly one row even for an empty table, so the step's answer needs no
        // check.
        count.executeStep();
        return qint64(count.getColumn(0).getInt64());
    });
}

} // namespace Tolva
