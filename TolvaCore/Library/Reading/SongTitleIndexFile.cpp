// The title index's file: a header, then each chunk's columns end to end, every part aligned to 8 bytes
// so that a mapped file is read in place.
#include "TolvaCore/Library/Reading/SongTitleIndex.h"

#include <QFile>
#include <QHashFunctions>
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

constexpr std::size_t paddedToWords(std::size_t bytes)
{
    return (bytes + 7) & ~std::size_t(7);
}

} // namespace

namespace TitleFile {

// The checksum of the parts after the header, taken part by part in file order.
class TitleFileChecksum {
public:
    void add(const void* data, std::size_t bytes)
    {
        value_ = qHashMulti(value_, bytes, qHashBits(data, bytes, 0x746f6c7661));
    }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 0;
};

} // namespace TitleFile

// Writes the parts with their padding, or (without a file) only takes their checksum.
class SongTitleIndex::FileWriter {
public:
    explicit FileWriter(QSaveFile* file) : file_(file) {}
    void write(const void* data, std::size_t bytes)
    {
        static constexpr char zeros[8] = {};
        checksum_.add(data, bytes);
        if (file_ && (file_->write(static_cast<const char*>(data), qint64(bytes)) != qint64(bytes) ||
                      file_->write(zeros, qint64(paddedToWords(bytes) - bytes)) != qint64(paddedToWords(bytes) - bytes)))
            throw std::runtime_error("writing the search index failed: " + file_->errorString().toStdString());
    }
    template <class T>
    void write(const Column<T>& values)
    {
        write(values.begin(), values.size() * sizeof(T));
    }
    std::uint64_t checksum() const { return checksum_.value(); }

private:
    QSaveFile* file_;
    TitleFile::TitleFileChecksum checksum_;
};

namespace {

// Reads parts of the mapped bytes in order; any part past the end makes the whole read fail.
class TitleFileReader {
public:
    TitleFileReader(const uchar* data, std::size_t size) : data_(data), size_(size) {}
    const uchar* take(std::size_t bytes)
    {
        if (bytes > size_ || paddedToWords(bytes) > size_ - offset_ || offset_ > size_)
            return nullptr;
        const uchar* at = data_ + offset_;
        offset_ += paddedToWords(bytes);
        checksum_.add(at, bytes);
        return at;
    }
    template <class T>
    bool copy(T& value)
    {
        const uchar* at = take(sizeof(T));
        if (at)
            std::memcpy(&value, at, sizeof(T));
        return at;
    }
    // `count` values of T in place; the parts are aligned to 8 bytes and the mapping to a page.
    template <class T>
    const T* values(std::size_t count)
    {
        static_assert(alignof(T) <= 8);
        if (count > size_ / sizeof(T))
            return nullptr;
        return reinterpret_cast<const T*>(take(count * sizeof(T)));
    }
    bool atEnd() const { return offset_ == size_; }
    // Of the parts taken since the last reset.
    std::uint64_t checksum() const { return checksum_.value(); }
    void resetChecksum() { checksum_ = {}; }

private:
    TitleFile::TitleFileChecksum checksum_;
    const uchar* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

// Each end within its text and no end before the one before it.
template <class Ends>
bool titleEndsFit(const Ends& ends, std::uint64_t length)
{
    qsizetype previous = 0;
    for (const qsizetype end : ends) {
        if (end < previous || std::uint64_t(end) > length)
            return false;
        previous = end;
    }
    return ends.empty() || std::uint64_t(ends.back()) == length;
}

} // namespace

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
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly) || file->size() < qint64(sizeof(TitleFileHeader)))
        return nullptr;
    const uchar* data = file->map(0, file->size());
    if (!data)
        return nullptr;
    TitleFileReader reader(data, std::size_t(file->size()));
    TitleFileHeader header{};
    if (!reader.copy(header) || std::memcmp(header.magic, titleFileMagic, sizeof(titleFileMagic)) != 0 || header.format != titleFileFormat ||
        header.stampLength > titleStampCapacity ||
        QByteArrayView(header.stamp, qsizetype(header.stampLength)) != QByteArrayView(stamp))
        return nullptr;
    reader.resetChecksum();
    const std::shared_ptr<const void> backing = file;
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
        if (!titleEndsFit(chunk->ends, sizes.titleUnits) || !titleEndsFit(chunk->identifierEnds, sizes.identifierBytes) ||
            sizes.titleUnits > std::uint64_t(file->size()) / 2)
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
