#pragma once

#include "TolvaCore/Import/AudioFiles.h"
#include "TolvaCore/Import/CopiedFiles.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace Tolva {

class FileStore;

// The songs an import meets already, by the names the library keeps them under. A file found for an
// import is one of them by its place: its path below the library folder when it lies there, else the
// path or URL stored for a song kept outside, or a copy of it stored before. The library is asked
// about the names of the files in hand only, a batch at a time, by its identifiers' index, so an import
// into a large library reads no list of every song. Import queue only, apart from `holds` (any thread).
class KnownFiles {
public:
    // Which of the names the library has songs by; throws when the library cannot be read.
    using Lookup = std::function<std::vector<QString>(const std::vector<QString>& names)>;
    // The library's rows of earlier copies of these files (CopiedFiles::find); throws when the library
    // cannot be read.
    using CopiesLookup = std::function<std::vector<std::optional<CopiedFile>>(const std::vector<QString>& sources)>;

    // `keepsFilesOutside`: whether some song goes by an absolute path or a file URL (one kept outside
    // the library folder); only then are those names of a file looked up. `findCopies`: none, every
    // file is known by its names and its earlier copy's.
    KnownFiles(const FileStore& store, Lookup lookUp, bool keepsFilesOutside, CopiesLookup findCopies = {});

    // For each file (resolved), the identifier of the song it is, if the library has it. A file outside
    // the library folder listed with the size and time its row of an earlier copy holds is that copy's
    // song while the copy's name stands: neither file is looked at. Any other by its own names, else (outside
    // the library folder) by the copy an earlier import stored at its flat name, known by the copy's
    // size and time without reading either. One lookup of each kind for each `filesPerLookup`.
    // `stamps`: the files' own as their listing saw them, where it did (none or shorter: looked at).
    // `learned`, when given, gets the files with a stamp known by their copy's look: rows to record.
    std::vector<std::optional<QString>> songsFor(const QStringList& resolvedPaths,
                                                 const std::vector<std::optional<SizeAndTime>>& stamps = {},
                                                 std::vector<CopiedFile>* learned = nullptr) const;
    // The library keeps this file (resolved) where it lies.
    bool holds(const QString& resolvedPath) const;
    // Notes songs about to be added: for each, whether it is new, that is, neither the library nor an
    // earlier claim has a song by that name. One lookup for all.
    std::vector<bool> claim(const std::vector<QString>& songIDs);

    static constexpr qsizetype filesPerLookup = 5000;

private:
    using Stamps = std::vector<std::optional<SizeAndTime>>;
    std::vector<std::optional<QString>> songsForPart(const QStringList& resolvedPaths, qsizetype first, const Stamps& stamps,
                                                     std::vector<CopiedFile>* learned) const;
    // For each file of the part, the song its row of an earlier copy names, where the file is listed
    // as its row says and the copy's name stands.
    std::vector<std::optional<QString>> songsByCopiedStamp(const QStringList& resolvedPaths, qsizetype first,
                                                           const Stamps& stamps) const;
    // The names a song of this file (resolved) may go by, most likely first.
    QStringList namesOf(const QString& resolvedPath) const;

    const FileStore& store_;
    Lookup lookUp_;
    bool keepsFilesOutside_ = false;
    CopiesLookup findCopies_;
    // The songs this import claimed: the library has them once their batch is written.
    QSet<QString> claimed_;
};

} // namespace Tolva
