#pragma once

#include "TolvaKernel/LibraryDatabase/DatabaseAccess.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace Tolva {

// The schema_meta values and the queries of one-shot backfills.
class MaintenanceQueries {
public:
    explicit MaintenanceQueries(DatabaseAccess& access) : access_(access) {}

    // A song whose audio is a file (not an item of the system music library), as stored.
    struct FileBasedSongEntry {
        QString id;
        std::optional<QString> filename;
        QString assetURL;

        bool operator==(const FileBasedSongEntry& other) const = default;
    };

    // Stores the value under the key, or removes the key for none (no error when it has no row).
    void setMetaValue(const std::optional<QString>& value, const QString& key);
    // None when the key has no row or its value is NULL.
    std::optional<QString> metaValueForKey(const QString& key) const;

    // The file-based songs, narrowed to those without a release year and/or without plain lyrics
    // (timed lyrics alone do not count), in row order.
    std::vector<FileBasedSongEntry> fileBasedSongs(bool missingYear, bool missingLyrics) const;

    // Those songs a page at a time: at most `limit` of them, in row order, after the row `afterRow`
    // (0 for the first page), so that a caller walking a large library holds one page at once.
    struct FileBasedSongPage {
        std::vector<FileBasedSongEntry> entries;
        // The row of the last entry; the next page starts after it. `afterRow` for an empty page.
        std::int64_t lastRow = 0;
    };
    FileBasedSongPage fileBasedSongs(bool missingYear, bool missingLyrics, std::int64_t afterRow,
                                     std::size_t limit) const;

    // Every song's location columns a page at a time, in row order after `afterRow`, so that a caller
    // judging every song's file holds one page of a few columns, never the records.
    struct SongLocation {
        std::int64_t row = 0;
        QString id;
        std::optional<QString> filename;
        QString assetURL;
        bool isSystemLibraryItem = false;
    };
    std::vector<SongLocation> songLocations(std::int64_t afterRow, std::size_t limit) const;
    // Every page of them in turn, each read on its own so that writes go between pages.
    void forEachSongLocation(const std::function<void(const SongLocation&)>& visit, std::size_t pageSize = 2000) const;

    // Batch writes; each is one transaction and an empty list opens none.
    void setYearsReleased(const std::vector<std::pair<QString, qint64>>& years);
    // Sets the plain text of each song's lyrics row (creating it), keeping its timed lyrics. A song
    // missing from `songs` fails the whole call on the foreign key.
    void savePlainLyrics(const std::vector<std::pair<QString, QString>>& lyrics);
    void clearNormalizationGainForSongIDs(const std::vector<QString>& songIDs);

private:
    DatabaseAccess& access_;
};

} // namespace Tolva
