#pragma once

#include "TolvaKernel/LibraryDatabase/SongTitleQueries.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Tolva {

// Every song's identifier with its title folded as the database folds it for search
// (`searchable_string`, read by SongTitleQueries), taken at one library version: a keystroke scans it in
// memory instead of asking the database. It holds no song (100,000 songs built cost some 650 MB), nor an
// object per song.
//
// Each entry also keeps a fingerprint of the song's album and artist columns, so that a change can tell
// whether the album and artist lists could have moved. Immutable once made; shared between threads.
class SongTitleIndex {
public:
    using Entry = SongTitleRow;

    // Entries in row order.
    SongTitleIndex(std::uint64_t version, std::vector<Entry> entries);

    // Every stored song, in row order.
    static std::vector<Entry> readAll(SQLite::Database& db);
    // The index of every stored song at this version, sealed a chunk at a time as it is read, so that
    // the songs are never all held as whole entries.
    static std::shared_ptr<const SongTitleIndex> read(SQLite::Database& db, std::uint64_t version);
    // The stored songs among these identifiers, in row order.
    static std::vector<Entry> readSongs(SQLite::Database& db, const QSet<QString>& identifiers);

    std::uint64_t version() const { return version_; }
    // The version from which on, up to this one, no song came or went and none changed its album or
    // artist columns, as far as the patches that made this index saw: its own version when it was read
    // afresh or its last patch moved a grouping.
    std::uint64_t groupingsSince() const { return groupingsSince_; }
    std::size_t size() const { return size_; }
    // A loaded copy is checked a chunk at a time, where it is first read: the answers below are none
    // once a part they read proves damaged, and the index is then to be dropped (never a wrong answer).

    // Checks now every part of a loaded copy not checked yet, which the reads below would otherwise
    // check where they first read it; false once a part proves damaged.
    bool isWhole() const;

    // Every entry, in row order.
    std::optional<std::vector<Entry>> entries() const;
    // The positions (in row order, from 0) of the songs whose folded title contains the folded query,
    // ascending; as the database's substring search answers. Four bytes a hit: a one-letter search of a
    // large library finds hundreds of thousands. Reads the titles alone.
    std::optional<std::vector<std::uint32_t>> positionsContaining(const QString& foldedQuery) const;
    // The identifier of the song at a position below size().
    std::optional<QString> identifierAt(std::uint32_t position) const;
    // The rowids of the songs at these positions (ascending, each below size()), in their order: rows
    // read at this index's version are matched by them without a copy of each identifier.
    std::optional<std::vector<std::int64_t>> rowidsAt(const std::vector<std::uint32_t>& positions) const;
    // The identifiers at those positions.
    std::optional<std::vector<QString>> identifiersContaining(const QString& foldedQuery) const;

    // A copy of this index kept in a file beside the library, stamped with the library's song change
    // stamp read before the index's rows (SongChangeStamp): a later launch maps it instead of reading
    // every song, as long as no song was written since. Written whole to a temporary file that then
    // replaces the copy; a failure throws std::runtime_error and leaves the previous copy.
    void save(const QString& path, const QByteArray& stamp) const;
    // The copy at `path`, at this version, when its stamp equals `stamp`; none for a missing, stale,
    // cut or foreign file, or one whose table of chunks is damaged. The columns, titles and identifiers
    // stay in the mapped file, which the index keeps mapped: a load neither copies nor reads them, and
    // each chunk's titles and the rest of it are checked against their checksums when first read.
    static std::shared_ptr<const SongTitleIndex> load(const QString& path, const QByteArray& stamp,
                                                      std::uint64_t version);

    // This index at a later version at which the songs are known to be as they were (the library's
    // song change stamp is unchanged), as if read afresh then.
    std::shared_ptr<const SongTitleIndex> atVersion(std::uint64_t version) const;

    struct Patch {
        std::shared_ptr<const SongTitleIndex> index;
        // No song came or went and none changed its album or artist columns.
        bool groupingsKept = false;
    };
    // This index at a later version, where the songs `changed` now read `rows` (those still stored; a
    // changed song without a row is gone): equal to an index read afresh at that version. No index
    // when a loaded chunk it reads proves damaged.
    Patch patched(std::uint64_t version, const QSet<QString>& changed, std::vector<Entry> rows) const;

private:
    // The checksums of a loaded chunk's two parts, and whether each was found whole, once checked.
    struct MappedCheck;

