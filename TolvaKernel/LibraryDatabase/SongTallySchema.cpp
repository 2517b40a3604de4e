#include "TolvaKernel/LibraryDatabase/SongTallySchema.h"

#include "TolvaKernel/LibraryDatabase/DirectRows.h"

#include <SQLiteCpp/Statement.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tolva::LibrarySchema {

namespace {

// A tally's value of a song, NULL where the song adds none, as the count's own statement tests it
// (see UtilityQueries): `row` is "NEW.", "OLD." or "" over the table.
struct Tally {
    SongTally kind;
    std::vector<const char*> columns; // what the value reads
    std::string (*value)(const std::string& row);
};

const std::array<Tally, 6> tallies = {{
    {SongTally::genre, {"genre"}, [](const std::string& r) { return "CASE WHEN " + r + "genre != '' THEN " + r + "genre END"; }},
    {SongTally::composer, {"composer"},
     [](const std::string& r) { return "CASE WHEN " + r + "composer != '' THEN " + r + "composer END"; }},
    {SongTally::year, {"year_released"},
     [](const std::string& r) { return "CASE WHEN " + r + "year_released > 0 THEN " + r + "year_released END"; }},
    {SongTally::albumKey, {"album_title", "album_artist_name", "is_part_of_compilation"},
     [](const std::string& r) {
         return "CASE WHEN " + r + "is_part_of_compilation THEN NULL WHEN " + r + "album_title != '' THEN unicode_lower(" + r +
                "album_title) || '|||' || unicode_lower(COALESCE(" + r + "album_artist_name, '')) END";
     }},
    {SongTally::compilationTitle, {"album_title", "is_part_of_compilation"},
     [](const std::string& r) {
         return "CASE WHEN " + r + "is_part_of_compilation AND " + r + "album_title != '' THEN unicode_lower(" + r +
                "album_title) END";
     }},
    {SongTally::listedArtist, {"album_artist_name", "is_part_of_compilation"},
     [](const std::string& r) {
         return "CASE WHEN " + r + "is_part_of_compilation = 0 AND " + r + "album_artist_name != '' THEN " + r +
                "album_artist_name END";
     }},
}};

std::string kindOf(const Tally& tally)
{
    return std::to_string(int(tally.kind));
}

std::string counted(const Tally& tally, const std::string& row)
{
    return "    INSERT INTO song_tallies (kind, value, songs) SELECT " + kindOf(tally) + ", value, 1 FROM (SELECT " +
           tally.value(row) + " AS value) WHERE value IS NOT NULL ON CONFLICT (kind, value) DO UPDATE SET songs = songs + 1;\n";
}

// The row goes with its last song.
std::string uncounted(const Tally& tally, const std::string& row)
{
    const std::string match = " WHERE kind = " + kindOf(tally) + " AND value = (" + tally.value(row) + ")";
    return "    DELETE FROM song_tallies" + match + " AND songs = 1;\n    UPDATE song_tallies SET songs = songs - 1" +
           match + ";\n";
}

std::string sums(const std::string& sign, const std::string& row)
{
    return "songs = songs " + sign + " 1, seconds = seconds " + sign + " " + row + "playback_duration, bytes = bytes " +
           sign + " COALESCE(" + row + "file_size, 0)";
}

// A value as bytes that are equal exactly when SQLite finds the values equal: its type, then the value.
// The tallied values are texts and blobs, or integers and reals that are never equal (INTEGER affinity
// stores a whole real as an integer).
void appendValue(std::string& key, sqlite3_stmt* row, int column)
{
    const int type = sqlite3_column_type(row, column);
    key.push_back(char(type));
    if (type == SQLITE_INTEGER) {
        const sqlite3_int64 value = sqlite3_column_int64(row, column);
        key.append(reinterpret_cast<const char*>(&value), sizeof value);
    } else if (type == SQLITE_FLOAT) {
        const double value = sqlite3_column_double(row, column);
        key.append(reinterpret_cast<const char*>(&value), sizeof value);
    } else if (type != SQLITE_NULL) {
        // The length first, so that values taken together are told apart too.
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(row, column));
        const auto length = std::uint32_t(sqlite3_column_bytes(row, column));
        key.append(reinterpret_cast<const char*>(&length), sizeof length);
        if (length > 0)
            key.append(bytes, length);
    }
}

