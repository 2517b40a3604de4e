// Atomic files replace the old one whole; a cut write or a write over a folder leaves what was there.
#include "VeskKitCore/Storage/AtomicFile.h"

#include "Support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace VeskKitCore;

// Exercises write, read and moveAside on real files, each test in its own QTemporaryDir, which is
// deleted with its contents when the test ends. Results are judged by the bytes read back and,
// where leftovers matter, by listing the files in the folder. A failed write is expected as a
// thrown StorageError, while reading a missing file gives an empty optional.
TEST(AtomicFile, WritesCreateTheFolderAndReplaceTheFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nested/store.json"));
    AtomicFile::write(path, "first");
    AtomicFile::write(path, "second");
    EXPECT_EQ(AtomicFile::read(path), QByteArray("second"));
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("nested"))).entryList(QDir::Files), QStringList{QStringLiteral("store.json")})
        << "no temporary file is left behind";
}

TEST(AtomicFile, AWriteCutShortLeavesThePreviousFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.json"));
    AtomicFile::write(path, "good");
    {
        TestSupport::FileSizeLimit limit(8);
        // The new content is 4096 bytes against a limit of 8, while "good" was written before the
        // limit began.
        EXPECT_THROW(AtomicFile::write(path, QByteArray(4096, 'x')), StorageError);
    }
    EXPECT_EQ(AtomicFile::read(path), QByteArray("good"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("store.json")});
}

TEST(AtomicFile, AWriteOverAFolderFailsWithAnErrorAndKeepsTheFolder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("occupied"));
    // A child makes the folder non-empty, and looking for it at the end shows that the contents
    // were kept as well as the folder.
    QDir().mkpath(path + QStringLiteral("/inside"));
    try {
        AtomicFile::write(path, "data");
        // FAIL returns from the test at once, so a write that doesn't throw never gets as far as
        // the check of the inner folder.
        FAIL() << "writing over a folder must fail";
    } catch (const StorageError& error) {
        EXPECT_NE(error.message(), QString());
    }
    EXPECT_TRUE(QDir(path + QStringLiteral("/inside")).exists());
}

TEST(AtomicFile, MissingFileReadsAsNoneAndMoveAsideKeepsTheBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.json"));
    EXPECT_EQ(AtomicFile::read(path), std::nullopt);
    AtomicFile::write(path, "garbage");
    const QString aside = AtomicFile::moveAside(path);
    EXPECT_TRUE(aside.startsWith(path + QStringLiteral(".unreadable-")));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(AtomicFile::read(aside), QByteArray("garbage"));
    // Same path and same bytes as the first time, so the two aside names have to differ by
    // something other than the content.
    AtomicFile::write(path, "garbage");
    EXPECT_NE(AtomicFile::moveAside(path), aside) << "a second move never overwrites the first";
}
