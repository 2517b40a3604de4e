// The saved album and artist rows answer as the rows they were made from; a stale, damaged or foreign
// copy is never read.
#include "TolvaCore/Library/Reading/SavedGroupNames.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <type_traits>

using namespace Tolva;

namespace {

class SavedGroupNamesTest : public ::testing::Test {
protected:
    // Albums with every optional column present or absent in turn, artists with folds of their own.
    static StoredGroupRows::Answering rows(int count)
    {
        StoredGroupRows::Answering made;
        for (int index = 0; index < count; ++index) {
            StoredGroupRows::StoredAlbum album;
            album.row.title = QStringLiteral("Ålbum %1").arg(index);
            album.row.albumArtistName = index % 3 ? QStringLiteral("Artist %1").arg(index % 7) : QString();
            album.row.isCompilation = index % 5 == 0;
            album.row.trackCount = index + 1;
            if (index % 4)
                album.row.releaseYear = 1990 + index;
            if (index % 6)
                album.row.representativeSongID = QStringLiteral("song-%1").arg(index);
            album.key = QStringLiteral("ålbum %1|||artist %2").arg(index).arg(index % 7);
            album.representative.systemLibraryItem = index % 2 == 0;
            if (index % 3 != 1)
                album.representative.filename = QStringLiteral("A/é %1.mp3").arg(index);
            if (index % 3 != 2)
                album.representative.assetURL = QStringLiteral("file:///m/%1.flac").arg(index);
            made.albums.push_back(album);
            made.albumFolds.push_back(QStringLiteral("album %1").arg(index));
        }
        for (int index = 0; index < count / 2; ++index) {
            made.artistNames.push_back(QStringLiteral("Zoë %1").arg(index * 11));
            made.artistFolds.push_back(QStringLiteral("zoe %1").arg(index * 11));
        }
        return made;
    }

    // As the database answers: the rows whose fold contains `folded`, in order.
    static std::vector<std::size_t> containing(const std::vector<QString>& folds, const QString& folded)
    {
        std::vector<std::size_t> found;
        for (std::size_t index = 0; index < folds.size(); ++index)
            if (folds[index].contains(folded))
                found.push_back(index);
        return found;
    }

    QString path() const { return directory.path() + QStringLiteral("/Tolva Library.sqlite.groups"); }

    // As the database hands the rows over: at most `sliceRows` a slice, each of one kind, the albums first.
    void saveInSlices(const StoredGroupRows::Answering& made, std::size_t sliceRows) const
    {
        const auto part = [](const auto& all, std::size_t start, std::size_t end) {
            return std::decay_t<decltype(all)>(all.begin() + qsizetype(start), all.begin() + qsizetype(end));
        };
        SavedGroupNames::Writer writer(path(), "key-1");
        const auto sliced = [&](std::size_t rows, const auto& fill) {
            for (std::size_t start = 0; start < rows; start += sliceRows) {
                StoredGroupRows::Answering slice;
                fill(slice, start, std::min(start + sliceRows, rows));
                writer.add(slice);
            }
        };
        sliced(made.albums.size(), [&](StoredGroupRows::Answering& slice, std::size_t start, std::size_t end) {
            slice.albums = part(made.albums, start, end);
            slice.albumFolds = part(made.albumFolds, start, end);
        });
        sliced(made.artistNames.size(), [&](StoredGroupRows::Answering& slice, std::size_t start, std::size_t end) {
            slice.artistNames = part(made.artistNames, start, end);
            slice.artistFolds = part(made.artistFolds, start, end);
        });
        writer.commit();
    }

    static QByteArray bytesOf(const QString& file)
    {
        QFile read(file);
        return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
    }