    // Entries in row order, a few hundred to a chunk; a patched index shares the chunks it leaves alone,
    // so a change of a few songs copies a few chunks instead of the whole index. A sealed chunk keeps
    // its entries in columns, its folded titles end to end in one text (a keystroke scans contiguous
    // memory with one vectorised find per hit) and its identifiers end to end in UTF-8: some hundred bytes
    // a song, with no allocation of its own; a loaded chunk's columns lie in the mapped file. Only a
    // copy that a patch is changing holds whole entries.
    // A sealed chunk's column: values of its own, or values that lie in the mapped file, used in place.
    template <class T>
    class Column {
    public:
        Column() = default;
        explicit Column(std::vector<T> owned) : owned_(std::move(owned)) {}
        Column(const T* mapped, std::size_t size) : mapped_(mapped), mappedSize_(size) {}
        const T* begin() const { return mapped_ ? mapped_ : owned_.data(); }
        const T* end() const { return begin() + size(); }
        std::size_t size() const { return mapped_ ? mappedSize_ : owned_.size(); }
        bool empty() const { return size() == 0; }
        const T& operator[](std::size_t at) const { return begin()[at]; }
        const T& back() const { return end()[-1]; }

    private:
        std::vector<T> owned_;
        const T* mapped_ = nullptr;
        std::size_t mappedSize_ = 0;
    };

    struct Chunk {
        std::vector<Entry> entries; // unsealed only
        Column<std::int64_t> rowids;
        Column<std::size_t> groupings;
        QString titles;
        Column<std::uint32_t> ends; // where each entry's title ends in `titles`
        QByteArray identifiers;
        Column<std::uint32_t> identifierEnds;
        bool sealed = false;
        // The mapped file a loaded chunk's titles and identifiers lie in.
        std::shared_ptr<const void> backing;
        // A loaded chunk's checks; none for one made in memory.
        std::shared_ptr<MappedCheck> check;

        // Whether the titles and their ends, and the rest (rows, groupings, identifiers), may be read:
        // always for a chunk made in memory; a loaded one's part is checked at the first ask.
        bool titlesIntact() const;
        bool restIntact() const;
        bool intact() const { return titlesIntact() && restIntact(); }
        // Its first row, also of a loaded chunk whose rest is not checked yet.
        std::int64_t firstRow() const;

        // Moves the entries into the columns; called once the entries are final.
        void seal();
        // Gives the entries back, for a copy about to change.
        void unseal();
        std::size_t size() const { return sealed ? rowids.size() : entries.size(); }
        std::int64_t rowidAt(std::size_t at) const { return sealed ? rowids[at] : entries[at].rowid; }
        std::size_t groupingAt(std::size_t at) const { return sealed ? groupings[at] : entries[at].grouping; }
        QString titleAt(std::size_t at) const;
        QString identifierAt(std::size_t at) const;
        // The UTF-8 identifier of a sealed chunk's entry, without a copy.
        QByteArrayView identifierBytesAt(std::size_t at) const;
        // The first entry whose row is not before `rowid`.
        std::size_t lowerBound(std::int64_t rowid) const;
    };
    using Chunks = std::vector<std::shared_ptr<const Chunk>>;

    SongTitleIndex(std::uint64_t version, Chunks chunks);
    // Every chunk sealed (a patched one copied and sealed), for the saved copy; throws for a damaged one.
    Chunks sealedChunks() const;
    // Notes where each chunk starts and the size.
    void count();
    // The chunk where an entry of this row belongs.
    std::size_t chunkFor(const Chunks& chunks, std::int64_t rowid) const;

    std::uint64_t version_;
    std::uint64_t groupingsSince_;
    Chunks chunks_;
    std::vector<std::size_t> starts_; // the position of each chunk's first entry
    std::size_t size_ = 0;
};

} // namespace Tolva
