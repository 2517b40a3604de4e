// The title index's file: a header, then each chunk's columns end to end, every part aligned to 8 bytes
// so that a mapped file is read in place.
#include "TolvaCore/Library/Reading/SongTitleIndex.h"

#include "TolvaCore/Library/Reading/SavedFileParts.h"

#include <QFile>
#include <QSaveFile>

#include <cstring>
#include <limits>
#include <stdexcept>

namespace Tolva {

namespace {

constexpr char titleFileMagic[8] = {'T', 'o', 'l', 'v', 'a', 'S', 'T', 'I'};
// Raised whenever the layout or the folding of titles changes, so an older copy is never read.
constexpr std::uint64_t titleFileFormat = 1;
constexpr std::size_t titleStampCapacity = 64;

struct TitleFileHeader {
    char magic[8];
    std::uint64_t format;
    std::uint64_t stampLength;
    char stamp[titleStampCapacity];
    std::uint64_t chunks;
    // Of every part after the header, so a damaged title is never searched.
    std::uint64_t checksum;
};

struct TitleChunkSizes {
    std::uint64_t entries;
    std::uint64_t titleUnits;
    std::uint64_t identifierBytes;
};

} // namespace

// Writes the parts of every chunk, or only takes their checksum.
class SongTitleIndex::FileWriter : public SavedFileParts::Writer {
public:
    using SavedFileParts::Writer::Writer;
    using SavedFileParts::Writer::write;
    template <class T>
    void write(const Column<T>& values)
    {
        write(values.begin(), values.size() * sizeof(T));
    }
};

void SongTitleIndex::writeChunks(FileWriter& writer) const
{
    for (const auto& held : chunks_) {
        // A chunk a patch changed holds whole entries until sealed.
        Chunk unsealed;
        if (!held->sealed) {
            unsealed = *held;
            unsealed.seal();
        }
        const Chunk& chunk = held->sealed ? *held : unsealed;
        const TitleChunkSizes sizes{chunk.size(), std::uint64_t(chunk.titles.size()), std::uint64_t(chunk.identifiers.size())};
        writer.write(&sizes, sizeof(sizes));
        writer.write(chunk.rowids);
        writer.write(chunk.groupings);
        writer.write(chunk.ends);
        writer.write(chunk.identifierEnds);
        writer.write(chunk.titles.constData(), std::size_t(chunk.titles.size()) * sizeof(QChar));
        writer.write(chunk.identifiers.constData(), std::size_t(chunk.identifiers.size()));
    }
}

void SongTitleIndex::save(const QString& path, const QByteArray& stamp) const
{
    if (std::size_t(stamp.size()) > titleStampCapacity)
        throw std::runtime_error("search index stamp too long");
    TitleFileHeader header{};
    std::memcpy(header.magic, titleFileMagic, sizeof(titleFileMagic));
    header.format = titleFileFormat;
    header.stampLength = std::uint64_t(stamp.size());
    std::memcpy(header.stamp, stamp.constData(), std::size_t(stamp.size()));
    header.chunks = chunks_.size();
    // One pass for the checksum the header carries, one to write.
    FileWriter checksum(nullptr);
    writeChunks(checksum);
    header.checksum = checksum.checksum();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("opening the search index failed: " + file.errorString().toStdString());
    FileWriter writer(&file);
    writer.write(&header, sizeof(header));
    writeChunks(writer);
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
    if (!reader.copy(header) || std::memcmp(header.magic, titleFileMagic, sizeof(titleFileMagic)) != 0 || header.format != titleFileFormat ||
        header.stampLength > titleStampCapacity ||
        QByteArrayView(header.stamp, qsizetype(header.stampLength)) != QByteArrayView(stamp))
        return nullptr;
    reader.resetChecksum();
    const std::shared_ptr<const void> backing = mapped->file;
    Chunks chunks;
    std::int64_t lastRow = std::numeric_limits<std::int64_t>::min();
    for (std::uint64_t index = 0; index < header.chunks; ++index) {
        TitleChunkSizes sizes{};
        if (!reader.copy(sizes) || sizes.entries == 0)
            return nullptr;
        const auto* rowids = reader.values<std::int64_t>(sizes.entries);
        const auto* groupings = reader.values<std::size_t>(sizes.entries);
        const auto* ends = reader.values<qsizetype>(sizes.entries);
        const auto* identifierEnds = reader.values<qsizetype>(sizes.entries);
        if (!rowids || !groupings || !ends || !identifierEnds)
            return nullptr;
        auto chunk = std::make_shared<Chunk>();
        chunk->rowids = Column(rowids, sizes.entries);
        chunk->groupings = Column(groupings, sizes.entries);
        chunk->ends = Column(ends, sizes.entries);
        chunk->identifierEnds = Column(identifierEnds, sizes.entries);
        if (!SavedFileParts::endsFit(chunk->ends, sizes.titleUnits) || !SavedFileParts::endsFit(chunk->identifierEnds, sizes.identifierBytes) ||
            sizes.titleUnits > std::uint64_t(mapped->size) / 2)
            return nullptr;
        const uchar* titles = reader.take(sizes.titleUnits * sizeof(QChar));
        const uchar* identifiers = reader.take(sizes.identifierBytes);
        if (!titles || !identifiers)
            return nullptr;
        // The index keeps its entries in row order.
        for (const std::int64_t row : chunk->rowids) {
            if (row <= lastRow)
                return nullptr;
            lastRow = row;
        }
        chunk->titles = QString::fromRawData(reinterpret_cast<const QChar*>(titles), qsizetype(sizes.titleUnits));
        chunk->identifiers = QByteArray::fromRawData(reinterpret_cast<const char*>(identifiers), qsizetype(sizes.identifierBytes));
        chunk->backing = backing;
        chunk->sealed = true;
        chunks.push_back(std::move(chunk));
    }
    if (!reader.atEnd() || reader.checksum() != header.checksum)
        return nullptr;
    return std::shared_ptr<const SongTitleIndex>(new SongTitleIndex(version, std::move(chunks)));
}

} // namespace Tolva
