// The file: a header, the key, then the albums' and the artists' columns, every part aligned to 8 bytes
// so that a mapped file is read in place. A table's numbers come first, then each text as its rows'
// ends and their UTF-16 end to end; the first text of a table is the fold a search scans.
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

constexpr char groupFileMagic[8] = {'T', 'o', 'l', 'v', 'a', 'S', 'G', 'N'};
// Raised whenever the layout, the rows or their folding change, so an older copy is never read.
constexpr std::uint64_t groupFileFormat = 1;

struct GroupFileHeader {
    char magic[8];
    std::uint64_t format;
    std::uint64_t keyBytes;
    std::uint64_t albums;
    std::uint64_t artists;
    // Of every part after the header.
    std::uint64_t checksum;
};

enum AlbumText : std::size_t { albumFoldText, albumTitleText, albumArtistText, albumKeyText, songIDText, filenameText, assetURLText, albumTextCount };
enum AlbumNumber : std::size_t { flagsNumber, trackCountNumber, releaseYearNumber, albumNumberCount };
enum ArtistText : std::size_t { artistFoldText, artistNameText, artistTextCount };

// The bits of an album's flags.
constexpr std::int64_t compilationFlag = 1;
constexpr std::int64_t hasYearFlag = 2;
constexpr std::int64_t hasSongIDFlag = 4;
constexpr std::int64_t hasFilenameFlag = 8;
constexpr std::int64_t hasAssetURLFlag = 16;
constexpr std::int64_t systemLibraryItemFlag = 32;

// A table's columns as they are written, built from the rows.
struct TableParts {
    std::vector<std::vector<std::int64_t>> numbers;
    std::vector<QString> texts;
    std::vector<std::vector<qsizetype>> ends;

    TableParts(std::size_t numberCount, std::size_t textCount) : numbers(numberCount), texts(textCount), ends(textCount) {}
    void addText(std::size_t column, const std::optional<QString>& text)
    {
        if (text)
            texts[column].append(*text);
        ends[column].push_back(texts[column].size());
    }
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
    TableParts parts(0, artistTextCount);
    for (std::size_t index = 0; index < rows.artistNames.size(); ++index) {
        parts.addText(artistFoldText, rows.artistFolds[index]);
        parts.addText(artistNameText, rows.artistNames[index]);
    }
    return parts;
}

} // namespace

void SavedGroupNames::save(const QString& path, const QByteArray& key, const StoredGroupRows::Answering& rows)
{
    if (rows.albumFolds.size() != rows.albums.size() || rows.artistFolds.size() != rows.artistNames.size())
        throw std::invalid_argument("every saved row needs its fold");
    const TableParts albums = albumParts(rows);
    const TableParts artists = artistParts(rows);
    const auto writeParts = [&](SavedFileParts::Writer& writer) {
        writer.write(key.constData(), std::size_t(key.size()));
        albums.write(writer);
        artists.write(writer);
    };
    GroupFileHeader header{};
    std::memcpy(header.magic, groupFileMagic, sizeof(groupFileMagic));
    header.format = groupFileFormat;
    header.keyBytes = std::uint64_t(key.size());
    header.albums = rows.albums.size();
    header.artists = rows.artistNames.size();
    // One pass for the checksum the header carries, one to write.
    SavedFileParts::Writer checksum(nullptr);
    writeParts(checksum);
    header.checksum = checksum.checksum();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("opening the saved album and artist names failed: " + file.errorString().toStdString());
    SavedFileParts::Writer writer(&file);
    writer.write(&header, sizeof(header));
    writeParts(writer);
    if (!file.commit())
        throw std::runtime_error("replacing the saved album and artist names failed: " + file.errorString().toStdString());
}

// Takes a table's columns in place, each checked to fit the file.
class SavedGroupNames::Loader {
public:
    explicit Loader(SavedFileParts::Reader& reader) : reader_(reader) {}