void bindValue(SQLite::Statement& statement, int index, const std::string& key)
{
    const char* payload = key.data() + 1;
    const auto size = int(key.size() - 1 - sizeof(std::uint32_t));
    switch (key.front()) {
    case SQLITE_INTEGER: {
        sqlite3_int64 value = 0;
        std::memcpy(&value, payload, sizeof value);
        statement.bind(index, static_cast<int64_t>(value));
        break;
    }
    case SQLITE_FLOAT: {
        double value = 0;
        std::memcpy(&value, payload, sizeof value);
        statement.bind(index, value);
        break;
    }
    case SQLITE_TEXT:
        statement.bind(index, std::string(payload + sizeof(std::uint32_t), std::size_t(size)));
        break;
    default:
        statement.bind(index, payload + sizeof(std::uint32_t), size);
    }
}

// Every tally's rows and the sums from the songs there are, in one pass over the table: an upgrade of
// a large library reads its songs once, not once a tally, and works out an album's values (lower-casing
// its title and artist) once per run of songs alike in title, artist and compilation flag, as an
// album's songs mostly lie together.
class TallyFill {
public:
    explicit TallyFill(SQLite::Database& db) : db_(db) {}

    void countSongs()
    {
        DirectRows rows(db_, "SELECT " + valuesOf(0, firstListed) +
                                 ", playback_duration, file_size, album_title, album_artist_name, is_part_of_compilation FROM songs");
        // The same values of the run's columns, by the same SQL.
        DirectRows listed(db_, "SELECT " + valuesOf(firstListed, tallies.size()) +
                                   " FROM (SELECT ?1 AS album_title, ?2 AS album_artist_name, ?3 AS is_part_of_compilation)");
        const int sums = int(firstListed);
        const int run = sums + 2;
        std::string runKey;
        std::string lastRunKey;
        std::array<std::optional<std::string>, tallies.size() - firstListed> runValues;
        while (rows.step()) {
            add(rows, 0, 0, firstListed);
            ++songs_;
            seconds_ += sqlite3_column_double(rows.handle(), sums);
            bytes_ += sqlite3_column_int64(rows.handle(), sums + 1);
            runKey.clear();
            for (int column = run; column < run + 3; ++column)
                appendValue(runKey, rows.handle(), column);
            if (runKey != lastRunKey) {
                lastRunKey = runKey;
                sqlite3_reset(listed.handle());
                for (int column = run; column < run + 3; ++column)
                    sqlite3_bind_value(listed.handle(), column - run + 1, sqlite3_column_value(rows.handle(), column));
                listed.step();
                for (std::size_t index = 0; index < runValues.size(); ++index) {
                    runValues[index].reset();
                    if (!listed.isNull(int(index))) {
                        runValues[index].emplace();
                        appendValue(*runValues[index], listed.handle(), int(index));
                    }
                }
            }
            for (std::size_t index = 0; index < runValues.size(); ++index) {
                if (runValues[index])
                    ++counts_[firstListed + index][*runValues[index]];
            }
        }
    }