    void overwrite(const QByteArray& bytes) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QTemporaryDir directory;
};

TEST_F(SavedGroupNamesTest, ACopyReadBackFindsWhatItsRowsHold)
{
    const auto made = rows(300);
    const std::optional<QString> folder = QStringLiteral("/music");
    // Written whole, or a slice at a time as the database hands the rows over: the albums', then the
    // artists', one row a slice at the least.
    for (const std::size_t sliceRows : {std::size_t(0), std::size_t(7), std::size_t(1)}) {
        if (sliceRows == 0)
            SavedGroupNames::save(path(), "key-1", made);
        else
            saveInSlices(made, sliceRows);
        const auto loaded = SavedGroupNames::load(path(), "key-1");
        ASSERT_TRUE(loaded) << sliceRows;
        EXPECT_EQ(loaded->albumCount(), made.albums.size());
        EXPECT_EQ(loaded->artistCount(), made.artistNames.size());
        // One letter, a text across the end of one fold and the start of the next, none, and each whole.
        for (const QString& text : {QStringLiteral("1"), QStringLiteral("29"), QStringLiteral("9a"), QStringLiteral("album 299"),
                                    QStringLiteral("zoe 1"), QStringLiteral("q")}) {
            const auto albums = loaded->albumsContaining(text, folder);
            const auto expected = containing(made.albumFolds, text);
            ASSERT_EQ(albums.size(), expected.size()) << text.toStdString() << " in slices of " << sliceRows;
            for (std::size_t at = 0; at < albums.size(); ++at) {
                StoredGroupRows::StoredAlbum row = made.albums[expected[at]];
                row.representative.folderPath = folder;
                EXPECT_EQ(albums[at].row, row.row) << text.toStdString();
                EXPECT_EQ(albums[at].key, row.key);
                EXPECT_EQ(albums[at].representative.folderPath, folder);
                EXPECT_EQ(albums[at].representative.systemLibraryItem, row.representative.systemLibraryItem);
                EXPECT_EQ(albums[at].representative.filename, row.representative.filename);
                EXPECT_EQ(albums[at].representative.assetURL, row.representative.assetURL);
            }
            std::vector<QString> artists;
            for (const std::size_t at : containing(made.artistFolds, text))
                artists.push_back(made.artistNames[at]);
            EXPECT_EQ(loaded->artistNamesContaining(text), artists) << text.toStdString() << " in slices of " << sliceRows;
        }
        EXPECT_GT(loaded->albumsContaining(QStringLiteral("1"), folder).size(), 100u);
    }
    const auto loaded = SavedGroupNames::load(path(), "key-1");
    ASSERT_TRUE(loaded);

    // Rows found outlive the copy and its file.
    const auto kept = loaded->artistNamesContaining(QStringLiteral("zoe 11"));
    ASSERT_TRUE(QFile::remove(path()));
    ASSERT_GE(kept.size(), 2u);
    EXPECT_EQ(kept[0], QStringLiteral("Zoë 11"));
    EXPECT_EQ(kept[1], QStringLiteral("Zoë 110"));

    SavedGroupNames::save(path(), "key-2", StoredGroupRows::Answering());
    const auto empty = SavedGroupNames::load(path(), "key-2");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->albumsContaining(QStringLiteral("a"), folder).empty());
    EXPECT_TRUE(empty->artistNamesContaining(QStringLiteral("a")).empty());
}

TEST_F(SavedGroupNamesTest, NoCopyIsReadUnlessItIsWholeAndOfThisKey)
{
    SavedGroupNames::save(path(), "key-1", rows(40));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    EXPECT_FALSE(SavedGroupNames::load(path(), "key-2")) << "stale";
    EXPECT_FALSE(SavedGroupNames::load(path(), "key-")) << "stale";
    EXPECT_FALSE(SavedGroupNames::load(directory.path() + QStringLiteral("/missing"), "key-1"));

    for (const qsizetype length : {qsizetype(0), qsizetype(55), qsizetype(56), qsizetype(64), qsizetype(80), whole.size() / 2,
                                   whole.size() - 8}) {
        overwrite(whole.left(length));
        EXPECT_FALSE(SavedGroupNames::load(path(), "key-1")) << "cut to " << length;
    }
    overwrite(whole + QByteArray(8, '\0'));
    EXPECT_FALSE(SavedGroupNames::load(path(), "key-1")) << "with bytes after the artists";
    // The header is 56 bytes and the key 8; then the albums' block of 16 bytes (its kind and rows), its
    // flags, track counts and years of 8 bytes each, then each text's ends and units.
    const struct {
        const char* what;
        qsizetype offset;
    } damages[] = {{"magic", 0},          {"format", 8},           {"album count", 24},          {"artist count", 32},
                   {"block count", 40},   {"checksum", 48},        {"key", 56},                  {"a block's kind", 64},
                   {"a block's rows", 72}, {"a flag", 80 + 8 * 3}, {"a year", 80 + 40 * 16},     {"a fold end", 80 + 40 * 24 + 8},
                   {"a fold", 80 + 40 * 32 + 6}};
    for (const auto& damage : damages) {
        QByteArray bytes = whole;
        bytes[damage.offset] = char(bytes[damage.offset] ^ 0x5a);
        overwrite(bytes);
        EXPECT_FALSE(SavedGroupNames::load(path(), "key-1")) << damage.what;
    }
    overwrite(whole);
    EXPECT_TRUE(SavedGroupNames::load(path(), "key-1"));

    // A writer given up before its commit leaves the copy as it was.
    {
        SavedGroupNames::Writer abandoned(path(), "key-1");
        abandoned.add(rows(3));
    }
    EXPECT_EQ(bytesOf(path()), whole);
}

} // namespace
