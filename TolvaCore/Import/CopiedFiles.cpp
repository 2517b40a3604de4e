/*
 * Translates between an import's copied files and their database rows. A stamp's seconds and
 * nanoseconds are stored as one nanosecond count, and find must split it into exactly the pair
 * record was given, because stamps are compared field by field.
 */
#include "TolvaCore/Import/CopiedFiles.h"

#include "TolvaKernel/LibraryDatabase/ImportedFileRows.h"
#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"

namespace Tolva::CopiedFiles {

namespace {

constexpr qint64 nanosecondsPerSecond = 1'000'000'000;

qint64 nanosecondsOf(const SizeAndTime& stamp)
{
    return stamp.seconds * nanosecondsPerSecond + stamp.nanoseconds;
}

SizeAndTime stampOf(qint64 size, qint64 nanoseconds)
{
    // Floor division: a time before 1970 keeps its nanoseconds in [0, 1e9), as the kernel reports them.
    qint64 seconds = nanoseconds / nanosecondsPerSecond;
    qint64 rest = nanoseconds % nanosecondsPerSecond;
    // C++ division rounds toward zero, so a count of -1 gives 0 seconds and rest -1; this step
    // makes it -1 seconds and 999,999,999 nanoseconds, which nanosecondsOf turns back into -1.
    if (rest < 0) {
        rest += nanosecondsPerSecond;
        --seconds;
    }
    return SizeAndTime{size, seconds, rest};
}

} // namespace

void record(LibraryDatabase& database, const std::vector<CopiedFile>& files)
{
    std::vector<CopiedFileRow> rows;
    rows.reserve(files.size());
    for (const CopiedFile& file : files)
        rows.push_back({file.source, file.stamp.size, nanosecondsOf(file.stamp), file.songID});
    ImportedFileRows::recordCopies(database, rows);
}

std::vector<std::optional<CopiedFile>> find(const LibraryDatabase& database, const std::vector<QString>& sources)
{
    std::vector<std::optional<CopiedFile>> found;
    found.reserve(sources.size());
    // Keeps the order of the rows copiesOf returns, with an empty entry where it has none.
    for (std::optional<CopiedFileRow>& row : ImportedFileRows::copiesOf(database, sources))
        found.push_back(row ? std::optional(CopiedFile{std::move(row->source), stampOf(row->size, row->modifiedNanoseconds), std::move(row->songID)})
                            : std::nullopt);
    return found;
}

} // namespace Tolva::CopiedFiles