    void store() const
    {
        // Values SQLite finds equal add up, should any be told apart here.
        SQLite::Statement insert(db_, "INSERT INTO song_tallies (kind, value, songs) VALUES (?, ?, ?) "
                                      "ON CONFLICT (kind, value) DO UPDATE SET songs = songs + excluded.songs");
        for (std::size_t index = 0; index < tallies.size(); ++index) {
            for (const auto& [key, songs] : counts_[index]) {
                insert.reset();
                insert.bind(1, int(tallies[index].kind));
                bindValue(insert, 2, key);
                insert.bind(3, static_cast<int64_t>(songs));
                insert.exec();
            }
        }
        SQLite::Statement sums(db_, "INSERT INTO song_sums (songs, seconds, bytes) VALUES (?, ?, ?)");
        sums.bind(1, static_cast<int64_t>(songs_));
        sums.bind(2, seconds_);
        sums.bind(3, static_cast<int64_t>(bytes_));
        sums.exec();
    }

private:
    // The tallies from this one on read only a song's album title, album artist and compilation flag.
    static constexpr std::size_t firstListed = 3;

    static std::string valuesOf(std::size_t from, std::size_t to)
    {
        std::string values;
        for (std::size_t index = from; index < to; ++index)
            values += (values.empty() ? "" : ", ") + tallies[index].value("");
        return values;
    }

    // Adds the row's values of tallies [from, to), read from `column` on.
    void add(const DirectRows& rows, int column, std::size_t from, std::size_t to)
    {
        for (std::size_t index = from; index < to; ++index, ++column) {
            if (rows.isNull(column))
                continue;
            key_.clear();
            appendValue(key_, rows.handle(), column);
            ++counts_[index][key_];
        }
    }

    SQLite::Database& db_;
    std::array<std::unordered_map<std::string, std::int64_t>, tallies.size()> counts_;
    std::string key_;
    std::int64_t songs_ = 0;
    double seconds_ = 0;
    std::int64_t bytes_ = 0;
};

} // namespace

void songTallies(SQLite::Database& db)
{
    db.exec("CREATE TABLE song_tallies (kind INTEGER NOT NULL, value NOT NULL, songs INTEGER NOT NULL, "
            "PRIMARY KEY (kind, value)) WITHOUT ROWID;"
            "CREATE TABLE song_sums (songs INTEGER NOT NULL, seconds REAL NOT NULL, bytes INTEGER NOT NULL);");
    std::string insert = "CREATE TRIGGER trg_songs_tallies_insert AFTER INSERT ON songs BEGIN\n    UPDATE song_sums SET " +
                         sums("+", "NEW.") + ";\n";
    std::string remove = "CREATE TRIGGER trg_songs_tallies_delete AFTER DELETE ON songs BEGIN\n    UPDATE song_sums SET " +
                         sums("-", "OLD.") + ";\n";
    for (const Tally& tally : tallies) {
        insert += counted(tally, "NEW.");
        remove += uncounted(tally, "OLD.");
        std::string columns;
        std::string changed;
        for (const char* column : tally.columns) {
            columns += std::string(columns.empty() ? "" : ", ") + column;
            changed += std::string(changed.empty() ? "" : " OR ") + "NEW." + column + " IS NOT OLD." + column;
        }
        db.exec("CREATE TRIGGER trg_songs_tallies_update_" + kindOf(tally) + " AFTER UPDATE OF " + columns +
                " ON songs WHEN " + changed + " BEGIN\n" + uncounted(tally, "OLD.") + counted(tally, "NEW.") + "END;");
    }
    db.exec(insert + "END;");
    db.exec(remove + "END;");
    db.exec("CREATE TRIGGER trg_songs_sums_update AFTER UPDATE OF playback_duration, file_size ON songs WHEN "
            "NEW.playback_duration IS NOT OLD.playback_duration OR NEW.file_size IS NOT OLD.file_size BEGIN\n"
            "    UPDATE song_sums SET seconds = seconds - OLD.playback_duration + NEW.playback_duration, "
            "bytes = bytes - COALESCE(OLD.file_size, 0) + COALESCE(NEW.file_size, 0);\nEND;");
    TallyFill fill(db);
    fill.countSongs();
    fill.store();
}

} // namespace Tolva::LibrarySchema
