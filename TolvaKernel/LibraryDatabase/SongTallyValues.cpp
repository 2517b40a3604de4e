/*
 * Turns songs into counted values. SQL expressions give a song's value for each tally, and Counts
 * maps the bytes of each value to its number of songs, beside running sums of songs, seconds and
 * bytes. Values come in from song rows through countSongs or from the tally tables through
 * addStored, both encoded by appendValue so that they meet under one key; bindValue reverses the
 * encoding when store writes them out. Both ways in add to what is held, so their order is free
 * but a repeated call counts twice.
 */
#include "TolvaKernel/LibraryDatabase/SongTallyValues.h"

#include "TolvaKernel/LibraryDatabase/DirectRows.h"

#include <SQLiteCpp/Statement.h>

#include <cstring>
#include <optional>

namespace Tolva::SongTallyValues {

// An entry's position must equal the number of its SongTally: countSongs fills counts_ by
// position, while distinct and addStored index it by kind.
const std::array<Tally, 6> tallies = {{
    {SongTally::genre, {"genre"}, [](const std::string& r) { return "CASE WHEN " + r + "genre != '' THEN " + r + "genre END"; }},
    {SongTally::composer, {"composer"},
     [](const std::string& r) { return "CASE WHEN " + r + "composer != '' THEN " + r + "composer END"; }},
    {SongTally::year, {"year_released"},
     [](const std::string& r) { return "CASE WHEN " + r + "year_released > 0 THEN " + r + "year_released END"; }},
    {SongTally::albumKey, {"album_title", "album_artist_name", "is_part_of_compilation"},
     [](const std::string& r) {
         // Title 'Blue' by 'Ann' gives 'blue|||ann', and without an album artist 'blue|||':
         // COALESCE keeps a missing artist from turning the whole joined text NULL. A compilation
         // song gives NULL here and is counted by its title in the next tally.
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

namespace {

// The tallies from this one on read only a song's album title, album artist and compilation flag.
constexpr std::size_t firstListed = 3;

// Joins the expressions of the tallies in [from, to) into a select list. They carry no row prefix,
// so they work over songs and over a subquery naming its columns alike.
std::string valuesOf(std::size_t from, std::size_t to)
{
    std::string values;
    for (std::size_t index = from; index < to; ++index)
        values += (values.empty() ? "" : ", ") + tallies[index].value("");
    return values;
}

// The layout is one type byte, four length bytes, then the bytes themselves: 'abc' takes 1 + 4 + 3
// = 8.
void appendBytes(std::string& key, int type, const char* bytes, std::uint32_t length)
{
    key.push_back(char(type));
    // The length first, so that values taken together are told apart too.
    key.append(reinterpret_cast<const char*>(&length), sizeof length);
    // SQLite hands out an empty blob as a null pointer, which must not reach append.
    if (length > 0)
        key.append(bytes, length);
}

// A value as its type, then the value. The tallied values are texts and blobs, or integers and reals that
// are never equal (INTEGER affinity stores a whole real as an integer).
void appendValue(std::string& key, sqlite3_stmt* row, int column)
{
    const int type = sqlite3_column_type(row, column);
    if (type == SQLITE_INTEGER) {
        key.push_back(char(type));
        const sqlite3_int64 value = sqlite3_column_int64(row, column);
        key.append(reinterpret_cast<const char*>(&value), sizeof value);
    } else if (type == SQLITE_FLOAT) {
        key.push_back(char(type));
        const double value = sqlite3_column_double(row, column);
        key.append(reinterpret_cast<const char*>(&value), sizeof value);
    } else if (type == SQLITE_NULL) {
        key.push_back(char(type));
    } else {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(row, column));
        appendBytes(key, type, bytes, std::uint32_t(sqlite3_column_bytes(row, column)));
    }
}

void bindValue(SQLite::Statement& statement, int index, const std::string& key)
{
    const char* payload = key.data() + 1;
    // Meaningful for texts and blobs, whose header is 1 + 4 bytes: an 8-byte key leaves 3. The
    // number cases do not use it.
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

} // namespace

void Counts::countSongs(SQLite::Database& db, std::int64_t after, std::int64_t through)
{
    DirectRows rows(db, "SELECT " + valuesOf(0, firstListed) +
                            ", playback_duration, file_size, album_title, album_artist_name, is_part_of_compilation "
                            "FROM songs WHERE rowid > ?1 AND rowid <= ?2");
    sqlite3_bind_int64(rows.handle(), 1, after);
    sqlite3_bind_int64(rows.handle(), 2, through);
    // The same values of the run's columns, by the same SQL.
    DirectRows listed(db, "SELECT " + valuesOf(firstListed, tallies.size()) +
                              " FROM (SELECT ?1 AS album_title, ?2 AS album_artist_name, ?3 AS is_part_of_compilation)");
    // Result columns 0 to 2 are the first tallies' values, 3 is the duration, 4 the size, and 5 to
    // 7 the title, artist and flag that mark a run.
    const int sums = int(firstListed);
    const int run = sums + 2;
    std::string key;
    std::string runKey;
    std::string lastRunKey;
    std::array<std::optional<std::string>, tallies.size() - firstListed> runValues;
    while (rows.step()) {
        for (std::size_t index = 0; index < firstListed; ++index) {
            if (rows.isNull(int(index)))
                continue;
            key.clear();
            appendValue(key, rows.handle(), int(index));
            ++counts_[index][key];
        }
        ++songs_;
        // SQLite reads a NULL as 0 here, so a song without duration or size still counts as a
        // song.
        seconds_ += sqlite3_column_double(rows.handle(), sums);
        bytes_ += sqlite3_column_int64(rows.handle(), sums + 1);
        runKey.clear();
        for (int column = run; column < run + 3; ++column)
            appendValue(runKey, rows.handle(), column);
        // The first row always passes, as its key has at least three type bytes and lastRunKey is
        // empty. An album whose songs lie apart costs another evaluation, not a wrong count.
        if (runKey != lastRunKey) {
            lastRunKey = runKey;
            // SQLite refuses new bindings on a statement that was stepped and not reset.
            sqlite3_reset(listed.handle());
            for (int column = run; column < run + 3; ++column)
                sqlite3_bind_value(listed.handle(), column - run + 1, sqlite3_column_value(rows.handle(), column));
            listed.step();
            for (std::size_t index = 0; index < runValues.size(); ++index) {
                // Cleared first, or a value of the run before would be counted for songs that have
                // none.
                runValues[index].reset();
                if (!listed.isNull(int(index))) {
                    runValues[index].emplace();
                    appendValue(*runValues[index], listed.handle(), int(index));
                }
            }
        }
        // Counted per song though worked out per run: twelve songs of one album add 12 to its key.
        for (std::size_t index = 0; index < runValues.size(); ++index) {
            if (runValues[index])
                ++counts_[firstListed + index][*runValues[index]];
        }
    }
}

void Counts::addStored(SQLite::Database& db)
{
    DirectRows stored(db, "SELECT kind, value, songs FROM song_tallies");
    std::string key;
    while (stored.step()) {
        const auto kind = std::size_t(stored.int64(0));
        if (kind >= counts_.size())
            continue;
        key.clear();
        appendValue(key, stored.handle(), 1);
        counts_[kind][key] += stored.int64(2);
    }
    DirectRows sums(db, "SELECT songs, seconds, bytes FROM song_sums");
    while (sums.step()) {
        songs_ += sums.int64(0);
        seconds_ += sqlite3_column_double(sums.handle(), 1);
        bytes_ += sums.int64(2);
    }
}

// Adds to the stored figures rather than replacing them, so counts that took in addStored would
// enter those figures twice: 10 stored songs would become 20.
void Counts::store(SQLite::Database& db) const
{
    // Values SQLite finds equal add up, should any be told apart here.
    SQLite::Statement insert(db, "INSERT INTO song_tallies (kind, value, songs) VALUES (?, ?, ?) "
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
    SQLite::Statement sums(db, "UPDATE song_sums SET songs = songs + ?, seconds = seconds + ?, bytes = bytes + ?");
    sums.bind(1, static_cast<int64_t>(songs_));
    sums.bind(2, seconds_);
    sums.bind(3, static_cast<int64_t>(bytes_));
    sums.exec();
}

// Does in memory what a join of compilation titles with album keys does in SQL. With titles 'hits'
// and 'blue', the text 'va' and the album key 'hits|||va', the result is 1.
std::int64_t Counts::compilationsSharingAKey(const QByteArray& loweredVariousArtists) const
{
    // As "c.value || '|||' || various artists" gives it: the title's bytes as text.
    const auto& albumKeys = counts_[std::size_t(SongTally::albumKey)];
    std::int64_t shared = 0;
    std::string key;
    for (const auto& [title, songs] : counts_[std::size_t(SongTally::compilationTitle)]) {
        if (title.front() != SQLITE_TEXT && title.front() != SQLITE_BLOB)
            continue;
        std::string joined = title.substr(1 + sizeof(std::uint32_t));
        joined.append("|||").append(loweredVariousArtists.constData(), std::size_t(loweredVariousArtists.size()));
        key.clear();
        // Encoded anew because the length has changed: 'hits' with 'va' gives 4 + 3 + 2 = 9 bytes.
        // The type is text, so an album key held as a blob does not match.
        appendBytes(key, SQLITE_TEXT, joined.data(), std::uint32_t(joined.size()));
        shared += albumKeys.contains(key) ? 1 : 0;
    }
    return shared;
}

} // namespace Tolva::SongTallyValues
