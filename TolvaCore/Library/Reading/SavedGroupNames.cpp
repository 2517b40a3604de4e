// The file: a header, the key, then blocks of album or artist rows, each as it was handed to the writer,
// every part aligned to 8 bytes so that a mapped file is read in place. A block says its kind and rows;
// its numbers come first, then each text as its rows' ends and their UTF-16 end to end; the first text
// of a block is the fold a search scans.
#include "TolvaCore/Library/Reading/SavedGroupNames.h"

#include "TolvaCore/Library/Reading/ConcatenatedTexts.h"
#include "TolvaCore/Library/Reading/SavedFileParts.h"

#include <QSaveFile>

#include <cstring>
#include <limits>
#include <span>
#include <stdexcept>

namespace Tolva {

namespace {

// Eight letters without a terminating zero, so load compares them by length with memcmp before it
// trusts any number in the header.
constexpr char groupFileMagic[8] = {'T', 'o', 'l', 'v', 'a', 'S', 'G', 'N'};
// Raised whenever the layout, the rows or their folding change, so an older copy is never read.
constexpr std::uint64_t groupFileFormat = 3;

// Copied to and from the file byte for byte. Its seven parts of eight bytes leave no gaps, 56
// bytes in all, so the key written next starts on an 8-byte boundary.
struct GroupFileHeader {
    char magic[8];
    std::uint64_t format;
    std::uint64_t keyBytes;
    std::uint64_t albums;
    std::uint64_t artists;
    std::uint64_t blocks;
    // Of every part after the header.
    std::uint64_t checksum;
};

// These values are stored in the file. A block of another kind makes load refuse the whole copy,
// since its columns could not be told apart.
enum BlockKind : std::uint64_t { albumBlock = 1, artistBlock = 2 };

struct BlockHeader {
    std::uint64_t kind;
    std::uint64_t rows;
};

// The order of the columns in the file, shared by writer and loader. The fold must stay at 0,
// because forEachContaining scans texts[0] of either kind of block; the last enumerator is the
// number of columns.
enum AlbumText : std::size_t { albumFoldText, albumTitleText, albumArtistText, albumKeyText, songIDText, filenameText, assetURLText, albumTextCount };
enum AlbumNumber : std::size_t { flagsNumber, trackCountNumber, releaseYearNumber, albumNumberCount };
enum ArtistText : std::size_t { artistFoldText, artistNameText, artistTextCount };

// The bits of an album's flags.
constexpr std::int64_t compilationFlag = 1;
// An absent year is written as 0 and an absent text as an empty one, so these bits alone tell
// "none" from a real 0 or an empty string. A compilation with a year and a filename but nothing
// else has 1 + 2 + 8 = 11.
constexpr std::int64_t hasYearFlag = 2;
constexpr std::int64_t hasSongIDFlag = 4;
constexpr std::int64_t hasFilenameFlag = 8;
constexpr std::int64_t hasAssetURLFlag = 16;
constexpr std::int64_t systemLibraryItemFlag = 32;

// A table's columns as they are written, built from the rows.
struct TableParts {
    std::vector<std::vector<std::int64_t>> numbers;
    std::vector<QString> texts;
    // For each text column, the running length in QChars after each row, not the length of the row
    // itself.
    std::vector<std::vector<qsizetype>> ends;

