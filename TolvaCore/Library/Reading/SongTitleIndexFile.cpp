// The title index's file: a header, a table of the chunks (their sizes, first and last rows and the
// checksums of their two parts), then every chunk's titles with their ends, then every chunk's rows,
// groupings and identifiers. Every part is aligned to 8 bytes so that a mapped file is read in place.
// A load reads the header and the table alone: a scan touches only titles, and each chunk's part is
// checked against its checksum when first read, rather than the whole file before the first answer.
#include "TolvaCore/Library/Reading/SongTitleIndex.h"

#include "TolvaCore/Library/Reading/SavedFileParts.h"

#include <QFile>
#include <QSaveFile>

#include <atomic>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace Tolva {

namespace {

constexpr char titleFileMagic[8] = {'T', 'o', 'l', 'v', 'a', 'S', 'T', 'I'};
// Raised whenever the layout or the folding of titles changes, so an older copy is never read.
constexpr std::uint64_t titleFileFormat = 2;
constexpr std::size_t titleStampCapacity = 64;
// Far more than a patch lets a chunk grow to: a table claiming more is damaged.
constexpr std::uint64_t maximumChunkEntries = 1 << 16;

struct TitleFileHeader {
    char magic[8];
    std::uint64_t format;
    std::uint64_t stampLength;
    char stamp[titleStampCapacity];
    std::uint64_t chunks;
    // Of the table of chunks, which in turn carries the checksums of the chunks' parts.
    std::uint64_t tableChecksum;
};

struct TitleChunkRecord {
    std::uint64_t entries;
    std::uint64_t titleUnits;
    std::uint64_t identifierBytes;
    std::int64_t firstRow;
    std::int64_t lastRow;
    std::uint64_t titlesChecksum;
    std::uint64_t restChecksum;
};

static_assert(sizeof(std::size_t) == 8 && sizeof(QChar) == 2);
static_assert(sizeof(TitleFileHeader) % 8 == 0 && sizeof(TitleChunkRecord) % 8 == 0);

using SavedFileParts::paddedToWords;

// The bytes of a chunk's titles part: its title ends, then its titles.
std::uint64_t titlesPartBytes(const TitleChunkRecord& record)
{
    return paddedToWords(record.entries * sizeof(std::uint32_t)) + paddedToWords(record.titleUnits * sizeof(QChar));
}

// The bytes of the rest of a chunk: its rows, groupings, identifier ends, then its identifiers.
std::uint64_t restPartBytes(const TitleChunkRecord& record)
{
    return record.entries * (sizeof(std::int64_t) + sizeof(std::size_t)) +
           paddedToWords(record.entries * sizeof(std::uint32_t)) + paddedToWords(record.identifierBytes);
}

template <class Chunk>
std::uint64_t titlesChecksum(const Chunk& chunk)
{
    SavedFileParts::Checksum sum;
    sum.add(chunk.ends.begin(), chunk.ends.size() * sizeof(std::uint32_t));
    sum.add(chunk.titles.constData(), std::size_t(chunk.titles.size()) * sizeof(QChar));
    return sum.value();
}

template <class Chunk>
std::uint64_t restChecksum(const Chunk& chunk)
{
    SavedFileParts::Checksum sum;
    sum.add(chunk.rowids.begin(), chunk.rowids.size() * sizeof(std::int64_t));
    sum.add(chunk.groupings.begin(), chunk.groupings.size() * sizeof(std::size_t));
    sum.add(chunk.identifierEnds.begin(), chunk.identifierEnds.size() * sizeof(std::uint32_t));
    sum.add(chunk.identifiers.constData(), std::size_t(chunk.identifiers.size()));
    return sum.value();
}

// Whether the table's sizes and rows can be those of a copy `size` bytes long, in row order.
bool recordsFit(const TitleChunkRecord* records, std::uint64_t chunks, std::uint64_t size)
{
    std::uint64_t bytes = sizeof(TitleFileHeader) + paddedToWords(chunks * sizeof(TitleChunkRecord));
    std::int64_t lastRow = std::numeric_limits<std::int64_t>::min();
    for (std::uint64_t index = 0; index < chunks; ++index) {
        const TitleChunkRecord& record = records[index];
        // Rows rise within a chunk: its first and last are at least as far apart as it has entries.
        if (record.entries == 0 || record.entries > maximumChunkEntries || record.titleUnits > size ||
            record.identifierBytes > size || record.firstRow > record.lastRow ||
            std::uint64_t(record.lastRow) - std::uint64_t(record.firstRow) < record.entries - 1 ||
            (index > 0 && record.firstRow <= lastRow))
            return false;
        lastRow = record.lastRow;
        bytes += titlesPartBytes(record) + restPartBytes(record);
        if (bytes > size)
            return false;
    }
    return bytes == size;
}

} // namespace

