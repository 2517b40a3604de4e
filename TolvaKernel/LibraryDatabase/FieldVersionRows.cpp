#include "TolvaKernel/LibraryDatabase/FieldVersionRows.h"

#include "TolvaKernel/LibraryDatabase/CatalogueQuery.h"

namespace Tolva {

namespace {

// The flag's value, and its stamp's time and machine (the two columns from `stampColumn`).
FlagSyncRow::FlagState flagState(const SQLite::Statement& row, int valueColumn, int stampColumn, const QDateTime& fallback)
{
    const auto stamped = RowCoding::optionalDate(row, stampColumn, "modified_at");
    return {RowCoding::optionalInteger(row, valueColumn).value_or(0) != 0, RowCoding::optionalText(row, stampColumn + 1),
            stamped.value_or(fallback)};
}

} // namespace

void FieldVersionRows::recordFieldVersions(const QString& songID, const QStringList& fields,
                                           const QDateTime& modifiedAt, const QString& deviceID)
{
    if (fields.isEmpty())
        return;
    access_.write("recordFieldVersions", [&](SQLite::Database& db) {
        SQLite::Statement statement(db, "INSERT INTO field_versions (song_id, field, modified_at, device_id) "
                                        "VALUES (?, ?, ?, ?) ON CONFLICT(song_id, field) DO UPDATE "
                                        "SET modified_at = excluded.modified_at, device_id = excluded.device_id");
        for (const QString& field : fields) {
            statement.reset();
            RowCoding::bind(statement, 1, songID);
            RowCoding::bind(statement, 2, field);
            RowCoding::bind(statement, 3, modifiedAt);
            RowCoding::bind(statement, 4, deviceID);
            statement.exec();
        }
    });
}

std::vector<FieldVersionRecord> FieldVersionRows::fieldVersions(const QString& songID) const
{
    return CatalogueQuery::read(access_, "fieldVersions", [&](SQLite::Database& db) {
        auto statement = CatalogueQuery::prepared(
            db, "SELECT song_id, field, modified_at, device_id FROM field_versions WHERE song_id = ?", songID);
        std::vector<FieldVersionRecord> records;
        while (statement.executeStep()) {
            records.push_back({RowCoding::requiredText(statement, 0, "song_id"), RowCoding::requiredText(statement, 1, "field"),
                               RowCoding::requiredDate(statement, 2, "modified_at"),
                               RowCoding::requiredText(statement, 3, "device_id")});
        }
        return records;
    });
}

QHash<QString, QDateTime> FieldVersionRows::latestFieldVersionDates() const
{
    return CatalogueQuery::read(access_, "latestFieldVersionDates", [&](SQLite::Database& db) {
        // The stored text is fixed-width, so its maximum is the newest time.
        SQLite::Statement statement(db, "SELECT song_id, MAX(modified_at) AS latest FROM field_versions GROUP BY song_id");
        QHash<QString, QDateTime> dates;
        while (statement.executeStep()) {
            const auto songID = RowCoding::optionalText(statement, 0);
            const auto latest = RowCoding::optionalDate(statement, 1, "latest");
            if (songID && latest)
                dates.insert(*songID, *latest);
        }
        return dates;
    });
}

std::vector<FlagSyncRow> FieldVersionRows::flagSyncRows() const
{
    return CatalogueQuery::read(access_, "flagSyncRows", [&](SQLite::Database& db) {
        SQLite::Statement statement(db, "SELECT s.id AS song_id, s.title, s.artist_name, s.album_artist_name,\n"
                                        "       s.album_title, s.album_track_number, s.playback_duration,\n"
                                        "       COALESCE(m.is_favorite, 0) AS is_favorite,\n"
                                        "       COALESCE(m.is_hidden, 0) AS is_hidden,\n"
                                        "       COALESCE(m.skip_when_shuffling, 0) AS skip_when_shuffling,\n"
                                        "       s.date_added AS fallback_at,\n"
                                        "       fav.modified_at AS fav_at, fav.device_id AS fav_device,\n"
                                        "       hid.modified_at AS hid_at, hid.device_id AS hid_device,\n"
                                        "       skp.modified_at AS skp_at, skp.device_id AS skp_device\n"
                                        "FROM songs s\n"
                                        "LEFT JOIN user_metadata m ON m.song_id = s.id\n"
                                        "LEFT JOIN field_versions fav ON fav.song_id = s.id AND fav.field = 'isFavorite'\n"
                                        "LEFT JOIN field_versions hid ON hid.song_id = s.id AND hid.field = 'isHidden'\n"
                                        "LEFT JOIN field_versions skp ON skp.song_id = s.id AND skp.field = 'skipWhenShuffling'\n"
                                        "WHERE s.is_system_library_item = 0");
        std::vector<FlagSyncRow> rows;
        while (statement.executeStep()) {
            const auto songID = RowCoding::optionalText(statement, 0);
            const auto fallback = RowCoding::optionalDate(statement, 10, "fallback_at");
            if (!songID || !fallback)
                continue;
            // An empty album artist is no album artist: the song is known by its artist, and keeps its row.
            const auto albumArtist = RowCoding::optionalText(statement, 3);
            SongFuzzyIdentity identity(RowCoding::optionalText(statement, 1),
                                       albumArtist && !albumArtist->isEmpty() ? albumArtist
                                                                               : RowCoding::optionalText(statement, 2),
                                       RowCoding::optionalText(statement, 4), RowCoding::optionalReal(statement, 6).value_or(0),
                                       RowCoding::optionalInteger(statement, 5).value_or(0));
            if (!identity.isMatchable())
                continue;
            rows.push_back({*songID, std::move(identity), flagState(statement, 7, 11, *fallback),
                            flagState(statement, 8, 13, *fallback), flagState(statement, 9, 15, *fallback)});
        }
        return rows;
    });
}

} // namespace Tolva
