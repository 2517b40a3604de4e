#pragma once

#include "TolvaCore/Library/Reading/SavedFileParts.h"

#include "TolvaKernel/LibraryDatabase/StoredGroupRows.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Tolva {

// A copy of the album and artist rows the database keeps for search (StoredGroupRows), with their folds,
// kept in a file beside the library: the first keystroke of a later launch scans it in memory where the
// database would read every stored row. Made from rows that answered for the songs, under a key (the
// song change stamp and the various-artists text read with them) that the library must still give
// for the copy to be used. The file is mapped, and a search copies out only the rows it finds.
// Immutable once loaded; shared between threads.
class SavedGroupNames {
public:
    // Writes a copy a slice of rows at a time (as StoredGroupRows::readAnsweringRows hands them over),
    // so that no more than a slice is held, to a temporary file that replaces the copy at commit();
    // without it the copy stays as it was. A failure throws std::runtime_error.
    class Writer {
    public:
        Writer(const QString& path, const QByteArray& key);
        void add(const StoredGroupRows::Answering& slice);
        void commit();

    private:
        QSaveFile file_;
        SavedFileParts::Writer parts_;
        std::uint64_t keyBytes_ = 0;
        std::uint64_t albums_ = 0;
        std::uint64_t artists_ = 0;
        std::uint64_t blocks_ = 0;
    };
    // The rows written whole.
    static void save(const QString& path, const QByteArray& key, const StoredGroupRows::Answering& rows);
    // The copy at `path` when made under `key` and it reads back whole; none for a missing, stale,
    // damaged or foreign file.
    static std::shared_ptr<const SavedGroupNames> load(const QString& path, const QByteArray& key);

    // As StoredGroupRows::albumsContaining and artistNamesContaining answer for the rows saved, the
    // representatives under `musicFolder`; `folded` is not empty.
    std::vector<StoredGroupRows::StoredAlbum> albumsContaining(const QString& folded,
                                                               const std::optional<QString>& musicFolder) const;
    std::vector<QString> artistNamesContaining(const QString& folded) const;

    // Where an album lies in the copy: a search can hold its finds as these and read a row only when
    // it is shown.
    struct AlbumAt {
        std::uint32_t block = 0;
        std::uint32_t row = 0;
    };
    std::vector<AlbumAt> albumsAtContaining(const QString& folded) const;
    // The album's title and artist in place in the mapped copy, valid while the copy is held.
    QStringView albumTitleAt(AlbumAt at) const;
    QStringView albumArtistAt(AlbumAt at) const;
    bool albumIsCompilationAt(AlbumAt at) const;
    StoredGroupRows::StoredAlbum storedAlbumAt(AlbumAt at, const std::optional<QString>& musicFolder) const;

    std::size_t albumCount() const { return albums_.rows; }
    std::size_t artistCount() const { return artists_.rows; }

private:
    // One text of each row of a block, end to end, in place in the mapped file.
    struct Texts {
        const QChar* units = nullptr;
        const qsizetype* ends = nullptr;
        std::size_t rows = 0;
        QStringView at(std::size_t row) const;
        std::optional<QString> optionalAt(std::size_t row, bool present) const;
    };
    // The rows of one slice as written.
    struct Block {
        std::size_t rows = 0;
        std::vector<Texts> texts;
        std::vector<const std::int64_t*> numbers;
    };
    struct Table {
        std::size_t rows = 0;
        std::vector<Block> blocks;
        // Calls found(block, row) for the rows whose first text (the fold) contains `folded`, in order.
        template <class Found>
        void forEachContaining(const QString& folded, Found found) const;
    };
    class Loader;

    std::shared_ptr<const void> backing_;
    Table albums_;
    Table artists_;
};

} // namespace Tolva
