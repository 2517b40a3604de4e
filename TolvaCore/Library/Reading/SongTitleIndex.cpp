#include "TolvaCore/Library/Reading/SongTitleIndex.h"

#include "TolvaKernel/LibraryDatabase/DatabaseAccess.h"
#include "TolvaKernel/LibraryDatabase/RowCoding.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QHash>
#include <QStringMatcher>

#include <algorithm>
#include <numeric>
#include <string>

namespace Tolva {

namespace {

constexpr std::size_t chunkSize = 512;

constexpr const char* columns =
    "SELECT rowid, COALESCE(searchable_string, ''), id, album_title, album_artist_name, artist_name, "
    "is_part_of_compilation FROM songs ";

// The album and artist columns hashed from their stored bytes; a null differs from every text.
std::size_t groupingOf(const SQLite::Statement& row)
{
    std::size_t seed = 0;
    for (int column = 3; column <= 6; ++column) {
        const SQLite::Column value = row.getColumn(column);
        if (value.isNull()) {
            seed = qHashMulti(seed, column, -1);
            continue;
        }
        const int length = value.getBytes();
        seed = qHashMulti(seed, column, length, qHashBits(value.getBlob(), std::size_t(length), seed));
    }
    return seed;
}

SongTitleIndex::Entry entryOf(const SQLite::Statement& row)
{
    return {row.getColumn(0).getInt64(), RowCoding::requiredText(row, 1, "searchable_string"),
            RowCoding::requiredText(row, 2, "id"), groupingOf(row)};
}

bool byRow(const SongTitleIndex::Entry& left, const SongTitleIndex::Entry& right)
{
    return left.rowid < right.rowid;
}

} // namespace

SongTitleIndex::SongTitleIndex(std::uint64_t version, std::vector<Entry> entries) : version_(version)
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

SongTitleIndex::SongTitleIndex(std::uint64_t version, Chunks chunks) : version_(version), chunks_(std::move(chunks))
{
    count();
}

void SongTitleIndex::count()
{
    starts_.reserve(chunks_.size());
    for (const auto& chunk : chunks_) {
        starts_.push_back(size_);
        size_ += chunk->entries.size();
    }
}

void SongTitleIndex::Chunk::seal()
{
    qsizetype length = 0;
    for (const Entry& entry : entries)
        length += entry.foldedTitle.size();
    titles.clear();
    titles.reserve(length);
    ends.clear();
    ends.reserve(entries.size());
    for (Entry& entry : entries) {
        titles.append(entry.foldedTitle);
        ends.push_back(titles.size());
        entry.foldedTitle = QString();
    }
}

QString SongTitleIndex::Chunk::titleAt(std::size_t at) const
{
    const qsizetype start = at == 0 ? 0 : ends[at - 1];
    return titles.mid(start, ends[at] - start);
}

void SongTitleIndex::Chunk::unseal()
{
    for (std::size_t at = 0; at < entries.size(); ++at)
        entries[at].foldedTitle = titleAt(at);
}

std::vector<SongTitleIndex::Entry> SongTitleIndex::entries() const
{
    std::vector<Entry> all;
    all.reserve(size_);
    for (const auto& chunk : chunks_)
        for (std::size_t at = 0; at < chunk->entries.size(); ++at) {
            all.push_back(chunk->entries[at]);
            all.back().foldedTitle = chunk->titleAt(at);
        }
    return all;
}

std::vector<SongTitleIndex::Entry> SongTitleIndex::readAll(SQLite::Database& db)
{
    SQLite::Statement statement(db, std::string(columns) + "ORDER BY rowid");
    std::vector<Entry> read;
    while (statement.executeStep())
        read.push_back(entryOf(statement));
    return read;
}

std::vector<SongTitleIndex::Entry> SongTitleIndex::readSongs(SQLite::Database& db, const QSet<QString>& identifiers)
{
    const QList<QString> all = identifiers.values();
    std::vector<Entry> read;
    DatabaseAccess::forEachIdBatch(all, [&](std::span<const QString> batch, const std::string& placeholders) {
        SQLite::Statement statement(db, std::string(columns) + "WHERE id IN (" + placeholders + ")");
        DatabaseAccess::bindTexts(statement, batch);
        while (statement.executeStep())
            read.push_back(entryOf(statement));
    });
    std::sort(read.begin(), read.end(), byRow);
    return read;
}

std::vector<std::uint32_t> SongTitleIndex::positionsContaining(const QString& foldedQuery) const
{
    std::vector<std::uint32_t> found;
    if (foldedQuery.isEmpty()) {
        // Every title contains the empty text, the empty ones too.
        found.resize(size_);
        std::iota(found.begin(), found.end(), std::uint32_t(0));
        return found;
    }
    const QStringMatcher matcher(foldedQuery, Qt::CaseSensitive);
    const qsizetype length = foldedQuery.size();
    for (std::size_t index = 0; index < chunks_.size(); ++index) {
        const Chunk& chunk = *chunks_[index];
        const QStringView titles(chunk.titles);
        std::size_t at = 0;
        qsizetype from = 0;
        qsizetype hit;
        while (at < chunk.ends.size() && (hit = matcher.indexIn(titles, from)) >= 0) {
            while (chunk.ends[at] <= hit)
                ++at;
            // A hit that runs into the next title is no hit; nor is any later one starting in this title.
            if (hit + length <= chunk.ends[at])
                found.push_back(std::uint32_t(starts_[index] + at));
            from = chunk.ends[at];
            ++at;
        }
    }
    return found;
}

QString SongTitleIndex::identifierAt(std::uint32_t position) const
{
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), std::size_t(position));
    const auto index = std::size_t(after - starts_.begin() - 1);
    return chunks_[index]->entries[position - starts_[index]].identifier;
}

