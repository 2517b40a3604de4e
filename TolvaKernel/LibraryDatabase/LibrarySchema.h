#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace Tolva {

class DatabaseMigrator;

// The library database's schema: named migrations, applied in this order at every open. No
// other code creates, alters or drops a table, index or trigger.
namespace LibrarySchema {

inline constexpr std::array<const char*, 23> migrationIdentifiers = {
    "v1_initial_schema",
    "v2_sibling_store_tables",
    "v3_searchable_string",
    "v4_smartplaylist_orderby_indexes",
    "v5_playlist_plays_shuffled",
    "v6_playlist_view_mode",
    "v7_sortable_title",
    "v8_playlist_uuids",
    "v9_sync_scaffolding",
    "v10_list_indexes",
    "v11_title_order_key",
    "v12_derived_columns_in_one_write",
    "v13_drop_date_imported_index",
    "v14_drop_unread_song_indexes",
    "v15_folder_source_files",
    "v16_stored_group_rows",
    "v17_song_change_stamp",
    "v18_copied_file_stamps",
    "v19_stored_group_search_indexes",
    "v20_replaygain_scale_gains",
    "v21_song_tallies",
    "v22_group_notes_of_any_bytes",
    "v23_stored_group_change_names",
};

// The columns of a song computed from its texts (searchable and sortable title, title order key):
// "searchable_string, sortable_title, title_order_key".
std::string derivedColumnNames();
// Their values, in the order of derivedColumnNames, from the texts of `row`: "NEW." in a trigger, "" in a
// statement over the table. A new row gets them from DerivedSongColumns instead.
std::string derivedColumnValues(const std::string& row);
// The title order key's value from the texts of `row`.
std::string titleOrderKeyValue(const std::string& row);
// "searchable_string = ..., sortable_title = ..., title_order_key = ..." from the texts of `row`.
std::string derivedColumnAssignments(const std::string& row);
// True where any stored derived column differs from its value from the texts of `row`; with `textsOnly`,
// only the searchable and sortable titles are compared.
std::string derivedColumnsDiffer(const std::string& row, bool textsOnly = false);
// The searchable and sortable titles' assignments alone: the title order key follows a new sortable
// title by its trigger.
std::string derivedTextColumnAssignments(const std::string& row);

void registerMigrations(DatabaseMigrator& migrator);

// Tables whose rows refer to songs(id); re-keying a song must move the rows of each of them.
inline constexpr std::array<const char*, 10> songReferencingTables = {
    "user_metadata", "lyrics", "play_events", "listening_stats", "playlist_songs",
    "field_versions", "sync_provenance", "sync_counter_baselines", "folder_source_files",
    "copied_files",
};

} // namespace LibrarySchema
} // namespace Tolva
