/*
 * Keeps songs' folded titles, identifiers, rowids and groupings in chunks ordered by row, and
 * answers substring searches with positions that later calls turn into identifiers or rowids.
 * Entries arrive whole, are packed into columns by seal(), and are unpacked again only in a
 * patch's private copy of a chunk. Indexes made from one another share their untouched chunks, so
 * a sealed chunk must not change. Reads that depend on a chunk's checks return nothing as soon as
 * one fails.
 */
#include "TolvaCore/Library/Reading/SongTitleIndex.h"

#include "TolvaCore/Library/Reading/ConcatenatedTexts.h"

#include <QHash>

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <string_view>
#include <unordered_set>

namespace Tolva {

namespace {

// The size of a freshly filled chunk. Patching lets a chunk grow to twice this before splitting
// it, so a chunk can hold from 1 to 1024 entries, and positions have to go through starts_ rather
// than a division by 512.
constexpr std::size_t chunkSize = 512;

// The transparent hash, together with std::equal_to<>, lets a set of std::string be probed with a
// string_view, so no string is built for each identifier compared.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

bool byRow(const SongTitleIndex::Entry& left, const SongTitleIndex::Entry& right)
{
    return left.rowid < right.rowid;
}

} // namespace

// Cuts the entries into runs of chunkSize, the last one shorter: 1100 entries give chunks of 512,
// 512 and 76. The order is taken as given, and the binary searches by row depend on it. No entries
// give no chunks.
SongTitleIndex::SongTitleIndex(std::uint64_t version, std::vector<Entry> entries)
    : version_(version), groupingsSince_(version)
{
    for (std::size_t start = 0; start < entries.size(); start += chunkSize) {
        const auto first = entries.begin() + std::ptrdiff_t(start);
        const auto last = entries.begin() + std::ptrdiff_t(std::min(start + chunkSize, entries.size()));
        auto chunk = std::make_shared<Chunk>();
        chunk->entries.assign(std::make_move_iterator(first), std::make_move_iterator(last));
        chunk->seal();
        chunks_.push_back(std::move(chunk));
    }
    count();
}

SongTitleIndex::SongTitleIndex(std::uint64_t version, Chunks chunks)
    : version_(version), groupingsSince_(version), chunks_(std::move(chunks))
{
    count();
}

// Copies only the chunk pointers. The constructor sets groupingsSince_ to the new version too, so
// the older value is not carried over.
std::shared_ptr<const SongTitleIndex> SongTitleIndex::atVersion(std::uint64_t version) const
{
    return std::shared_ptr<const SongTitleIndex>(new SongTitleIndex(version, chunks_));
}

// Runs once, at the end of each constructor, since it adds to starts_ and size_ without resetting
// them. Chunks of 512, 512 and 100 entries give starts 0, 512 and 1024 and a size of 1124.
void SongTitleIndex::count()
{
    starts_.reserve(chunks_.size());
    for (const auto& chunk : chunks_) {
        starts_.push_back(size_);
        size_ += chunk->size();
    }
}

// Must run on an unsealed chunk: on a sealed one `entries` is empty, and the columns would be
// replaced by empty ones. A first pass adds up the lengths so that the titles are appended without
// regrowing.
void SongTitleIndex::Chunk::seal()
{
    qsizetype titleLength = 0;
    qsizetype identifierLength = 0;
    for (const Entry& entry : entries) {
        titleLength += entry.foldedTitle.size();
        // Counts UTF-16 units, which is only an estimate of the UTF-8 bytes: text outside ASCII
        // takes more, and the append then grows the array.
        identifierLength += entry.identifier.size();
    }
    std::vector<std::int64_t> rows;
    std::vector<std::size_t> hashes;
    // Four bytes an end: a chunk's titles and identifiers are far below 4 GB.
    std::vector<std::uint32_t> titleEnds;
    std::vector<std::uint32_t> identifierOffsets;
    rows.reserve(entries.size());
    hashes.reserve(entries.size());
    titleEnds.reserve(entries.size());
    identifierOffsets.reserve(entries.size());
    titles.clear();
    identifiers.clear();
    titles.reserve(titleLength);
    identifiers.reserve(identifierLength);
    for (const Entry& entry : entries) {
        rows.push_back(entry.rowid);
        hashes.push_back(entry.grouping);
        titles.append(entry.foldedTitle);
        // Each end is also the start of the next title: "abc", "" and "de" give 3, 3 and 5, so an
        // empty title shows as two equal ends.
        titleEnds.push_back(std::uint32_t(titles.size()));
        identifiers.append(entry.identifier.toUtf8());
        identifierOffsets.push_back(std::uint32_t(identifiers.size()));
    }
    identifiers.squeeze();
    rowids = Column(std::move(rows));
    groupings = Column(std::move(hashes));
    ends = Column(std::move(titleEnds));
    identifierEnds = Column(std::move(identifierOffsets));
    // Swapping with an empty vector releases the memory, where clear() would keep the capacity for
    // as long as the chunk lives.
    std::vector<Entry>().swap(entries);
    sealed = true;
}

void SongTitleIndex::Chunk::unseal()
{
    if (!sealed)
        return;
    // The entries are rebuilt with texts of their own before the chunk is reset, because the reset
    // also drops `backing` and `check`. A copy of a loaded chunk thereby becomes an ordinary
    // in-memory one that needs no further checks.
    std::vector<Entry> whole;
    whole.reserve(size());
    for (std::size_t at = 0; at < size(); ++at)
        whole.push_back({rowids[at], titleAt(at), identifierAt(at), groupings[at]});
    *this = Chunk();
    entries = std::move(whole);
}

QString SongTitleIndex::Chunk::titleAt(std::size_t at) const
{
    if (!sealed)
        return entries[at].foldedTitle;
    const qsizetype start = at == 0 ? 0 : qsizetype(ends[at - 1]);
    // A copy: a loaded chunk's titles lie in a mapped file, which a bare reference could outlive.
    return QString(titles.constData() + start, qsizetype(ends[at]) - start);
}

QByteArrayView SongTitleIndex::Chunk::identifierBytesAt(std::size_t at) const
{
    const qsizetype start = at == 0 ? 0 : qsizetype(identifierEnds[at - 1]);
    return QByteArrayView(identifiers.constData() + start, qsizetype(identifierEnds[at]) - start);
}

QString SongTitleIndex::Chunk::identifierAt(std::size_t at) const
{
    return sealed ? QString::fromUtf8(identifierBytesAt(at)) : entries[at].identifier;
}

// With rows 2, 5 and 9, asking for 6 gives 2, and asking for 10 gives 3, which is size(). Callers
// must therefore test the result against size() before reading there.
std::size_t SongTitleIndex::Chunk::lowerBound(std::int64_t rowid) const
{
    std::size_t low = 0;
    std::size_t high = size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (rowidAt(middle) < rowid)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

bool SongTitleIndex::isWhole() const
{
    // Stops at the first damaged chunk, so the chunks after it may stay unchecked.
    return std::all_of(chunks_.begin(), chunks_.end(), [](const auto& chunk) { return chunk->intact(); });
}

std::optional<std::vector<SongTitleIndex::Entry>> SongTitleIndex::entries() const
{
    std::vector<Entry> all;
    all.reserve(size_);
    for (const auto& chunk : chunks_) {
        if (!chunk->intact())
            return std::nullopt;
        for (std::size_t at = 0; at < chunk->size(); ++at)
            all.push_back({chunk->rowidAt(at), chunk->titleAt(at), chunk->identifierAt(at), chunk->groupingAt(at)});
    }
    return all;
}

std::vector<SongTitleIndex::Entry> SongTitleIndex::readAll(SQLite::Database& db)
{
    std::vector<Entry> read;
    SongTitleQueries::forEachRow(db, [&](Entry&& entry) { read.push_back(std::move(entry)); });
    return read;
}

std::shared_ptr<const SongTitleIndex> SongTitleIndex::read(SQLite::Database& db, std::uint64_t version)
{
    Chunks chunks;
    auto chunk = std::make_shared<Chunk>();
    // Moving the chunk into the list leaves the pointer null, so a fresh chunk has to be made
    // before the next row arrives. The call after the loop closes a last chunk with fewer than
    // chunkSize rows.
    const auto close = [&] {
        chunk->seal();
        chunks.push_back(std::move(chunk));
        chunk = std::make_shared<Chunk>();
    };
    SongTitleQueries::forEachRow(db, [&](Entry&& entry) {
        chunk->entries.push_back(std::move(entry));
        if (chunk->entries.size() == chunkSize)
            close();
    });
    if (!chunk->entries.empty())
        close();
    return std::shared_ptr<const SongTitleIndex>(new SongTitleIndex(version, std::move(chunks)));
}

std::vector<SongTitleIndex::Entry> SongTitleIndex::readSongs(SQLite::Database& db, const QSet<QString>& identifiers)
{
    return SongTitleQueries::rowsOf(db, identifiers);
}

// Searches chunk by chunk and adds the chunk's start to each hit: entry 3 of a chunk starting at
// 512 is position 515. One damaged chunk discards the hits already found, so a partial answer is
// not returned. The empty query reads no chunk and thus checks none.
std::optional<std::vector<std::uint32_t>> SongTitleIndex::positionsContaining(const QString& foldedQuery) const
{
    std::vector<std::uint32_t> found;
    if (foldedQuery.isEmpty()) {
        // Every title contains the empty text, the empty ones too.
        found.resize(size_);
        std::iota(found.begin(), found.end(), std::uint32_t(0));
        return found;
    }
    for (std::size_t index = 0; index < chunks_.size(); ++index) {
        const Chunk& chunk = *chunks_[index];
        if (!chunk.titlesIntact())
            return std::nullopt;
        forEachTextContaining(QStringView(chunk.titles), chunk.ends, QStringView(foldedQuery),
                              [&](std::size_t at) { found.push_back(std::uint32_t(starts_[index] + at)); });
    }
    return found;
}

std::optional<QString> SongTitleIndex::identifierAt(std::uint32_t position) const
{
    // The chunk is the one before the first that starts after the position. With starts 0, 512 and
    // 1024, position 600 gives chunk 1, entry 88, and position 512 gives chunk 1, entry 0. A
    // position not below size() would index past the entries.
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), std::size_t(position));
    const auto index = std::size_t(after - starts_.begin() - 1);
    const Chunk& chunk = *chunks_[index];
    if (!chunk.restIntact())
        return std::nullopt;
    return chunk.identifierAt(position - starts_[index]);
}

