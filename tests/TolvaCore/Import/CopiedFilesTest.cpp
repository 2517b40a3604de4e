// A file copied into the library folder is noted with the size and time it had, so importing it again
// knows it by its listing alone; a file listed otherwise, or whose copy is gone, is looked at again.
#include "ImportTestSupport.h"

#include "TolvaCore/Import/CopiedFiles.h"
#include "TolvaCore/Import/ImportPaths.h"
#include "TolvaCore/Metadata/ConcurrentSongDataExtractor.h"

#include <SQLiteCpp/Database.h>

#include <QDateTime>

#include <functional>

#include <sys/stat.h>

using namespace Tolva;
using namespace ImportTesting;

namespace {

std::optional<SizeAndTime> stampOf(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return SizeAndTime::of(status);
}

class CopiedFilesTest : public ImportFixture {
protected:
    void SetUp() override
    {
        ImportFixture::SetUp();
        first = ImportPaths::resolved(incoming) + QStringLiteral("/first song.flac");
        second = ImportPaths::resolved(incoming) + QStringLiteral("/second song.flac");
        copyFixture(first);
        copyFixture(second);
        setFileTimes(first, {1'600'000'000, 100});
        setFileTimes(second, {1'600'000'100, 200});
    }

    std::vector<std::optional<CopiedFile>> rows(const std::vector<QString>& sources)
    {
        return CopiedFiles::find(*library->database(), sources);
    }

    // On the database queue, where the library writes.
    void execute(const char* statement)
    {
        library->runOnDatabaseQueueAndWait(
            [&] { library->database()->write("test", [&](SQLite::Database& db) { db.exec(statement); }); });
    }

    LocalFileImporter::Summary importAgain()
    {
        const LocalFileImporter::Summary summary = importer->importNow({incoming});
        settle();
        EXPECT_FALSE(summary.failure);
        return summary;
    }

    qint64 filesRead() const { return importer->extractor().filesRead(); }

    QString first;
    QString second;
};

} // namespace

TEST_F(CopiedFilesTest, ACopyNotesTheSizeAndTimeItWasMadeFrom)
{
    ASSERT_EQ(importAgain().added, 2);

    const std::vector<std::optional<CopiedFile>> noted = rows({first, second, incoming + QStringLiteral("/never.flac")});
    ASSERT_EQ(noted.size(), 3u);
    EXPECT_EQ(noted[0], (CopiedFile{first, *stampOf(first), QStringLiteral("first song.flac")}));
    EXPECT_EQ(noted[1], (CopiedFile{second, *stampOf(second), QStringLiteral("second song.flac")}));
    EXPECT_FALSE(noted[2]);
    EXPECT_EQ(noted[0]->stamp.nanoseconds, 100);

    // The row goes with its song.
    execute("DELETE FROM songs WHERE id = 'first song.flac'");
    EXPECT_FALSE(rows({first})[0]);
}

// The copy is the library's own from then on: changed by a tag edit in the library, or replaced, it
// does not make its source a new song. Only whether its name stands is looked at.
TEST_F(CopiedFilesTest, AFileImportedAgainIsKnownByItsListingWithoutALookAtItsCopy)
{
    ASSERT_EQ(importAgain().added, 2);
    const qint64 read = filesRead();
    const QString firstCopy = libraryFolder + QStringLiteral("/first song.flac");
    const QString secondCopy = libraryFolder + QStringLiteral("/second song.flac");
    writeBytes(firstCopy, "a copy edited in the library, its size and time are others");
    writeBytes(secondCopy, QByteArray(static_cast<qsizetype>(QFileInfo(second).size()), 'x'));
    ASSERT_EQ(::chmod(QFile::encodeName(secondCopy).constData(), 0), 0);

    const LocalFileImporter::Summary again = importAgain();
    ::chmod(QFile::encodeName(secondCopy).constData(), 0644);

    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.duplicates, 2);
    EXPECT_EQ(filesRead(), read);
    EXPECT_EQ(storedIDs(), (std::vector<QString>{QStringLiteral("first song.flac"), QStringLiteral("second song.flac")}));
    EXPECT_FALSE(QFileInfo::exists(libraryFolder + QStringLiteral("/first song (1).flac")));
}

// A source changed since its copy was made is read again; what it is then is noted, so the import after
// knows it by its listing.
TEST_F(CopiedFilesTest, AChangedSourceIsReadAgainAndNotedAsItIsNow)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> change;
        int added;
    };
    const std::vector<Case> cases{
        {"touched", [](const QString& path) { setFileTimes(path, {1'700'000'000, 7}); }, 0},
        {"grown", [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write("more bytes");
         }, 1},
    };
    ASSERT_EQ(importAgain().added, 2);
    for (const Case& scenario : cases) {
        SCOPED_TRACE(scenario.name);
        scenario.change(first);
        const qint64 read = filesRead();
        const LocalFileImporter::Summary changed = importAgain();
        EXPECT_EQ(filesRead(), read + 1);
        EXPECT_EQ(changed.added, scenario.added);
        EXPECT_EQ(changed.added + changed.duplicates, 2);
        ASSERT_TRUE(rows({first})[0]);
        EXPECT_EQ(rows({first})[0]->stamp, stampOf(first));

        const LocalFileImporter::Summary after = importAgain();
        EXPECT_EQ(filesRead(), read + 1);
        EXPECT_EQ(after.added, 0);
        EXPECT_EQ(after.duplicates, 2);
    }
}

TEST_F(CopiedFilesTest, ASongWhoseCopyIsGoneIsNotKnownByItsRow)
{
    ASSERT_EQ(importAgain().added, 2);
    const qint64 read = filesRead();
    const QString copy = libraryFolder + QStringLiteral("/first song.flac");
    ASSERT_TRUE(QFile::remove(copy));

    const LocalFileImporter::Summary again = importAgain();

    EXPECT_EQ(filesRead(), read + 1);
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.duplicates, 2);
    // Stored again where its song expects it.
    EXPECT_EQ(stampOf(copy), stampOf(first));
}

// A library whose songs were imported before copies were noted: they are known by their copies' looks,
// and noted then, so the next import needs no look.
TEST_F(CopiedFilesTest, SongsWithoutARowAreKnownByTheirCopiesAndNotedThen)
{
    ASSERT_EQ(importAgain().added, 2);
    execute("DELETE FROM copied_files");
    const qint64 read = filesRead();

    const LocalFileImporter::Summary again = importAgain();
    EXPECT_EQ(again.duplicates, 2);
    EXPECT_EQ(filesRead(), read);
    const std::vector<std::optional<CopiedFile>> noted = rows({first, second});
    EXPECT_EQ(noted[0], (CopiedFile{first, *stampOf(first), QStringLiteral("first song.flac")}));
    EXPECT_EQ(noted[1], (CopiedFile{second, *stampOf(second), QStringLiteral("second song.flac")}));

    // Known by the rows now: the copies' sizes and times no longer matter.
    writeBytes(libraryFolder + QStringLiteral("/first song.flac"), "edited");
    EXPECT_EQ(importAgain().duplicates, 2);
    EXPECT_EQ(filesRead(), read);
}