    TableParts(std::size_t numberCount, std::size_t textCount) : numbers(numberCount), texts(textCount), ends(textCount) {}
    void addText(std::size_t column, const std::optional<QString>& text)
    {
        // An absent text adds no characters but still gets its end, which keeps every column
        // parallel to the rows. "ab", none, "cde" become the text "abcde" with the ends 2, 2, 5.
        if (text)
            texts[column].append(*text);
        ends[column].push_back(texts[column].size());
    }
    // Loader::block takes the parts in exactly this order: every number column, then for each text
    // its ends followed by its characters. A change here needs the same change there and a new
    // groupFileFormat.
    void write(SavedFileParts::Writer& writer) const
    {
        for (const auto& column : numbers)
            writer.write(column.data(), column.size() * sizeof(std::int64_t));
        for (std::size_t column = 0; column < texts.size(); ++column) {
            writer.write(ends[column].data(), ends[column].size() * sizeof(qsizetype));
            writer.write(texts[column].constData(), std::size_t(texts[column].size()) * sizeof(QChar));
        }
    }
};

// The music folder of the representative is not written; storedAlbumAt gets it from its caller
// instead.
TableParts albumParts(const StoredGroupRows::Answering& rows)
{
    TableParts parts(albumNumberCount, albumTextCount);
    for (std::size_t index = 0; index < rows.albums.size(); ++index) {
        const auto& [row, key, representative] = rows.albums[index];
        parts.addText(albumFoldText, rows.albumFolds[index]);
        parts.addText(albumTitleText, row.title);
        parts.addText(albumArtistText, row.albumArtistName);
        parts.addText(albumKeyText, key);
        parts.addText(songIDText, row.representativeSongID);
        parts.addText(filenameText, representative.filename);
        parts.addText(assetURLText, representative.assetURL);
        parts.numbers[flagsNumber].push_back((row.isCompilation ? compilationFlag : 0) | (row.releaseYear ? hasYearFlag : 0) |
                                       (row.representativeSongID ? hasSongIDFlag : 0) |
                                       (representative.filename ? hasFilenameFlag : 0) |
                                       (representative.assetURL ? hasAssetURLFlag : 0) |
                                       (representative.systemLibraryItem ? systemLibraryItemFlag : 0));
        parts.numbers[trackCountNumber].push_back(row.trackCount);
        parts.numbers[releaseYearNumber].push_back(row.releaseYear.value_or(0));
    }
    return parts;
}

TableParts artistParts(const StoredGroupRows::Answering& rows)
{
    // Artists have no number columns, and load passes 0 for them to match.
    TableParts parts(0, artistTextCount);
    for (std::size_t index = 0; index < rows.artistNames.size(); ++index) {
        parts.addText(artistFoldText, rows.artistFolds[index]);
        parts.addText(artistNameText, rows.artistNames[index]);
    }
    return parts;
}

} // namespace

// QSaveFile writes to a temporary file, so a copy already at the path stays whole until commit
// replaces it, and a writer dropped before that leaves it untouched.
SavedGroupNames::Writer::Writer(const QString& path, const QByteArray& key)
    : file_(path), parts_(&file_), keyBytes_(std::uint64_t(key.size()))
{
    if (!file_.open(QIODevice::WriteOnly))
        throw std::runtime_error("opening the saved album and artist names failed: " + file_.errorString().toStdString());
    // The header, known only once every block is written, is written over this at the end.
    const GroupFileHeader unknown{};
    // Written to the file directly and not through parts_, because the checksum must not cover the
    // header that will hold it. The key below is the first part it covers.
    if (file_.write(reinterpret_cast<const char*>(&unknown), sizeof(unknown)) != qint64(sizeof(unknown)))
        throw std::runtime_error("writing the saved album and artist names failed: " + file_.errorString().toStdString());
    parts_.write(key.constData(), std::size_t(key.size()));
}

// May be called once for each slice of the rows; every call appends at most one album block and
// one artist block, so the rows never need to be in memory all at once.
void SavedGroupNames::Writer::add(const StoredGroupRows::Answering& slice)
{
    // Checked before anything of the slice is written, as albumParts and artistParts index the
    // folds by the row's position and would read past a shorter list.
    if (slice.albumFolds.size() != slice.albums.size() || slice.artistFolds.size() != slice.artistNames.size())
        throw std::invalid_argument("every saved row needs its fold");
    const auto block = [&](BlockKind kind, std::size_t rows, const TableParts& parts) {
        // An empty block is left out because load refuses one: the length of a text is read from
        // its last end, which a block without rows does not have.
        if (rows == 0)
            return;
        const BlockHeader header{kind, rows};
        parts_.write(&header, sizeof(header));
        parts.write(parts_);
        ++blocks_;
    };
    block(albumBlock, slice.albums.size(), albumParts(slice));
    albums_ += slice.albums.size();
    block(artistBlock, slice.artistNames.size(), artistParts(slice));
    artists_ += slice.artistNames.size();
}

// Call it once, after the last add: only now are the counts and the checksum final. The header
// goes over the zeros at the start, then QSaveFile puts the finished file in place of the old one.
void SavedGroupNames::Writer::commit()
{
    GroupFileHeader header{};
    std::memcpy(header.magic, groupFileMagic, sizeof(groupFileMagic));
    header.format = groupFileFormat;
    header.keyBytes = keyBytes_;
    header.albums = albums_;
    header.artists = artists_;
    header.blocks = blocks_;
    header.checksum = parts_.checksum();
    if (!file_.seek(0) || file_.write(reinterpret_cast<const char*>(&header), sizeof(header)) != qint64(sizeof(header)))
        throw std::runtime_error("writing the saved album and artist names failed: " + file_.errorString().toStdString());
    if (!file_.commit())
        throw std::runtime_error("replacing the saved album and artist names failed: " + file_.errorString().toStdString());
}

void SavedGroupNames::save(const QString& path, const QByteArray& key, const StoredGroupRows::Answering& rows)
{
    Writer writer(path, key);
    writer.add(rows);
    writer.commit();
}

// Takes a block's columns in place, each checked to fit the file.
class SavedGroupNames::Loader {
public:
    explicit Loader(SavedFileParts::Reader& reader) : reader_(reader) {}