struct SongTitleIndex::MappedCheck {
    enum State : std::uint8_t { unchecked, whole, damaged };
    std::int64_t firstRow = 0;
    std::int64_t lastRow = 0;
    std::uint64_t titlesChecksum = 0;
    std::uint64_t restChecksum = 0;
    std::atomic<std::uint8_t> titles{unchecked};
    std::atomic<std::uint8_t> rest{unchecked};

    // The part's standing, found by `isWhole` at the first ask. Two first asks at once may both check;
    // they find the same.
    template <class Check>
    static bool once(std::atomic<std::uint8_t>& state, Check isWhole)
    {
        auto found = state.load(std::memory_order_acquire);
        if (found == unchecked) {
            found = isWhole() ? whole : damaged;
            state.store(found, std::memory_order_release);
        }
        return found == whole;
    }
};

bool SongTitleIndex::Chunk::titlesIntact() const
{
    return !check || MappedCheck::once(check->titles, [this] {
        return titlesChecksum(*this) == check->titlesChecksum && SavedFileParts::endsFit(ends, std::uint64_t(titles.size()));
    });
}

bool SongTitleIndex::Chunk::restIntact() const
{
    return !check || MappedCheck::once(check->rest, [this] {
        if (restChecksum(*this) != check->restChecksum || !SavedFileParts::endsFit(identifierEnds, std::uint64_t(identifiers.size())) ||
            rowids[0] != check->firstRow || rowids.back() != check->lastRow)
            return false;
        for (std::size_t at = 1; at < rowids.size(); ++at)
            if (rowids[at - 1] >= rowids[at])
                return false;
        return true;
    });
}

std::int64_t SongTitleIndex::Chunk::firstRow() const
{
    return check ? check->firstRow : rowidAt(0);
}

SongTitleIndex::Chunks SongTitleIndex::sealedChunks() const
{
    Chunks sealed;
    sealed.reserve(chunks_.size());
    for (const auto& held : chunks_) {
        if (!held->intact())
            throw std::runtime_error("the search index copy read from is damaged");
        if (held->sealed) {
            sealed.push_back(held);
            continue;
        }
        // A chunk a patch changed holds whole entries until sealed.
        auto copy = std::make_shared<Chunk>(*held);
        copy->seal();
        sealed.push_back(std::move(copy));
    }
    return sealed;
}

void SongTitleIndex::save(const QString& path, const QByteArray& stamp) const
{
    if (std::size_t(stamp.size()) > titleStampCapacity)
        throw std::runtime_error("search index stamp too long");
    // Sealed once: the table and both areas are written from the same chunks.
    const Chunks chunks = sealedChunks();
    std::vector<TitleChunkRecord> records;
    records.reserve(chunks.size());
    for (const auto& chunk : chunks)
        records.push_back({chunk->size(), std::uint64_t(chunk->titles.size()), std::uint64_t(chunk->identifiers.size()),
                           chunk->rowids[0], chunk->rowids.back(), titlesChecksum(*chunk), restChecksum(*chunk)});
    TitleFileHeader header{};
    std::memcpy(header.magic, titleFileMagic, sizeof(titleFileMagic));
    header.format = titleFileFormat;
    header.stampLength = std::uint64_t(stamp.size());
    std::memcpy(header.stamp, stamp.constData(), std::size_t(stamp.size()));
    header.chunks = records.size();
    SavedFileParts::Checksum table;
    table.add(records.data(), records.size() * sizeof(TitleChunkRecord));
    header.tableChecksum = table.value();

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("opening the search index failed: " + file.errorString().toStdString());
    SavedFileParts::Writer writer(&file);
    writer.write(&header, sizeof(header));
    writer.write(records.data(), records.size() * sizeof(TitleChunkRecord));
    const auto write = [&](const auto& column) {
        writer.write(column.begin(), column.size() * sizeof(*column.begin()));
    };
    for (const auto& chunk : chunks) {
        write(chunk->ends);
        writer.write(chunk->titles.constData(), std::size_t(chunk->titles.size()) * sizeof(QChar));
    }
    for (const auto& chunk : chunks) {
        write(chunk->rowids);
        write(chunk->groupings);
        write(chunk->identifierEnds);
        writer.write(chunk->identifiers.constData(), std::size_t(chunk->identifiers.size()));
    }
    if (!file.commit())
        throw std::runtime_error("replacing the search index failed: " + file.errorString().toStdString());
}