std::vector<QString> SongTitleIndex::identifiersContaining(const QString& foldedQuery) const
{
    const std::vector<std::uint32_t> positions = positionsContaining(foldedQuery);
    std::vector<QString> found;
    found.reserve(positions.size());
    for (const std::uint32_t position : positions)
        found.push_back(identifierAt(position));
    return found;
}

std::size_t SongTitleIndex::chunkFor(const Chunks& chunks, std::int64_t rowid) const
{
    // The last chunk that starts at or before the row, else the first. A chunk a patch has just emptied
    // counts as starting before: at worst a removal looks for its entry in the pass over every entry.
    const auto after = std::upper_bound(chunks.begin(), chunks.end(), rowid, [](std::int64_t row, const auto& chunk) {
        return !chunk->entries.empty() && row < chunk->entries.front().rowid;
    });
    return after == chunks.begin() ? 0 : std::size_t(after - chunks.begin() - 1);
}

SongTitleIndex::Patch SongTitleIndex::patched(std::uint64_t version, const QSet<QString>& changed,
                                              std::vector<Entry> rows) const
{
    Chunks chunks = chunks_;
    // The chunks this patch copied, which it may change; the others are shared with this index.
    std::vector<std::shared_ptr<Chunk>> own(chunks.size());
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
        const std::vector<Entry>& chunk = chunks[at]->entries;
        const auto place = std::lower_bound(chunk.begin(), chunk.end(), row, byRow);
        if (place == chunk.end() || place->rowid != row.rowid || place->identifier != row.identifier)
            continue;
        groupingBefore.insert(row.identifier, place->grouping);
        const auto offset = place - chunk.begin();
        std::vector<Entry>& owned = writable(at).entries;
        owned.erase(owned.begin() + offset);
        unplaced.remove(row.identifier);
    }
    if (!unplaced.isEmpty()) {
        const auto isUnplaced = [&](const Entry& entry) { return unplaced.contains(entry.identifier); };
        for (std::size_t at = 0; at < chunks.size(); ++at) {
            if (std::none_of(chunks[at]->entries.begin(), chunks[at]->entries.end(), isUnplaced))
                continue;
            std::vector<Entry>& owned = writable(at).entries;
            for (const Entry& entry : owned)
                if (isUnplaced(entry))
                    groupingBefore.insert(entry.identifier, entry.grouping);
            std::erase_if(owned, isUnplaced);
        }
    }
    bool groupingsKept = qsizetype(rows.size()) == groupingBefore.size();
    for (const Entry& row : rows) {
        const auto before = groupingBefore.constFind(row.identifier);
        if (before == groupingBefore.constEnd() || *before != row.grouping)
            groupingsKept = false;
    }
    for (std::size_t at = chunks.size(); at-- > 0;) {
        if (chunks[at]->entries.empty()) {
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
        std::vector<Entry>& owned = writable(at).entries;
        owned.insert(std::upper_bound(owned.begin(), owned.end(), row, byRow), std::move(row));
        if (owned.size() > 2 * chunkSize) {
            auto tail = std::make_shared<Chunk>();
            tail->entries.assign(owned.begin() + std::ptrdiff_t(chunkSize), owned.end());
            owned.resize(chunkSize);
            chunks.insert(chunks.begin() + std::ptrdiff_t(at) + 1, tail);
            own.insert(own.begin() + std::ptrdiff_t(at) + 1, std::move(tail));
        }
    }
    for (const auto& changedChunk : own)
        if (changedChunk)
            changedChunk->seal();
    return {std::shared_ptr<const SongTitleIndex>(new SongTitleIndex(version, std::move(chunks))), groupingsKept};
}

} // namespace Tolva