    // The block joins the table only after every column fits, so a failure part way adds nothing.
    // It needs at least one row, which load has checked.
    bool block(Table& table, std::size_t rows, std::size_t numberCount, std::size_t textCount)
    {
        Block block;
        block.rows = rows;
        for (std::size_t column = 0; column < numberCount; ++column) {
            const auto* numbers = reader_.values<std::int64_t>(rows);
            if (!numbers)
                return false;
            block.numbers.push_back(numbers);
        }
        for (std::size_t column = 0; column < textCount; ++column) {
            Texts texts;
            texts.rows = rows;
            texts.ends = reader_.values<qsizetype>(rows);
            if (!texts.ends)
                return false;
            const std::span<const qsizetype> ends(texts.ends, rows);
            const std::uint64_t units = std::uint64_t(ends.back());
            // endsFit refuses a negative or falling end, so a later row never gets a negative
            // length. The second test keeps the multiplication by the size of a QChar from
            // wrapping round to a small size that would seem to fit.
            if (!SavedFileParts::endsFit(ends, units) || units > std::numeric_limits<std::size_t>::max() / sizeof(QChar))
                return false;
            texts.units = reinterpret_cast<const QChar*>(reader_.take(std::size_t(units) * sizeof(QChar)));
            // A column whose texts are all empty takes zero bytes and still gets a pointer, so
            // null means only that the part runs past the end of the file.
            if (!texts.units)
                return false;
            block.texts.push_back(texts);
        }
        table.rows += rows;
        table.blocks.push_back(std::move(block));
        return true;
    }

private:
    // The same reader that load uses, so its position and checksum run on from block to block.
    SavedFileParts::Reader& reader_;
};

std::shared_ptr<const SavedGroupNames> SavedGroupNames::load(const QString& path, const QByteArray& key)
{
    auto mapped = SavedFileParts::map(path, sizeof(GroupFileHeader));
    if (!mapped)
        return nullptr;
    SavedFileParts::Reader reader(mapped->data, mapped->size);
    GroupFileHeader header{};
    if (!reader.copy(header) || std::memcmp(header.magic, groupFileMagic, sizeof(groupFileMagic)) != 0 ||
        header.format != groupFileFormat || header.keyBytes != std::uint64_t(key.size()))
        return nullptr;
    // Starts the sum at the key, where the writer started its own.
    reader.resetChecksum();
    const uchar* savedKey = reader.take(std::size_t(header.keyBytes));
    if (!savedKey || QByteArrayView(savedKey, key.size()) != QByteArrayView(key))
        return nullptr;
    // Each block takes at least its own header, so a larger count cannot be true and is refused
    // before the loop.
    const std::size_t most = mapped->size / sizeof(BlockHeader);
    if (header.blocks > most)
        return nullptr;
    auto names = std::shared_ptr<SavedGroupNames>(new SavedGroupNames());
    Loader loader(reader);
    for (std::uint64_t index = 0; index < header.blocks; ++index) {
        BlockHeader block{};
        // Every row has at least one 8-byte end in the file, which bounds the rows before any size
        // is computed from them.
        if (!reader.copy(block) || block.rows == 0 || block.rows > mapped->size / sizeof(std::int64_t))
            return nullptr;
        const auto rows = std::size_t(block.rows);
        const bool read = block.kind == albumBlock    ? loader.block(names->albums_, rows, albumNumberCount, albumTextCount)
                          : block.kind == artistBlock ? loader.block(names->artists_, rows, 0, artistTextCount)
                                                      : false;
        if (!read)
            return nullptr;
    }
    // The checksum does not cover the header, so its row counts are compared with the rows read.
    // The sum is complete only here, after the last part was taken; bytes left over also refuse
    // the copy.
    if (names->albums_.rows != header.albums || names->artists_.rows != header.artists || !reader.atEnd() ||
        reader.checksum() != header.checksum)
        return nullptr;
    // The blocks point straight into the mapping, so the file must live as long as the names do.
    names->backing_ = std::move(mapped->file);
    return names;
}

QStringView SavedGroupNames::Texts::at(std::size_t row) const
{
    // A text starts where the one before it ends: with the ends 2, 2, 5, row 1 is empty and row 2
    // has the three characters from 2.
    const qsizetype start = row == 0 ? 0 : ends[row - 1];
    return QStringView(units + start, ends[row] - start);
}

std::optional<QString> SavedGroupNames::Texts::optionalAt(std::size_t row, bool present) const
{
    return present ? std::optional(at(row).toString()) : std::nullopt;
}

template <class Found>
void SavedGroupNames::Table::forEachContaining(const QString& folded, Found found) const
{
    if (folded.isEmpty())
        return;
    for (const Block& block : blocks) {
        const Texts& folds = block.texts[0];
        // Scans the folds of a whole block as one run of characters, with the ends to tell the
        // rows apart. The last end is the length of the run, and exists because no loaded block is
        // empty.
        forEachTextContaining(QStringView(folds.units, folds.ends[block.rows - 1]),
                              std::span<const qsizetype>(folds.ends, block.rows), QStringView(folded),
                              [&](std::size_t row) { found(block, row); });
    }
}

std::vector<StoredGroupRows::StoredAlbum> SavedGroupNames::albumsContaining(const QString& folded,
                                                                            const std::optional<QString>& musicFolder) const
{
    std::vector<StoredGroupRows::StoredAlbum> found;
    for (const AlbumAt at : albumsAtContaining(folded))
        found.push_back(storedAlbumAt(at, musicFolder));
    return found;
}

std::vector<SavedGroupNames::AlbumAt> SavedGroupNames::albumsAtContaining(const QString& folded) const
{
    std::vector<AlbumAt> found;
    albums_.forEachContaining(folded, [&](const Block& block, std::size_t row) {
        // The block's index comes from its address, which works because forEachContaining hands
        // over a reference to the element of albums_.blocks itself, not a copy.
        found.push_back({std::uint32_t(&block - albums_.blocks.data()), std::uint32_t(row)});
    });
    return found;
}

// A view into the mapped file, valid only while this object lives. The position must come from
// albumsAtContaining of the same object, as it is not checked against the blocks.
QStringView SavedGroupNames::albumTitleAt(AlbumAt at) const
{
    return albums_.blocks[at.block].texts[albumTitleText].at(at.row);
}

QStringView SavedGroupNames::albumArtistAt(AlbumAt at) const
{
    return albums_.blocks[at.block].texts[albumArtistText].at(at.row);
}

bool SavedGroupNames::albumIsCompilationAt(AlbumAt at) const
{
    return (albums_.blocks[at.block].numbers[flagsNumber][at.row] & compilationFlag) != 0;
}

// Copies every text out of the mapping, so the album may outlive this object.
StoredGroupRows::StoredAlbum SavedGroupNames::storedAlbumAt(AlbumAt at, const std::optional<QString>& musicFolder) const
{
    const Block& block = albums_.blocks[at.block];
    const std::size_t row = at.row;
    const std::int64_t flag = block.numbers[flagsNumber][row];
    StoredGroupRows::StoredAlbum album;
    album.row.title = block.texts[albumTitleText].at(row).toString();
    album.row.albumArtistName = block.texts[albumArtistText].at(row).toString();
    album.row.isCompilation = (flag & compilationFlag) != 0;
    album.row.trackCount = int(block.numbers[trackCountNumber][row]);
    // Without the flag the year stays unset, and the 0 stored in its place is not read.
    if (flag & hasYearFlag)
        album.row.releaseYear = int(block.numbers[releaseYearNumber][row]);
    album.row.representativeSongID = block.texts[songIDText].optionalAt(row, flag & hasSongIDFlag);
    album.key = block.texts[albumKeyText].at(row).toString();
    album.representative = {musicFolder, (flag & systemLibraryItemFlag) != 0,
                            block.texts[filenameText].optionalAt(row, flag & hasFilenameFlag),
                            block.texts[assetURLText].optionalAt(row, flag & hasAssetURLFlag)};
    return album;
}

std::vector<QString> SavedGroupNames::artistNamesContaining(const QString& folded) const
{
    std::vector<QString> found;
    artists_.forEachContaining(folded, [&](const Block& block, std::size_t row) {
        found.push_back(block.texts[artistNameText].at(row).toString());
    });
    return found;
}

} // namespace Tolva