std::shared_ptr<const SongTitleIndex> SongTitleIndex::load(const QString& path, const QByteArray& stamp,
                                                           std::uint64_t version)
{
    auto mapped = SavedFileParts::map(path, sizeof(TitleFileHeader));
    if (!mapped)
        return nullptr;
    SavedFileParts::Reader reader(mapped->data, mapped->size);
    TitleFileHeader header{};
    if (!reader.copy(header) || std::memcmp(header.magic, titleFileMagic, sizeof(titleFileMagic)) != 0 ||
        header.format != titleFileFormat || header.stampLength > titleStampCapacity ||
        QByteArrayView(header.stamp, qsizetype(header.stampLength)) != QByteArrayView(stamp) ||
        header.chunks > mapped->size / sizeof(TitleChunkRecord))
        return nullptr;
    reader.resetChecksum();
    const auto* records = reader.values<TitleChunkRecord>(header.chunks);
    if (!records || reader.checksum() != header.tableChecksum || !recordsFit(records, header.chunks, mapped->size))
        return nullptr;

    const std::shared_ptr<const void> backing = mapped->file;
    Chunks chunks;
    chunks.reserve(header.chunks);
    std::uint64_t titlesAt = sizeof(TitleFileHeader) + paddedToWords(header.chunks * sizeof(TitleChunkRecord));
    std::uint64_t restAt = titlesAt;
    for (std::uint64_t index = 0; index < header.chunks; ++index)
        restAt += titlesPartBytes(records[index]);
    for (std::uint64_t index = 0; index < header.chunks; ++index) {
        const TitleChunkRecord& record = records[index];
        const std::size_t entries = record.entries;
        auto chunk = std::make_shared<Chunk>();
        const uchar* titles = mapped->data + titlesAt;
        chunk->ends = Column(reinterpret_cast<const std::uint32_t*>(titles), entries);
        titles += paddedToWords(entries * sizeof(std::uint32_t));
        chunk->titles = QString::fromRawData(reinterpret_cast<const QChar*>(titles), qsizetype(record.titleUnits));
        const uchar* rest = mapped->data + restAt;
        chunk->rowids = Column(reinterpret_cast<const std::int64_t*>(rest), entries);
        rest += entries * sizeof(std::int64_t);
        chunk->groupings = Column(reinterpret_cast<const std::size_t*>(rest), entries);
        rest += entries * sizeof(std::size_t);
        chunk->identifierEnds = Column(reinterpret_cast<const std::uint32_t*>(rest), entries);
        rest += paddedToWords(entries * sizeof(std::uint32_t));
        chunk->identifiers = QByteArray::fromRawData(reinterpret_cast<const char*>(rest), qsizetype(record.identifierBytes));
        chunk->backing = backing;
        chunk->check = std::make_shared<MappedCheck>();
        chunk->check->firstRow = record.firstRow;
        chunk->check->lastRow = record.lastRow;
        chunk->check->titlesChecksum = record.titlesChecksum;
        chunk->check->restChecksum = record.restChecksum;
        chunk->sealed = true;
        titlesAt += titlesPartBytes(record);
        restAt += restPartBytes(record);
        chunks.push_back(std::move(chunk));
    }
    return std::shared_ptr<const SongTitleIndex>(new SongTitleIndex(version, std::move(chunks)));
}

} // namespace Tolva
