#pragma once

#include "TolvaKernel/LibraryDatabase/SearchGroupQueries.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Tolva {

class Library;

// Every song of the library as the search needs it and no more: its identifier and title, filed under
// its album (title and album artist) and its artist (album artist, else track artist), each list in
// the order the results show it. One light query of eight columns per library version, no song object;
// songs are known by their position in library row order. Immutable once made; any thread.
class SearchSongGroups {
public:
    using Row = SearchGroupRow;
    using Positions = std::vector<std::int32_t>;

    // Rows in library row order (ascending `order`); `version` is the library version they were read at.
    SearchSongGroups(std::uint64_t version, std::vector<Row> rows);

    // Every stored song at the library's current version; throws when the database cannot be read.
    static std::shared_ptr<const SearchSongGroups> read(Library& library);
    // The stored rows of these songs (those gone are left out); throws as `read`.
    static std::vector<Row> readRows(Library& library, const QSet<QString>& identifiers);

    // The key of an album of this title by this album artist, as songs are filed under it.
    static QString albumKey(const std::optional<QString>& title, const std::optional<QString>& albumArtist);

    std::uint64_t version() const { return version_; }
    std::size_t size() const { return rows_.size(); }
    const Row& rowAt(std::int32_t position) const { return rows_[std::size_t(position)]; }
    const std::vector<Row>& rows() const { return rows_; }
    std::optional<std::int32_t> positionOf(const QString& identifier) const;
    // In disc and track order.
    const Positions& ofAlbum(const QString& key) const;
    // By album title (case ignored), then disc and track.
    const Positions& ofArtist(const QString& name) const;
    // The songs at a later version, after a change to the named songs: `read` holds the stored rows of
    // those still there (added or rewritten); a named song not among them is gone. Equal to the groups
    // read afresh at that version.
    std::shared_ptr<const SearchSongGroups> patched(std::uint64_t version, const QSet<QString>& named, std::vector<Row> read) const;

    bool operator==(const SearchSongGroups& other) const = default;

private:
    SearchSongGroups() = default;
    void file();
    // After the rows changed: every other group's positions moved by `moves`, the named groups filed anew.
    void refile(const std::vector<std::int32_t>& moves, const std::vector<bool>& isNew, const QSet<QString>& albums,
                const QSet<QString>& artists);

    std::uint64_t version_ = 0;
    std::vector<Row> rows_;
    QHash<QString, std::int32_t> positions_;
    QHash<QString, Positions> byAlbum_;
    QHash<QString, Positions> byArtist_;
};

// The groups of the library's current version, read once and shared by the searches while it lasts; after
// a change that named its songs, only those rows are read, and when none moved the groups carry over.
// Any thread but the GUI's.
class SearchSongGroupsCache {
public:
    std::shared_ptr<const SearchSongGroups> groups(Library& library);
    // Whether the groups were read once; any thread, without waiting for a read under way.
    bool hasRead() const { return hasRead_.load(); }

private:
    std::mutex mutex_;
    std::shared_ptr<const SearchSongGroups> held_;
    std::atomic<bool> hasRead_{false};
};

} // namespace Tolva
