#include "TolvaKernel/LibraryDatabase/FieldVersionRows.h"

#include "TolvaKernel/LibraryDatabase/CatalogueQuery.h"
#include "TolvaKernel/Sync/StringNormalization.h"

#include <array>

namespace Tolva {

namespace {

// A flag's value, and its stamp: when and on which machine it was last set.
struct FlagColumns {
    bool value = false;
    std::optional<QDateTime> modifiedAt;
    std::optional<QString> owner;
};
using SongFlags = std::array<FlagColumns, 3>;

// The flags of the songs that have one set or stamped, each table read once in one pass, so the songs
// are then read alone instead of joined to a row of metadata and three stamps each.
QHash<QString, SongFlags> flaggedSongs(SQLite::Database& db)
{
    QHash<QString, SongFlags> flagged;
    SQLite::Statement values(db, "SELECT song_id, is_favorite, is_hidden, skip_when_shuffling FROM user_metadata\n"
                                 "WHERE is_favorite != 0 OR is_hidden != 0 OR skip_when_shuffling != 0");
    while (values.executeStep()) {
        if (const auto songID = RowCoding::optionalText(values, 0)) {
            SongFlags& flags = flagged[*songID];
            for (std::size_t flag = 0; flag < flags.size(); ++flag)
                flags[flag].value = RowCoding::optionalInteger(values, static_cast<int>(flag) + 1).value_or(0) != 0;
        }
    }
    SQLite::Statement stamps(db, "SELECT song_id, field, modified_at, device_id FROM field_versions\n"
                                 "WHERE field IN ('isFavorite', 'isHidden', 'skipWhenShuffling')");
    while (stamps.executeStep()) {
        const auto songID = RowCoding::optionalText(stamps, 0);
        const auto flag = syncedSongFlag(RowCoding::optionalText(stamps, 1).value_or(QString()));
        if (songID && flag) {
            FlagColumns& columns = flagged[*songID][static_cast<std::size_t>(*flag)];
            columns.modifiedAt = RowCoding::optionalDate(stamps, 2, "modified_at");
            columns.owner = RowCoding::optionalText(stamps, 3);
        }
    }
    return flagged;
}

FlagSyncRow::FlagState flagState(const FlagColumns& columns, const QDateTime& fallback)
{
    return {columns.value, columns.owner, columns.modifiedAt.value_or(fallback)};
}

QByteArrayView columnBytes(const SQLite::Statement& row, int index)
{
    const SQLite::Column column = row.getColumn(index);
    return QByteArrayView(static_cast<const char*>(column.getBlob()), column.getBytes());
}

// A text column folded for matching straight from its UTF-8; the empty text for NULL.
QString normalizedColumn(const SQLite::Statement& row, int index)
{
    return row.isColumnNull(index) ? QString() : StringNormalization::normalize(columnBytes(row, index));
}

// The same for the columns whose texts repeat from song to song (artists, albums): a text met lately
// is neither folded again nor held twice. A slot per hash of the bytes, no probing.
class RepeatedTexts {
public:
    QString operator()(const SQLite::Statement& row, int index)
    {
        if (row.isColumnNull(index))
            return QString();
        const QByteArrayView bytes = columnBytes(row, index);
        Entry& entry = entries_[qHash(bytes) % entries_.size()];
        if (!entry.used || entry.utf8 != bytes)
            entry = {bytes.toByteArray(), StringNormalization::normalize(bytes), true};
        return entry.folded;
    }

private:
    struct Entry {
        QByteArray utf8;
        QString folded;
        bool used = false;
    };
    std::vector<Entry> entries_ = std::vector<Entry>(1024);
};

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
        const QHash<QString, SongFlags> flagged = flaggedSongs(db);
        const SongFlags unflagged;
        // In table order: through an index on the source every row would be looked up again.
        SQLite::Statement statement(db, "SELECT id, title, artist_name, album_artist_name, album_title, album_track_number,\n"
                                        "       playback_duration, date_added\n"
                                        "FROM songs NOT INDEXED WHERE is_system_library_item = 0");
        RepeatedTexts repeated;
        std::vector<FlagSyncRow> rows;
        rows.reserve(static_cast<std::size_t>(db.execAndGet("SELECT count(*) FROM songs").getInt64()));
        while (statement.executeStep()) {
            const auto songID = RowCoding::optionalText(statement, 0);
            const auto fallback = RowCoding::optionalDate(statement, 7, "date_added");
            if (!songID || !fallback)
                continue;
            // The texts are folded as SongFuzzyIdentity folds them, without a QString of each column first.
            SongFuzzyIdentity identity(std::nullopt, std::nullopt, std::nullopt,
                                       RowCoding::optionalReal(statement, 6).value_or(0),
                                       RowCoding::optionalInteger(statement, 5).value_or(0));
            identity.normalizedTitle = normalizedColumn(statement, 1);
            // An empty album artist is no album artist: the song is known by its artist, and keeps its row.
            identity.normalizedArtist = statement.isColumnNull(3) || statement.getColumn(3).getBytes() == 0
                                            ? repeated(statement, 2)
                                            : repeated(statement, 3);
            if (!identity.isMatchable())
                continue;
            identity.normalizedAlbum = repeated(statement, 4);
            const auto found = flagged.constFind(*songID);
            const SongFlags& flags = found == flagged.constEnd() ? unflagged : *found;
            rows.push_back({*songID, std::move(identity), flagState(flags[0], *fallback), flagState(flags[1], *fallback),
                            flagState(flags[2], *fallback)});
        }
        return rows;
    });
}

} // namespace Tolva