// Walks positions and chunks side by side, so the positions must ascend: `index` does not go back,
// and an earlier position would underflow the subtraction. Chunks stepped over without a hit are
// not checked.
std::optional<std::vector<std::int64_t>> SongTitleIndex::rowidsAt(const std::vector<std::uint32_t>& positions) const
{
    std::vector<std::int64_t> rowids;
    rowids.reserve(positions.size());
    std::size_t index = 0;
    bool checked = false;
    for (const std::uint32_t position : positions) {
        // Ascending: the chunk only moves forward, and each is checked once.
        while (index + 1 < starts_.size() && starts_[index + 1] <= position) {
            ++index;
            checked = false;
        }
        const Chunk& chunk = *chunks_[index];
        if (!checked && !chunk.restIntact())
            return std::nullopt;
        checked = true;
        rowids.push_back(chunk.rowidAt(position - starts_[index]));
    }
    return rowids;
}

std::optional<std::vector<QString>> SongTitleIndex::identifiersContaining(const QString& foldedQuery) const
{
    const auto positions = positionsContaining(foldedQuery);
    if (!positions)
        return std::nullopt;
    std::vector<QString> found;
    found.reserve(positions->size());
    for (const std::uint32_t position : *positions) {
        auto identifier = identifierAt(position);
        if (!identifier)
            return std::nullopt;
        found.push_back(std::move(*identifier));
    }
    return found;
}