    bool table(Table& table, std::size_t rows, std::size_t numberCount, std::size_t textCount)
    {
        table.rows = rows;
        for (std::size_t column = 0; column < numberCount; ++column) {
            const auto* numbers = reader_.values<std::int64_t>(rows);
            if (!numbers)
                return false;
            table.numbers.push_back(numbers);
        }
        for (std::size_t column = 0; column < textCount; ++column) {
            Texts texts;
            texts.rows = rows;
            texts.ends = reader_.values<qsizetype>(rows);
            if (!texts.ends)
                return false;
            const std::span<const qsizetype> ends(texts.ends, rows);
            const std::uint64_t units = rows == 0 ? 0 : std::uint64_t(ends.back());
            if (!SavedFileParts::endsFit(ends, units) || units > std::numeric_limits<std::size_t>::max() / sizeof(QChar))
                return false;
            texts.units = reinterpret_cast<const QChar*>(reader_.take(std::size_t(units) * sizeof(QChar)));
            if (!texts.units)
                return false;
            table.texts.push_back(texts);
        }
        return true;
    }

private:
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
    reader.resetChecksum();
    const uchar* savedKey = reader.take(std::size_t(header.keyBytes));
    if (!savedKey || QByteArrayView(savedKey, key.size()) != QByteArrayView(key))
        return nullptr;
    const std::size_t most = mapped->size / sizeof(std::int64_t);
    if (header.albums > most || header.artists > most)
        return nullptr;
    auto names = std::shared_ptr<SavedGroupNames>(new SavedGroupNames());
    Loader loader(reader);
    if (!loader.table(names->albums_, std::size_t(header.albums), albumNumberCount, albumTextCount) ||
        !loader.table(names->artists_, std::size_t(header.artists), 0, artistTextCount) || !reader.atEnd() ||
        reader.checksum() != header.checksum)
        return nullptr;
    names->backing_ = std::move(mapped->file);
    return names;
}

QStringView SavedGroupNames::Texts::at(std::size_t row) const
{
    const qsizetype start = row == 0 ? 0 : ends[row - 1];
    return QStringView(units + start, ends[row] - start);
}

std::optional<QString> SavedGroupNames::Texts::optionalAt(std::size_t row, bool present) const
{
    return present ? std::optional(at(row).toString()) : std::nullopt;
}

std::vector<std::size_t> SavedGroupNames::Table::containing(const QString& folded) const
{
    std::vector<std::size_t> found;
    if (folded.isEmpty() || rows == 0)
        return found;
    const Texts& folds = texts[0];
    forEachTextContaining(QStringView(folds.units, folds.ends[rows - 1]), std::span<const qsizetype>(folds.ends, rows),
                          QStringView(folded), [&](std::size_t row) { found.push_back(row); });
    return found;
}

std::vector<StoredGroupRows::StoredAlbum> SavedGroupNames::albumsContaining(const QString& folded,
                                                                            const std::optional<QString>& musicFolder) const
{
    std::vector<StoredGroupRows::StoredAlbum> found;
    const std::vector<std::size_t> rows = albums_.containing(folded);
    found.reserve(rows.size());
    for (const std::size_t row : rows) {
        const std::int64_t flag = albums_.numbers[flagsNumber][row];
        StoredGroupRows::StoredAlbum album;
        album.row.title = albums_.texts[albumTitleText].at(row).toString();
        album.row.albumArtistName = albums_.texts[albumArtistText].at(row).toString();
        album.row.isCompilation = (flag & compilationFlag) != 0;
        album.row.trackCount = int(albums_.numbers[trackCountNumber][row]);
        if (flag & hasYearFlag)
            album.row.releaseYear = int(albums_.numbers[releaseYearNumber][row]);
        album.row.representativeSongID = albums_.texts[songIDText].optionalAt(row, flag & hasSongIDFlag);
        album.key = albums_.texts[albumKeyText].at(row).toString();
        album.representative = {musicFolder, (flag & systemLibraryItemFlag) != 0,
                                albums_.texts[filenameText].optionalAt(row, flag & hasFilenameFlag),
                                albums_.texts[assetURLText].optionalAt(row, flag & hasAssetURLFlag)};
        found.push_back(std::move(album));
    }
    return found;
}

std::vector<QString> SavedGroupNames::artistNamesContaining(const QString& folded) const
{
    std::vector<QString> found;
    const std::vector<std::size_t> rows = artists_.containing(folded);
    found.reserve(rows.size());
    for (const std::size_t row : rows)
        found.push_back(artists_.texts[artistNameText].at(row).toString());
    return found;
}

} // namespace Tolva
