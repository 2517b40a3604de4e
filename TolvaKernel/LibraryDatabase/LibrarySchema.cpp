#include "TolvaKernel/LibraryDatabase/LibrarySchema.h"

#include "TolvaKernel/Database/DatabaseMigrator.h"
#include "TolvaKernel/LibraryDatabase/DeferredIndexes.h"
#include "TolvaKernel/LibraryDatabase/GainRescaleFill.h"
#include "TolvaKernel/LibraryDatabase/GroupingSQL.h"
#include "TolvaKernel/LibraryDatabase/ListIndexSQL.h"
#include "TolvaKernel/LibraryDatabase/SongTallySchema.h"
#include "TolvaKernel/LibraryDatabase/StoredGroupRows.h"
#include "TolvaKernel/LibraryDatabase/TitleOrderKeyFill.h"
#include "TolvaKernel/LibraryDatabase/UnicodeSQLFunctions.h"

#include <SQLiteCpp/Statement.h>

#include <QUuid>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tolva::LibrarySchema {

namespace {

// "CREATE INDEX name ON table" followed by `body` (the columns, and any WHERE).
DeferredIndexes::Definition indexOn(const char* name, const char* table, const std::string& body)
{
    return {name, table, std::string("CREATE INDEX ") + name + " ON " + table + body};
}

// Indexes of tables that may hold rows already: see DeferredIndexes.
void createIndexes(SQLite::Database& db, std::initializer_list<DeferredIndexes::Definition> indexes)
{
    for (const DeferredIndexes::Definition& index : indexes)
        DeferredIndexes::create(db, index);
}

void initialSchema(SQLite::Database& db)
{
    db.exec(R"sql(
CREATE TABLE songs (
    id TEXT PRIMARY KEY,
    asset_url TEXT NOT NULL UNIQUE,
    filename TEXT,
    title TEXT,
    artist_name TEXT,
    album_artist_name TEXT,
    album_title TEXT,
    composer TEXT,
    genre TEXT,
    album_track_number INTEGER NOT NULL DEFAULT 0,
    album_track_count INTEGER NOT NULL DEFAULT 0,
    disc_number INTEGER NOT NULL DEFAULT 1,
    disc_count INTEGER NOT NULL DEFAULT 1,
    playback_duration REAL NOT NULL DEFAULT 0,
    date_added TEXT NOT NULL,
    date_imported TEXT NOT NULL,
    date_released TEXT,
    year_released INTEGER,
    is_part_of_compilation INTEGER NOT NULL DEFAULT 0,
    is_system_library_item INTEGER NOT NULL DEFAULT 0,
    format TEXT,
    file_size INTEGER,
    bitrate INTEGER,
    sample_rate REAL,
    normalization_gain_db REAL
);
CREATE INDEX idx_songs_album ON songs(album_title COLLATE NOCASE, album_artist_name COLLATE NOCASE);
CREATE INDEX idx_songs_artist ON songs(album_artist_name COLLATE NOCASE);
CREATE INDEX idx_songs_genre ON songs(genre COLLATE NOCASE);
CREATE INDEX idx_songs_composer ON songs(composer COLLATE NOCASE);
CREATE INDEX idx_songs_title ON songs(title COLLATE NOCASE);
CREATE TABLE schema_meta (
    key TEXT PRIMARY KEY,
    value TEXT
);
)sql");
}

void siblingStoreTables(SQLite::Database& db)
{
    db.exec(R"sql(
CREATE TABLE user_metadata (
    song_id TEXT PRIMARY KEY REFERENCES songs(id) ON DELETE CASCADE,
    is_favorite INTEGER NOT NULL DEFAULT 0,
    is_hidden INTEGER NOT NULL DEFAULT 0,
    skip_when_shuffling INTEGER NOT NULL DEFAULT 0,
    play_count INTEGER NOT NULL DEFAULT 0,
    skip_count INTEGER NOT NULL DEFAULT 0,
    date_last_played TEXT,
    last_modified TEXT NOT NULL
);
CREATE INDEX idx_meta_favorite ON user_metadata(is_favorite) WHERE is_favorite = 1;
CREATE INDEX idx_meta_hidden ON user_metadata(is_hidden);
CREATE TABLE lyrics (
    song_id TEXT PRIMARY KEY REFERENCES songs(id) ON DELETE CASCADE,
    plain TEXT,
    timed_json TEXT,
    last_modified TEXT NOT NULL
);
CREATE TABLE play_events (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    song_id TEXT NOT NULL REFERENCES songs(id) ON DELETE CASCADE,
    timestamp TEXT NOT NULL,
    listen_duration REAL NOT NULL,
    completed INTEGER NOT NULL
);
CREATE INDEX idx_events_song_time ON play_events(song_id, timestamp);
CREATE INDEX idx_events_timestamp ON play_events(timestamp);
CREATE TABLE listening_stats (
    song_id TEXT PRIMARY KEY REFERENCES songs(id) ON DELETE CASCADE,
    total_listen_time REAL NOT NULL DEFAULT 0,
    last_updated TEXT NOT NULL
);
CREATE TABLE listening_stats_daily (
    date TEXT PRIMARY KEY,
    total_listen_time REAL NOT NULL DEFAULT 0
);
CREATE TABLE playlists (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    type TEXT NOT NULL CHECK (type IN ('user','system')),
    sort_field INTEGER NOT NULL DEFAULT 0,
    sort_direction INTEGER NOT NULL DEFAULT 0,
    last_modified TEXT NOT NULL,
    order_index INTEGER NOT NULL
);
CREATE TABLE playlist_songs (
    playlist_id TEXT NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,
    song_id TEXT NOT NULL REFERENCES songs(id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    PRIMARY KEY (playlist_id, song_id)
);
CREATE INDEX idx_playlist_songs_pos ON playlist_songs(playlist_id, position);
)sql");
}

// Adds a column derived from the title by an SQL function: every existing row is backfilled in one
// statement, and an insert and an update-of-title trigger keep it from then on.
void addTitleDerivedColumn(SQLite::Database& db, const std::string& column, const std::string& function,
                           const std::string& triggerStem)
{
    const std::string value = function + "(COALESCE(NEW.title, ''))";
    db.exec("ALTER TABLE songs ADD COLUMN " + column + " TEXT NOT NULL DEFAULT '';");
    db.exec("UPDATE songs SET " + column + " = " + function + "(COALESCE(title, ''));");
    for (const auto& [suffix, event] : {std::pair{"_insert", "INSERT"}, std::pair{"_update", "UPDATE OF title"}}) {
        db.exec("CREATE TRIGGER " + triggerStem + suffix + " AFTER " + event + " ON songs BEGIN\n    UPDATE songs SET " +
                column + " = " + value + " WHERE id = NEW.id;\nEND;");
    }
}

void searchableString(SQLite::Database& db)
{
    addTitleDerivedColumn(db, "searchable_string", "unicode_searchable", "trg_songs_searchable");
    createIndexes(db, {indexOn("idx_songs_searchable", "songs", "(searchable_string COLLATE NOCASE)")});
}

void orderByIndexes(SQLite::Database& db)
{
    createIndexes(db, {indexOn("idx_songs_date_added", "songs", "(date_added DESC, id)"),
                       indexOn("idx_songs_date_imported", "songs", "(date_imported DESC, id)"),
                       indexOn("idx_meta_play_count", "user_metadata", "(play_count DESC, date_last_played DESC)"),
                       indexOn("idx_meta_last_played", "user_metadata", "(date_last_played DESC)")});
}

void playlistPlaysShuffled(SQLite::Database& db)
{
    db.exec("ALTER TABLE playlists ADD COLUMN plays_shuffled INTEGER NOT NULL DEFAULT 0;");
}

void playlistViewMode(SQLite::Database& db)
{
    db.exec("ALTER TABLE playlists ADD COLUMN view_mode INTEGER NOT NULL DEFAULT 0;");
}

void sortableTitle(SQLite::Database& db)
{
    addTitleDerivedColumn(db, "sortable_title", "unicode_sortable_transform", "trg_songs_sortable");
}

// The parent rows change before their entries; the migrator checks foreign keys only at the end.
void playlistUUIDs(SQLite::Database& db)
{
    std::vector<std::string> oldIds;
    {
        SQLite::Statement userPlaylists(db, "SELECT id FROM playlists WHERE type = 'user'");
        while (userPlaylists.executeStep())
            oldIds.push_back(userPlaylists.getColumn(0).getString());
    }
    SQLite::Statement renamePlaylist(db, "UPDATE playlists SET id = ? WHERE id = ?");
    SQLite::Statement renameEntries(db, "UPDATE playlist_songs SET playlist_id = ? WHERE playlist_id = ?");
    for (const std::string& oldId : oldIds) {
        const std::string newId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
        for (SQLite::Statement* statement : {&renamePlaylist, &renameEntries}) {
            statement->reset();
            statement->bind(1, newId);
            statement->bind(2, oldId);
            statement->exec();
        }
    }
}

void syncScaffolding(SQLite::Database& db)
{
    db.exec(R"sql(
CREATE TABLE field_versions (
    song_id TEXT NOT NULL REFERENCES songs(id) ON DELETE CASCADE,
    field TEXT NOT NULL,
    modified_at TEXT NOT NULL,
    device_id TEXT NOT NULL,
    PRIMARY KEY (song_id, field)
);
CREATE TABLE sync_relationships (
    id TEXT PRIMARY KEY,
    kind TEXT NOT NULL CHECK (kind IN ('subscribe','sync')),
    source_kind TEXT NOT NULL CHECK (source_kind IN ('peer','folder','watch')),
    source_key TEXT NOT NULL,
    display_name TEXT NOT NULL,
    state TEXT NOT NULL,
    mirror_deletions INTEGER NOT NULL DEFAULT 0,
    prefer_higher_quality INTEGER NOT NULL DEFAULT 0,
    optimize_storage INTEGER NOT NULL DEFAULT 0,
    scope_playlist_ids TEXT,
    scoped_deletion_default TEXT,
    sync_baseline BLOB,
    created_at TEXT NOT NULL,
    last_session_at TEXT,
    last_session_summary TEXT
);
CREATE UNIQUE INDEX idx_rel_source ON sync_relationships(kind, source_kind, source_key);
CREATE TABLE sync_provenance (
    source_key TEXT NOT NULL,
    song_id TEXT NOT NULL REFERENCES songs(id) ON DELETE CASCADE,
    delivered_at TEXT NOT NULL,
    orphaned_at TEXT,
    PRIMARY KEY (source_key, song_id)
);
CREATE INDEX idx_provenance_song ON sync_provenance(song_id);
CREATE TABLE sync_exclusions (
    source_key TEXT NOT NULL,
    fuzzy_key TEXT NOT NULL,
    title TEXT,
    artist TEXT,
    excluded_at TEXT NOT NULL,
    PRIMARY KEY (source_key, fuzzy_key)
);
CREATE TABLE sync_deletions (
    source_key TEXT NOT NULL,
    fuzzy_key TEXT NOT NULL,
    deleted_at TEXT NOT NULL,
    acked INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (source_key, fuzzy_key)
);
CREATE TABLE sync_counter_baselines (
    source_key TEXT NOT NULL,
    song_id TEXT NOT NULL REFERENCES songs(id) ON DELETE CASCADE,
    play_count_sent INTEGER NOT NULL DEFAULT 0,
    skip_count_sent INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (source_key, song_id)
);
)sql");
}

// Each ready-made list reads one index in its own order, covering where the list is long.
void listIndexes(SQLite::Database& db)
{
    createIndexes(db, {indexOn("idx_songs_lossless", "songs", "(" TOLVA_LOSSLESS_FLAG ", title COLLATE NOCASE, id)"),
                       indexOn("idx_songs_duplicate_key", "songs", "(" TOLVA_DUPLICATE_KEY ", id)"),
                       indexOn("idx_songs_source_added", "songs", "(is_system_library_item, date_added DESC, id)"),
                       indexOn("idx_songs_compilation", "songs",
                               "(album_artist_name COLLATE NOCASE, album_title COLLATE NOCASE, disc_number, "
                               "album_track_number) WHERE is_part_of_compilation = 1"),
                       indexOn("idx_songs_missing_identity", "songs", "(title COLLATE NOCASE) WHERE " TOLVA_MISSING_IDENTITY),
                       indexOn("idx_meta_skips", "user_metadata",
                               "(skip_count DESC, date_last_played DESC) WHERE skip_count > 0")});
}

// Gains were kept as the way to the player's −14 LUFS; they are kept on ReplayGain 2.0's scale (to −18
// LUFS), as files hold them, GainRescaleFill::scaleStep (4 dB) lower.
// The schema_meta key an earlier build's title order key migration left when it rescaled the gains
// already, in the pass that wrote every song.
constexpr const char* gainsRescaledNote = "gains_rescaled";

// The title listing walks one index in its order: each song's collation sort key is stored with it,
// so the listing neither collates nor sorts. One trigger keeps the key with the texts it comes from
// when one of them changes: an insert or a new title always rewrites the sortable title
// (trg_songs_sortable_*), which fires it. An open under another language or collation rebuilds every
// key itself (see LibraryDatabase), as the texts may stay the same. The songs already there get theirs
// after the library is ready (see TitleOrderKeyFill).
void titleOrderKey(SQLite::Database& db)
{
    db.exec("ALTER TABLE songs ADD COLUMN title_order_key BLOB NOT NULL DEFAULT x'';");
    TitleOrderKeyFill::noteEverySong(db);
    db.exec("CREATE TRIGGER trg_songs_title_order_update AFTER UPDATE OF sortable_title, artist_name, "
            "album_artist_name, album_title ON songs WHEN NEW.sortable_title IS NOT OLD.sortable_title "
            "OR NEW.artist_name IS NOT OLD.artist_name OR NEW.album_artist_name IS NOT OLD.album_artist_name "
            "OR NEW.album_title IS NOT OLD.album_title BEGIN\n"
            "    UPDATE songs SET title_order_key = unicode_title_order_key(NEW.sortable_title, "
            "COALESCE(NEW.album_artist_name, NEW.artist_name, ''), COALESCE(NEW.album_title, '')) "
            "WHERE rowid = NEW.rowid;\nEND;");
    createIndexes(db, {indexOn("idx_songs_title_order", "songs",
                               "(title_order_key, id, title, album_artist_name, artist_name, album_title)")});
}

// Each new song is written once: the library's insert computes the derived columns itself, and the
// trigger that fills them for any other insert runs only when it did not. Before, two insert triggers
// and the order-key trigger rewrote every new row three times. A title rewrites them only when it
// changed (a song saved again with its title unchanged is not rewritten), and the order key follows its
// other texts unless the same write set it.
void derivedColumnsInOneWrite(SQLite::Database& db)
{
    db.exec("DROP TRIGGER trg_songs_searchable_insert; DROP TRIGGER trg_songs_sortable_insert;"
            "DROP TRIGGER trg_songs_searchable_update; DROP TRIGGER trg_songs_sortable_update;"
            "DROP TRIGGER trg_songs_title_order_update;");
    const std::string assignments = derivedColumnAssignments("NEW.");
    db.exec("CREATE TRIGGER trg_songs_derived_insert AFTER INSERT ON songs WHEN NEW.title_order_key = x'' BEGIN\n"
            "    UPDATE songs SET " + assignments + " WHERE rowid = NEW.rowid;\nEND;");
    db.exec("CREATE TRIGGER trg_songs_derived_title_update AFTER UPDATE OF title ON songs "
            "WHEN NEW.title IS NOT OLD.title BEGIN\n"
            "    UPDATE songs SET " + assignments + " WHERE rowid = NEW.rowid;\nEND;");
    db.exec("CREATE TRIGGER trg_songs_title_order_update AFTER UPDATE OF sortable_title, artist_name, "
            "album_artist_name, album_title ON songs WHEN NEW.title_order_key IS OLD.title_order_key AND "
            "(NEW.sortable_title IS NOT OLD.sortable_title OR NEW.artist_name IS NOT OLD.artist_name "
            "OR NEW.album_artist_name IS NOT OLD.album_artist_name OR NEW.album_title IS NOT OLD.album_title) BEGIN\n"
            "    UPDATE songs SET title_order_key = unicode_title_order_key(NEW.sortable_title, "
            "COALESCE(NEW.album_artist_name, NEW.artist_name, ''), COALESCE(NEW.album_title, '')) "
            "WHERE rowid = NEW.rowid;\nEND;");
}

// No statement orders or filters by the date imported, so its index was only written, at every new song.
void dropDateImportedIndex(SQLite::Database& db)
{
    DeferredIndexes::drop(db, "idx_songs_date_imported");
}

// No statement filters, orders or groups by genre or composer, so their indexes were only written, at
// every new song; a title is found under NOCASE in the lossless list's index, which holds the title
// after the flag (see SongLookupQueries), so the title's own index goes too.
void dropUnreadSongIndexes(SQLite::Database& db)
{
    for (const char* index : {"idx_songs_genre", "idx_songs_composer", "idx_songs_title"})
        DeferredIndexes::drop(db, index);
}

// Where each file a folder source's pull brought in came from, so a later pull knows the file by its
// place under the source and its size; a row goes with its song.
void folderSourceFiles(SQLite::Database& db)
{
    db.exec(R"sql(
CREATE TABLE IF NOT EXISTS folder_source_files (
    source_key TEXT NOT NULL,
    relative_path TEXT NOT NULL,
    file_size INTEGER NOT NULL,
    song_id TEXT NOT NULL REFERENCES songs(id) ON DELETE CASCADE,
    pulled_at TEXT NOT NULL,
    PRIMARY KEY (source_key, relative_path)
);
CREATE INDEX IF NOT EXISTS idx_folder_source_files_song ON folder_source_files(song_id);
)sql");
}

// The album and artist listings kept as rows, each title and name with its fold, and the groups each
// song write touches noted by triggers in the same transaction (see StoredGroupRows); `loweredTitle`
// gives the noted album of the song's title.
std::string noteGroupsOf(const std::string& row, std::string (*loweredTitle)(const std::string& title))
{
    const std::string resolved = GroupingSQL::resolvedArtist(row.c_str());
    return "    INSERT INTO stored_group_changes (kind, name) SELECT 0, " + loweredTitle(row + "album_title") + " WHERE " +
           row + "album_title IS NOT NULL AND " + row + "album_title != '';\n"
           "    INSERT INTO stored_group_changes (kind, name) SELECT 1, " + resolved + " WHERE (" + resolved +
           ") IS NOT NULL AND (" + resolved + ") != '';\n";
}

// The first notes took the title's lower case as SQL gives it, none for bytes that are not UTF-8,
// which the note cannot hold: such a write was refused.
std::string loweredBlobOrText(const std::string& title)
{
    return "unicode_lower(" + title + ")";
}

// A title as the groupings read it: its bytes as text, lower-cased, whatever they are stored as.
std::string loweredAsText(const std::string& title)
{
    return "unicode_lower(CAST(" + title + " AS TEXT))";
}

void groupNoteTriggers(SQLite::Database& db, std::string (*loweredTitle)(const std::string& title))
{
    // What a grouping reads of a song: its album, artist, place on its album, year, identifier and file.
    std::string changed;
    for (const char* column : {"id", "asset_url", "filename", "album_title", "album_artist_name", "artist_name",
                               "is_part_of_compilation", "is_system_library_item", "year_released", "disc_number",
                               "album_track_number"})
        changed += std::string(changed.empty() ? "" : " OR ") + "NEW." + column + " IS NOT OLD." + column;
    db.exec("CREATE TRIGGER trg_songs_groups_insert AFTER INSERT ON songs BEGIN\n" + noteGroupsOf("NEW.", loweredTitle) +
            "END;");
    db.exec("CREATE TRIGGER trg_songs_groups_delete AFTER DELETE ON songs BEGIN\n" + noteGroupsOf("OLD.", loweredTitle) +
            "END;");
    db.exec("CREATE TRIGGER trg_songs_groups_update AFTER UPDATE ON songs WHEN " + changed + " BEGIN\n" +
            noteGroupsOf("OLD.", loweredTitle) + noteGroupsOf("NEW.", loweredTitle) + "END;");
}

void storedGroupRows(SQLite::Database& db)
{
    db.exec(R"sql(
CREATE TABLE stored_albums (
    lowered_title TEXT NOT NULL,
    title TEXT NOT NULL,
    album_key TEXT NOT NULL,
    folded TEXT NOT NULL,
    is_compilation INTEGER NOT NULL,
    album_artist_name TEXT,
    track_count INTEGER NOT NULL,
    release_year INTEGER,
    representative_song_id TEXT,
    representative_asset_url TEXT,
    representative_filename TEXT,
    representative_is_system_library_item INTEGER
);
CREATE INDEX idx_stored_albums_lowered_title ON stored_albums(lowered_title);
CREATE TABLE stored_artists (
    name TEXT NOT NULL PRIMARY KEY,
    folded TEXT NOT NULL,
    track_count INTEGER NOT NULL,
    album_count INTEGER NOT NULL,
    representative_song_id TEXT,
    representative_asset_url TEXT,
    representative_filename TEXT,
    representative_is_system_library_item INTEGER
);
CREATE TABLE stored_group_changes (
    seq INTEGER PRIMARY KEY,
    kind INTEGER NOT NULL,
    name TEXT NOT NULL
);
CREATE INDEX idx_stored_group_changes_kind ON stored_group_changes(kind);
CREATE TABLE stored_group_language (various_artists TEXT NOT NULL);
)sql");
    groupNoteTriggers(db, loweredBlobOrText);
    // A library with songs gets its rows after it is ready, in slices (the search's first preparation):
    // grouping a large one here would hold up the open and write every row in this one transaction.
    // Until then no row is answered, as no various-artists text is noted.
    if (db.execAndGet("SELECT NOT EXISTS (SELECT 1 FROM songs)").getInt() != 0)
        StoredGroupRows::Refresh::read(db).store(db);
}

// A copy of the search's title index kept beside the library is used only while no song has been
// written since it was made: every write of a song row draws a new stamp (see SongChangeStamp).
void songChangeStamp(SQLite::Database& db)
{
    db.exec("CREATE TABLE song_change_stamp (stamp INTEGER NOT NULL);"
            "INSERT INTO song_change_stamp (stamp) VALUES (random());");
    for (const char* change : {"INSERT", "DELETE", "UPDATE"})
        db.exec(std::string("CREATE TRIGGER trg_songs_stamp_") + change + " AFTER " + change +
                " ON songs BEGIN UPDATE song_change_stamp SET stamp = random(); END;");
}

// The size and modification time of the file each copy in the library folder was made from, by the
// file's path, so a later import knows the file again by its listing alone; a row goes with its song.
void copiedFileStamps(SQLite::Database& db)
{
    db.exec(R"sql(
CREATE TABLE copied_files (
    source_path TEXT PRIMARY KEY NOT NULL,
    file_size INTEGER NOT NULL,
    modified_ns INTEGER NOT NULL,
    song_id TEXT NOT NULL REFERENCES songs(id) ON DELETE CASCADE
);
CREATE INDEX idx_copied_files_song ON copied_files(song_id);
)sql");
}

// A search of the stored albums and artists walks these in listing order, reading each fold from the
// index and the table only for the rows that match, instead of reading and sorting every row.
void storedGroupSearchIndexes(SQLite::Database& db)
{
    createIndexes(db, {indexOn("idx_stored_albums_search", "stored_albums", "(title COLLATE NOCASE, album_key, folded)"),
                       indexOn("idx_stored_artists_search", "stored_artists", "(name COLLATE NOCASE, name, folded)")});
}

// The gains move to ReplayGain's scale (above), unless an earlier build's v11_title_order_key did so in
// the same pass that wrote every row. The songs already there have theirs moved after the library is
// ready (see GainRescaleFill); reads answer the moved gains from now on, so the change stamp is drawn
// now when a gain moved, and not again by the fill.
void replayGainScaleGains(SQLite::Database& db)
{
    SQLite::Statement forgetNote(db, "DELETE FROM schema_meta WHERE key = ?");
    forgetNote.bind(1, gainsRescaledNote);
    if (forgetNote.exec() > 0)
        return;
    if (GainRescaleFill::noteEverySong(db))
        db.exec("UPDATE song_change_stamp SET stamp = random()");
}

void groupNotesOfAnyBytes(SQLite::Database& db)
{
    db.exec("DROP TRIGGER trg_songs_groups_insert; DROP TRIGGER trg_songs_groups_delete; DROP TRIGGER trg_songs_groups_update;");
    groupNoteTriggers(db, loweredAsText);
}

// A lookup of one album asks whether a change of its title waits for the stored rows' refresh, and the
// notes of a session's imports are thousands: they are found by kind and name instead of read by kind.
// The index by kind alone is the new one's prefix.
void storedGroupChangeNames(SQLite::Database& db)
{
    createIndexes(db, {indexOn("idx_stored_group_changes_name", "stored_group_changes", "(kind, name)")});
    DeferredIndexes::drop(db, "idx_stored_group_changes_kind");
}

// Each derived column with its value from the texts of `row`.
std::array<std::pair<const char*, std::string>, 3> derivedColumnExpressions(const std::string& row)
{
    const std::string title = "COALESCE(" + row + "title, '')";
    return {{{"searchable_string", "unicode_searchable(" + title + ")"},
             {"sortable_title", "unicode_sortable_transform(" + title + ")"},
             {"title_order_key", "unicode_title_order_key(unicode_sortable_transform(" + title + "), COALESCE(" + row +
                                     "album_artist_name, " + row + "artist_name, ''), COALESCE(" + row + "album_title, ''))"}}};
}
} // namespace

std::string derivedColumnNames()
{
    std::string names;
    for (const auto& [column, value] : derivedColumnExpressions(""))
        names += (names.empty() ? "" : ", ") + std::string(column);
    return names;
}

std::string derivedColumnValues(const std::string& row)
{
    std::string values;
    for (const auto& [column, value] : derivedColumnExpressions(row))
        values += (values.empty() ? "" : ", ") + value;
    return values;
}

std::string titleOrderKeyValue(const std::string& row)
{
    return derivedColumnExpressions(row)[2].second;
}

std::string derivedColumnAssignments(const std::string& row)
{
    std::string assignments;
    for (const auto& [column, value] : derivedColumnExpressions(row))
        assignments += (assignments.empty() ? "" : ", ") + std::string(column) + " = " + value;
    return assignments;
}

std::string derivedColumnsDiffer(const std::string& row, bool textsOnly)
{
    std::string differ;
    for (const auto& [column, value] : derivedColumnExpressions(row)) {
        if (!textsOnly || std::string_view(column) != "title_order_key")
            differ += (differ.empty() ? "" : " OR ") + std::string(column) + " IS NOT " + value;
    }
    return differ;
}

std::string derivedTextColumnAssignments(const std::string& row)
{
    std::string assignments;
    for (const auto& [column, value] : derivedColumnExpressions(row)) {
        if (std::string_view(column) != "title_order_key")
            assignments += (assignments.empty() ? "" : ", ") + std::string(column) + " = " + value;
    }
    return assignments;
}

void registerMigrations(DatabaseMigrator& migrator)
{
    const std::array<DatabaseMigrator::Body, migrationIdentifiers.size()> bodies = {
        initialSchema, siblingStoreTables, searchableString, orderByIndexes, playlistPlaysShuffled,
        playlistViewMode, sortableTitle, playlistUUIDs, syncScaffolding, listIndexes, titleOrderKey,
        derivedColumnsInOneWrite, dropDateImportedIndex, dropUnreadSongIndexes, folderSourceFiles, storedGroupRows,
        songChangeStamp, copiedFileStamps, storedGroupSearchIndexes, replayGainScaleGains, songTallies,
        groupNotesOfAnyBytes, storedGroupChangeNames,
    };
    for (std::size_t index = 0; index < bodies.size(); ++index)
        migrator.registerMigration(migrationIdentifiers[index], bodies[index]);
}

} // namespace Tolva::LibrarySchema