// With chunks starting at rows 1, 600 and 1200, row 700 belongs to chunk 1, and row 0 falls to
// chunk 0. The list must not be empty, as the callers index it with the result.
std::size_t SongTitleIndex::chunkFor(const Chunks& chunks, std::int64_t rowid) const
{
    // The last chunk that starts at or before the row, else the first. A chunk a patch has just emptied
    // counts as starting before: at worst a removal looks for its entry in the pass over every entry.
    const auto after = std::upper_bound(chunks.begin(), chunks.end(), rowid, [](std::int64_t row, const auto& chunk) {
        return chunk->size() != 0 && row < chunk->firstRow();
    });
    return after == chunks.begin() ? 0 : std::size_t(after - chunks.begin() - 1);
}

// Works on a copy of the chunk list in a fixed order: remove old entries, compare groupings, drop
// emptied chunks, insert the new rows, seal. Only private copies are changed, so returning early
// on damage leaves this index as it was.
SongTitleIndex::Patch SongTitleIndex::patched(std::uint64_t version, const QSet<QString>& changed,
                                              std::vector<Entry> rows) const
{
    Chunks chunks = chunks_;
    // The chunks this patch copied, which it may change; the others are shared with this index.
    std::vector<std::shared_ptr<Chunk>> own(chunks.size());
    // Copies a chunk the first time it is written and returns that same copy afterwards. The copy
    // also takes its place in `chunks`, so later lookups see the changes already made.
    const auto writable = [&](std::size_t at) -> Chunk& {
        if (!own[at]) {
            own[at] = std::make_shared<Chunk>(*chunks[at]);
            own[at]->unseal();
            chunks[at] = own[at];
        }
        return *own[at];
    };

    // The old entries of the changed songs go first. A rewritten row keeps its row number, so most are
    // found where their new row lies; the rest take one pass over every entry.
    QHash<QString, std::size_t> groupingBefore;
    QSet<QString> unplaced = changed;
    for (const Entry& row : rows) {
        if (chunks.empty())
            break;
        const std::size_t at = chunkFor(chunks, row.rowid);
        const Chunk& chunk = *chunks[at];
        if (!chunk.intact())
            return {};
        const std::size_t offset = chunk.lowerBound(row.rowid);
        // Both row and identifier must match. If another song's entry lies at this row, erasing it
        // would lose that song, so the changed one is left for the full pass.
        if (offset == chunk.size() || chunk.rowidAt(offset) != row.rowid || chunk.identifierAt(offset) != row.identifier)
            continue;
        // Read before the erase, after which `offset` would point at the following entry.
        groupingBefore.insert(row.identifier, chunk.groupingAt(offset));
        std::vector<Entry>& owned = writable(at).entries;
        owned.erase(owned.begin() + std::ptrdiff_t(offset));
        unplaced.remove(row.identifier);
    }
    // Besides removed songs and songs whose row moved, a newly added song also ends up here, since
    // it has no old entry to find.
    if (!unplaced.isEmpty()) {
        // Sealed chunks are searched by their identifiers' bytes, without making a text of each.
        std::unordered_set<std::string, TextHash, std::equal_to<>> unplacedBytes;
        for (const QString& identifier : unplaced)
            unplacedBytes.insert(identifier.toUtf8().toStdString());
        const auto isUnplaced = [&](const Entry& entry) { return unplaced.contains(entry.identifier); };
        const auto holdsUnplaced = [&](const Chunk& chunk) {
            if (!chunk.sealed)
                return std::any_of(chunk.entries.begin(), chunk.entries.end(), isUnplaced);
            for (std::size_t at = 0; at < chunk.size(); ++at) {
                const QByteArrayView bytes = chunk.identifierBytesAt(at);
                if (unplacedBytes.contains(std::string_view(bytes.data(), std::size_t(bytes.size()))))
                    return true;
            }
            return false;
        };
        for (std::size_t at = 0; at < chunks.size(); ++at) {
            if (!chunks[at]->intact())
                return {};
            // Looking before calling writable() keeps chunks without a match shared instead of
            // copied.
            if (!holdsUnplaced(*chunks[at]))
                continue;
            std::vector<Entry>& owned = writable(at).entries;
            for (const Entry& entry : owned)
                if (isUnplaced(entry))
                    groupingBefore.insert(entry.identifier, entry.grouping);
            std::erase_if(owned, isUnplaced);
        }
    }
    // The count catches songs that went, which the loop over the new rows cannot see: two rows
    // against three old entries means one is gone. The loop catches new songs and changed
    // groupings. This must come before the insertion below, which moves the rows away.
    bool groupingsKept = qsizetype(rows.size()) == groupingBefore.size();
    for (const Entry& row : rows) {
        const auto before = groupingBefore.constFind(row.identifier);
        if (before == groupingBefore.constEnd() || *before != row.grouping)
            groupingsKept = false;
    }
    // Going backwards keeps the indexes still to be visited valid. `chunks` and `own` are erased
    // in step because they are matched by index.
    for (std::size_t at = chunks.size(); at-- > 0;) {
        if (chunks[at]->size() == 0) {
            chunks.erase(chunks.begin() + std::ptrdiff_t(at));
            own.erase(own.begin() + std::ptrdiff_t(at));
        }
    }

    // Then the new rows, each in row order within its chunk; a chunk grown too long is split.
    for (Entry& row : rows) {
        if (chunks.empty()) {
            chunks.push_back(nullptr);
            own.push_back(std::make_shared<Chunk>());
            chunks.back() = own.back();
        }
        const std::size_t at = chunkFor(chunks, row.rowid);
        // With emptied chunks dropped, a row may now belong to a neighbouring chunk that has not
        // been checked yet.
        if (!chunks[at]->intact())
            return {};
        std::vector<Entry>& owned = writable(at).entries;
        owned.insert(std::upper_bound(owned.begin(), owned.end(), row, byRow), std::move(row));
        // At 1025 entries the first 512 stay and the other 513 move to a new chunk directly after.
        // It is entered in `own` as well, so that later rows can be added to it and it gets
        // sealed.
        if (owned.size() > 2 * chunkSize) {
            auto tail = std::make_shared<Chunk>();
            tail->entries.assign(owned.begin() + std::ptrdiff_t(chunkSize), owned.end());
            owned.resize(chunkSize);
            chunks.insert(chunks.begin() + std::ptrdiff_t(at) + 1, tail);
            own.insert(own.begin() + std::ptrdiff_t(at) + 1, std::move(tail));
        }
    }
    // A null in `own` marks a chunk still shared with this index, which must be left alone.
    for (const auto& changedChunk : own)
        if (changedChunk)
            changedChunk->seal();
    auto index = std::shared_ptr<SongTitleIndex>(new SongTitleIndex(version, std::move(chunks)));
    // The constructor has set this to the new version; an unchanged grouping brings back the
    // earlier one. An index read at 5 and patched to 7 by title changes alone keeps 5, while a
    // patch to 8 that moves a grouping gives 8.
    if (groupingsKept)
        index->groupingsSince_ = groupingsSince_;
    return {std::move(index), groupingsKept};
}

} // namespace Tolva
