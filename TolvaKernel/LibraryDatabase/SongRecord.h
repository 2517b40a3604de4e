#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <array>
#include <optional>

namespace Tolva {

struct DerivedSongColumns;

// One row of `songs`: the unit in which songs are written to and read from the library database, and
// the form song rows travel in. Fields are coded under their column names; an absent optional is NULL
// in a row and a missing key in the coded form. The derived columns (`searchable_string`,
// `sortable_title`, `title_order_key`) are computed from the texts when a record is inserted
// (DerivedSongColumns) and by the database's triggers when it changes: a record never holds them and
// ignores them when reading.
struct SongRecord {
    QString id;
    QString assetURL;
    std::optional<QString> filename;
    std::optional<QString> title;
    std::optional<QString> artistName;
    std::optional<QString> albumArtistName;
    std::optional<QString> albumTitle;
    std::optional<QString> composer;
    std::optional<QString> genre;
    qint64 albumTrackNumber = 0;
    qint64 albumTrackCount = 0;
    qint64 discNumber = 1;
    qint64 discCount = 1;
    double playbackDuration = 0;
    QDateTime dateAdded;
    QDateTime dateImported;
    std::optional<QDateTime> dateReleased;
    std::optional<qint64> yearReleased;
    bool isPartOfCompilation = false;
    bool isSystemLibraryItem = false;
    std::optional<QString> format;
    std::optional<qint64> fileSize;
    std::optional<qint64> bitrate;
    std::optional<double> sampleRate;
    std::optional<double> normalizationGainDb;

    static constexpr const char* tableName = "songs";
    // The 25 columns in table order.
    static const std::array<const char*, 25>& columnNames();

    bool operator==(const SongRecord& other) const;

    // From a song entity, through its overridable accessors; `filename` is the song's identifier.
    static SongRecord fromSong(const Song& song);

    // The positions of the record's columns in a statement's result, looked up once per statement.
    class Columns {
    public:
        explicit Columns(const SQLite::Statement& statement);

    private:
        friend struct SongRecord;
        std::array<int, 25> index_;
    };

    // Decodes the current row by column name; extra columns are ignored. Throws LibraryDatabaseError
    // (decodingFailed) when a required column is missing or NULL. The forms given the statement's
    // database read a gain it has yet to move to its scale as moved (see GainRescaleFill).
    static SongRecord decode(const SQLite::Statement& row, const Columns& columns);
    static SongRecord decode(SQLite::Database& db, const SQLite::Statement& row);
    // Every remaining row of the statement, prepared on `db`.
    static std::vector<SongRecord> decodeAll(SQLite::Database& db, SQLite::Statement& statement);

    // Binds every field to the statement's parameters named ":<column>" that it has; others are skipped.
    void bindNamed(SQLite::Statement& statement) const;
    // Binds the field of each column to the parameter of the same position (the first column to 1), the
    // order in which insertStatement and insertWithDerivedStatement name them first; no name is looked up.
    void bindInColumnOrder(SQLite::Statement& statement) const;
    // "INSERT INTO songs (id, asset_url, ...) VALUES (:id, :asset_url, ...)" and
    // "UPDATE songs SET asset_url = :asset_url, ... WHERE id = :id", for use with bindNamed.
    static const std::string& insertStatement();
    // The insert that also writes the derived columns, so the row is written once (the schema's insert
    // trigger then leaves it alone), bound by bindForInsertWithDerived. For a database of the latest
    // schema only.
    static const std::string& insertWithDerivedStatement();
    // Binds the fields in column order and then `derived`, which must outlive the statement's next step.
    void bindForInsertWithDerived(SQLite::Statement& statement, const DerivedSongColumns& derived) const;
    static const std::string& updateStatement();

    // The coded form (JSON object keyed by column name, dates in the stored date text).
    QJsonObject encoded() const;
    // Throws LibraryDatabaseError (decodingFailed) when a required key is missing or mistyped.
    static SongRecord decoded(const QJsonObject& object);

    // The URL of the audio: a library-relative `filename` inside the current music folder, else the
    // stored `asset_url`. None when `filename` is unsafe: a ".." component, a leading "/", a NUL, or a
    // path that would land outside the music folder.
    static std::optional<QUrl> resolvedAssetURL(const std::optional<QString>& filename, const QString& assetURL);
    std::optional<QUrl> resolvedAssetURL() const { return resolvedAssetURL(filename, assetURL); }
};

} // namespace Tolva
