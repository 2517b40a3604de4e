#include "TolvaKernel/LibraryDatabase/PlaylistRows.h"

#include "TolvaKernel/LibraryDatabase/PlaylistSongRecord.h"
#include "TolvaKernel/LibraryDatabase/RecordUpsert.h"

namespace Tolva {

void PlaylistRows::replacePlaylists(const QString& type, const std::vector<PlaylistRecord>& records,
                                    const QHash<QString, std::vector<QString>>& songIDs)
{
    write("replacePlaylists", [&](SQLite::Database& db) {
        for (const char* sql : {"DELETE FROM playlist_songs WHERE playlist_id IN (SELECT id FROM playlists WHERE type = ?)",
                                "DELETE FROM playlists WHERE type = ?"}) {
            SQLite::Statement removal(db, sql);
            RowCoding::bind(removal, 1, type);
            removal.exec();
        }
        RecordUpsert<PlaylistRecord> upsert(db);
        SQLite::Statement entry(db, "INSERT OR IGNORE INTO playlist_songs (playlist_id, song_id, position)\n"
                                    "SELECT ?, ?, ? WHERE EXISTS (SELECT 1 FROM songs WHERE id = ?);");
        for (const PlaylistRecord& record : records) {
            upsert.save(record);
            const auto found = songIDs.constFind(record.id);
            if (found == songIDs.constEnd())
                continue;
            qint64 position = 0;
            for (const QString& songID : *found) {
                entry.reset();
                RowCoding::bind(entry, 1, record.id);
                RowCoding::bind(entry, 2, songID);
                RowCoding::bind(entry, 3, position++);
                RowCoding::bind(entry, 4, songID);
                entry.exec();
            }
        }
    });
}

std::vector<PlaylistRows::StoredPlaylist> PlaylistRows::fetchPlaylists() const
{
    return read("fetchPlaylists", [&](SQLite::Database& db) {
        SQLite::Statement playlists(db, "SELECT * FROM playlists WHERE type = ? ORDER BY order_index");
        RowCoding::bind(playlists, 1, QStringLiteral("user"));
        std::vector<StoredPlaylist> stored;
        std::vector<QString> ids;
        QHash<QString, std::size_t> indexById;
        for (PlaylistRecord& record : RecordColumns::decodeAll<PlaylistRecord>(playlists)) {
            indexById.insert(record.id, stored.size());
            ids.push_back(record.id);
            stored.push_back({std::move(record), {}});
        }
        forEachIdBatch(ids, [&](std::span<const QString> batch, const std::string& placeholders) {
            SQLite::Statement entries(db, "SELECT * FROM playlist_songs\nWHERE playlist_id IN (" + placeholders +
                                              ")\nORDER BY playlist_id, position");
            bindTexts(entries, batch);
            for (PlaylistSongRecord& entry : RecordColumns::decodeAll<PlaylistSongRecord>(entries))
                stored[indexById.value(entry.playlistID)].songIDs.push_back(std::move(entry.songID));
        });
        return stored;
    });
}

} // namespace Tolva
