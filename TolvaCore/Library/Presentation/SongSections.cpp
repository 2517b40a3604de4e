#include "TolvaCore/Library/Presentation/SongSections.h"

#include "TolvaCore/Library/Presentation/IndexedCollation.h"

#include "VeskKitCore/Dispatch/ConcurrentTasks.h"
#include "VeskKitCore/Text/LocalizedPrefixes.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tolva {

namespace {

// Rows per slice handed to the pool: a couple of megabytes of bytes, and enough slices on a large
// library that the last one left when the read ends is short.
constexpr std::size_t sliceRows = 16'384;

// Rows read and not yet made into texts: their identifiers and keys end to end.
struct ReadSlice {
    std::string bytes;
    // Per row, where its identifier ends, then where its key ends.
    std::vector<std::uint32_t> ends;
    std::vector<qint64> rowids;

    void add(std::string_view id, std::string_view key, qint64 rowid)
    {
        bytes.append(id);
        ends.push_back(static_cast<std::uint32_t>(bytes.size()));
        bytes.append(key);
        ends.push_back(static_cast<std::uint32_t>(bytes.size()));
        rowids.push_back(rowid);
    }
    void clear()
    {
        bytes.clear();
        ends.clear();
        rowids.clear();
    }
};

// Slices whose rows were placed, their room kept for the read to fill again: fresh room for every slice
// cost the read a page fault every few rows. Any thread.
class SpareSlices {
public:
    ReadSlice take()
    {
        {
            std::lock_guard lock(mutex_);
            if (!spare_.empty()) {
                ReadSlice slice = std::move(spare_.back());
                spare_.pop_back();
                return slice;
            }
        }
        ReadSlice slice;
        slice.ends.reserve(2 * sliceRows);
        slice.rowids.reserve(sliceRows);
        return slice;
    }
    void give(ReadSlice slice)
    {
        slice.clear();
        std::lock_guard lock(mutex_);
        spare_.push_back(std::move(slice));
    }

private:
    std::mutex mutex_;
    std::vector<ReadSlice> spare_;
};

QString textOf(const std::string& bytes, std::uint32_t begin, std::uint32_t end)
{
    return QString::fromUtf8(bytes.data() + begin, qsizetype(end - begin));
}

// Makes the slice's texts and sections, and hands its room back.
void place(ReadSlice& slice, const IndexedCollation& collation, SongSections& into, SpareSlices& spare)
{
    SectionLookup sectionOf(collation);
    std::uint32_t begin = 0;
    for (std::size_t row = 0; row < slice.rowids.size(); ++row) {
        const std::uint32_t idEnd = slice.ends[2 * row];
        const std::uint32_t keyEnd = slice.ends[2 * row + 1];
        QString text = textOf(slice.bytes, idEnd, keyEnd);
        VeskKitCore::LocalizedPrefixes::stripPrefix(text);
        const auto section = static_cast<std::size_t>(sectionOf.sectionFor(text));
        into.identifiers[section] << textOf(slice.bytes, begin, idEnd);
        into.collationStrings[section] << std::move(text);
        into.rows[section].push_back(slice.rowids[row]);
        begin = keyEnd;
    }
    spare.give(std::move(slice));
}

} // namespace

SongSections sectionSongs(const BrowseQueries& browse, const IndexedCollation& collation)
{
    const auto sectionCount = static_cast<std::size_t>(collation.sectionCount());
    // Deques: a slice being placed keeps its place while more are added. Declared before the tasks,
    // whose end waits for every piece, so that they outlive the pieces even when the read throws.
    SpareSlices spare;
    std::deque<ReadSlice> read;
    read.push_back(spare.take());
    std::deque<SongSections> placed;
    {
        VeskKitCore::ConcurrentTasks tasks;
        const auto handOver = [&] {
            ReadSlice& slice = read.back();
            SongSections& into = placed.emplace_back(sectionCount);
            tasks.add([&slice, &collation, &into, &spare] { place(slice, collation, into, spare); });
            read.push_back(spare.take());
        };
        browse.forEachSongSortKey([&](std::string_view id, std::string_view key, qint64 rowid) {
            read.back().add(id, key, rowid);
            if (read.back().rowids.size() == sliceRows)
                handOver();
        });
        if (!read.back().rowids.empty())
            handOver();
        tasks.wait();
    }
    SongSections all(sectionCount);
    for (std::size_t section = 0; section < sectionCount; ++section) {
        qsizetype count = 0;
        for (const SongSections& slice : placed)
            count += slice.identifiers[section].size();
        all.identifiers[section].reserve(count);
        all.collationStrings[section].reserve(count);
        all.rows[section].reserve(static_cast<std::size_t>(count));
        for (SongSections& slice : placed) {
            all.identifiers[section].append(std::move(slice.identifiers[section]));
            all.collationStrings[section].append(std::move(slice.collationStrings[section]));
            all.rows[section].insert(all.rows[section].end(), slice.rows[section].begin(), slice.rows[section].end());
        }
    }
    return all;
}

} // namespace Tolva
