// Importing files: every format and awkward name once, known files not read again, the user's files untouched.
#include "ImportTestSupport.h"

#include "Support/FileSizeLimit.h"

#include "TolvaCore/Import/FileStore.h"
#include "TolvaCore/Import/ImportPaths.h"
#include "TolvaCore/Metadata/ConcurrentSongDataExtractor.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <fileref.h>
#include <tag.h>

#include <QDirIterator>
#include <QTemporaryDir>

#include <algorithm>
#include <future>

using namespace Tolva;
using namespace ImportTesting;

namespace {

// Files in every format, made once for the suite before any thread starts.
QTemporaryDir* media = nullptr;
QStringList formats{QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("ogg"), QStringLiteral("opus"),
                    QStringLiteral("wav"), QStringLiteral("aiff"), QStringLiteral("flac")};

class LocalFileImporterTest : public ImportFixture {
protected:
    static void SetUpTestSuite()
    {
        media = new QTemporaryDir;
        for (const QString& format : formats) {
            const bool made = makeMedia(media->path() + QStringLiteral("/tagged.") + format,
                                        {QStringLiteral("title=Song ") + format, QStringLiteral("artist=The Band"),
                                         QStringLiteral("album_artist=AC/DC"), QStringLiteral("album=../Up"),
                                         QStringLiteral("track=7")});
            if (!made)
                std::fprintf(stderr, "ffmpeg could not make a %s file\n", qPrintable(format));
        }
    }

    static void TearDownTestSuite()
    {
        delete media;
        media = nullptr;
    }

    // Audio files in awkward names, with broken ones and non-audio among them.
    void makeAwkwardFolder(const QString& folder)
    {
        QDir().mkpath(folder + QStringLiteral("/nested/deeper"));
        for (const QString& format : formats)
            ASSERT_TRUE(QFile::copy(media->path() + QStringLiteral("/tagged.") + format,
                                    folder + QStringLiteral("/nested/deeper/tagged.") + format));
        for (const QString& name : awkwardNames())
            copyFixture(folder + u'/' + name);
        writeBytes(folder + QStringLiteral("/broken.flac"), QByteArray(4096, '\x5a'));
        writeBytes(folder + QStringLiteral("/empty.mp3"), QByteArray());
        writeBytes(folder + QStringLiteral("/notes.txt"), "not audio");
        writeBytes(folder + QStringLiteral("/cover.jpg"), "not audio either");
        copyFixture(folder + QStringLiteral("/.Trash/thrown away.flac"));
    }

    static QStringList awkwardNames()
    {
        return {QStringLiteral("with spaces in it.flac"), QStringLiteral("100% loud.flac"),
                QStringLiteral("Sigur Rós – Hoppípolla.flac"), QStringLiteral("日本語の歌.flac"),
                QStringLiteral(".leading dot.flac"), QString(240, u'l') + QStringLiteral(".flac")};
    }

    std::vector<QString> filesUnder(const QString& folder)
    {
        std::vector<QString> files;
        QDirIterator walk(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (walk.hasNext())
            files.push_back(walk.next());
        return files;
    }
};

} // namespace

TEST_F(LocalFileImporterTest, ImportsEveryFormatAndAwkwardNameOnceLeavingTheUsersFilesInPlace)
{
    makeAwkwardFolder(incoming);
    const std::vector<QString> before = filesUnder(incoming);

    const LocalFileImporter::Summary first = importer->importNow({incoming});
    ASSERT_FALSE(first.failure) << first.failure->toStdString();
    const int expected = static_cast<int>(formats.size() + awkwardNames().size());
    EXPECT_EQ(first.added, expected);
    EXPECT_GE(first.unreadable, 1); // the broken FLAC at least
    EXPECT_FALSE(first.listingIncomplete);
    settle();

    // Every song names a file that is in place inside the library folder; the user's files are untouched.
    const std::vector<QString> ids = storedIDs();
    EXPECT_EQ(static_cast<int>(ids.size()), expected) << QStringList(ids.begin(), ids.end()).join(u'|').toStdString();
    for (const QString& id : ids) {
        EXPECT_FALSE(id.startsWith(u'/'));
        EXPECT_TRUE(QFileInfo(libraryFolder + u'/' + id).isFile()) << id.toStdString();
    }
    EXPECT_EQ(filesUnder(incoming), before);
    // A file without tags has no artist, album or genre (not empty ones); its title is its name.
    const SongPtr untagged = library->lookups().songForId(QStringLiteral("with spaces in it.flac"));
    ASSERT_TRUE(untagged);
    EXPECT_FALSE(untagged->artistName());
    EXPECT_FALSE(untagged->albumTitle());
    EXPECT_FALSE(untagged->genre());
    EXPECT_EQ(untagged->title(), "with spaces in it");

    // Again: nothing new.
    const LocalFileImporter::Summary second = importer->importNow({incoming});
    EXPECT_EQ(second.added, 0);
    EXPECT_EQ(second.duplicates, expected);
    settle();
    EXPECT_EQ(static_cast<int>(storedIDs().size()), expected);
}

TEST_F(LocalFileImporterTest, KnownFilesAreNotReadAgainATouchedOneIsAndEveryImportNamesItsSongs)
{
    ASSERT_TRUE(QFile::copy(media->path() + QStringLiteral("/tagged.flac"), incoming + QStringLiteral("/a.flac")));
    ASSERT_TRUE(QFile::copy(media->path() + QStringLiteral("/tagged.mp3"), incoming + QStringLiteral("/b.mp3")));
    auto sorted = [](std::vector<QString> ids) {
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    const std::vector<QString> both{QStringLiteral("a.flac"), QStringLiteral("b.mp3")};
    const ConcurrentSongDataExtractor& extractor = importer->extractor();
    MetadataCache& cache = importer->extractor().cache();

    const LocalFileImporter::Summary first = importer->importNow({incoming});
    EXPECT_EQ(first.added, 2);
    EXPECT_EQ(sorted(first.songIDs), both);
    EXPECT_EQ(extractor.filesRead(), 2);
    // What an imported file stands for is its copy from now on: the cache keeps nothing of the source.
    EXPECT_EQ(cache.statistics().currentSize, 0);
    const qint64 read = extractor.filesRead();

    // Already in the library: nothing is read or added, but the songs are still named (so they can be played).
    const LocalFileImporter::Summary second = importer->importNow({incoming});
    EXPECT_EQ(second.added, 0);
    EXPECT_EQ(second.duplicates, 2);
    EXPECT_EQ(sorted(second.songIDs), both);
    EXPECT_EQ(extractor.filesRead(), read);

    // A touched file is read again (and found to be the copy); the other is not read.
    QFile touched(incoming + QStringLiteral("/b.mp3"));
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime));
    touched.close();
    const LocalFileImporter::Summary third = importer->importNow({incoming});
    EXPECT_EQ(third.duplicates, 2);
    EXPECT_EQ(sorted(third.songIDs), both);
    EXPECT_EQ(extractor.filesRead(), read + 1);
    EXPECT_EQ(cache.statistics().currentSize, 0);
}

// A file imported before is known by its copy's size and time, without reading it: a file whose bytes
// are no longer audio still counts as the song it was. One whose size changed is read and stored beside
// the copy, which stays as it was.
TEST_F(LocalFileImporterTest, FilesImportedBeforeAreKnownByTheirCopiesWithoutBeingRead)
{
    ASSERT_TRUE(QFile::copy(media->path() + QStringLiteral("/tagged.flac"), incoming + QStringLiteral("/a.flac")));
    ASSERT_TRUE(QFile::copy(media->path() + QStringLiteral("/tagged.mp3"), incoming + QStringLiteral("/b.mp3")));
    ASSERT_EQ(importer->importNow({incoming}).added, 2);
    settle();
    QFile copy(libraryFolder + QStringLiteral("/b.mp3"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    const QByteArray copied = copy.readAll();
    copy.close();

    replaceBytesKeepingSizeAndTime(incoming + QStringLiteral("/a.flac"));
    const LocalFileImporter::Summary again = importer->importNow({incoming});
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.duplicates, 2);
    EXPECT_EQ(again.unreadable, 0);

    TagLib::FileRef retagged(QFile::encodeName(incoming + QStringLiteral("/b.mp3")).constData());
    ASSERT_FALSE(retagged.isNull());
    retagged.tag()->setTitle("Another song, a longer title");
    ASSERT_TRUE(retagged.save());
    const LocalFileImporter::Summary changed = importer->importNow({incoming});
    EXPECT_EQ(changed.added, 1);
    EXPECT_EQ(changed.duplicates, 1);
    settle();
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), copied);
    EXPECT_TRUE(QFileInfo::exists(libraryFolder + QStringLiteral("/b (1).mp3")));
    EXPECT_EQ(storedIDs().size(), 3u);
}

// Quitting during an import: the files in hand are stored and added with their songs, nothing else is
// read, and an import asked for afterwards does nothing.
TEST_F(LocalFileImporterTest, AStoppedImportAddsWhatItStoredAndNothingAfter)
{
    constexpr int files = 40;
    for (int index = 0; index < files; ++index)
        copyFixture(incoming + QStringLiteral("/track %1.flac").arg(index, 2, 10, QChar(u'0')));
    std::promise<void> firstStored;
    std::promise<void> released;
    const std::shared_future<void> release = released.get_future().share();
    importer->setStoredFileObserver([&](int count) {
        if (count == 1)
            firstStored.set_value();
        release.wait();
    });
    std::promise<LocalFileImporter::Summary> summary;
    importer->open({incoming}, {}, [&](const LocalFileImporter::Summary& done) { summary.set_value(done); });
    firstStored.get_future().wait();
    importer->extractor().stop(); // as the importer's stop does first, while a file is in hand
    released.set_value();
    importer->stop();
    settle();

    const LocalFileImporter::Summary stopped = summary.get_future().get();
    EXPECT_GE(stopped.added, 1);
    EXPECT_LT(stopped.added, files);
    const std::vector<QString> ids = storedIDs();
    EXPECT_EQ(static_cast<int>(ids.size()), stopped.added);
    for (const QString& id : ids)
        EXPECT_TRUE(QFileInfo(libraryFolder + u'/' + id).isFile()) << id.toStdString();

    const LocalFileImporter::Summary later = importer->importNow({incoming});
    EXPECT_EQ(later.found, 0);
    EXPECT_EQ(storedIDs().size(), ids.size());
}

// A folder of the user's that has the name of the library's delivery folder is the user's music.
TEST_F(LocalFileImporterTest, AUserFolderNamedLikeTheDeliveryFolderIsImported)
{
    copyFixture(incoming + QStringLiteral("/.tolva-received/kept.flac"));
    const LocalFileImporter::Summary summary = importer->importNow({incoming});
    EXPECT_EQ(summary.found, 1);
    EXPECT_EQ(summary.added, 1);
    EXPECT_TRUE(QFileInfo(libraryFolder + QStringLiteral("/kept.flac")).isFile());
    EXPECT_TRUE(QFileInfo(incoming + QStringLiteral("/.tolva-received/kept.flac")).isFile());
}

TEST_F(LocalFileImporterTest, OrganisedImportsUseSanitisedTagFolders)
{
    VeskKitCore::Defaults::setBool(true, VeskKitCore::Defaults::Key(QString::fromLatin1(LocalFileImporter::organizeKey)));
    ASSERT_TRUE(QFile::copy(media->path() + QStringLiteral("/tagged.mp3"), incoming + QStringLiteral("/x.mp3")));
    const LocalFileImporter::Summary summary = importer->importNow({incoming + QStringLiteral("/x.mp3")});
    EXPECT_EQ(summary.added, 1);
    settle();
    const std::vector<QString> ids = storedIDs();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids.front(), QStringLiteral("Artists/AC_DC/___Up/07 Song mp3.mp3"));
    EXPECT_TRUE(QFileInfo(libraryFolder + QStringLiteral("/Artists/AC_DC/___Up/07 Song mp3.mp3")).isFile());
}

TEST_F(LocalFileImporterTest, StagingFilesMoveAndOnlyStoredEntriesLeaveStaging)
{
    const QString received = libraryFolder + QStringLiteral("/.tolva-received");
    copyFixture(received + QStringLiteral("/good.flac"));
    writeBytes(received + QStringLiteral("/broken.flac"), QByteArray(2048, '\x01'));
    copyFixture(libraryFolder + QStringLiteral("/Inbox/opened.flac"));

    const LocalFileImporter::Summary summary = importer->importNow({received, libraryFolder + QStringLiteral("/Inbox")});
    EXPECT_EQ(summary.added, 2);
    EXPECT_FALSE(QFileInfo::exists(received + QStringLiteral("/good.flac")));
    EXPECT_TRUE(QFileInfo(libraryFolder + QStringLiteral("/good.flac")).isFile());
    // The file that could not be imported is still where it was delivered.
    EXPECT_TRUE(QFileInfo(received + QStringLiteral("/broken.flac")).isFile());
    // The emptied inbox is gone.
    EXPECT_FALSE(QFileInfo::exists(libraryFolder + QStringLiteral("/Inbox")));
}

TEST_F(LocalFileImporterTest, LaunchRecoveryRemovesHalfCopiesAndImportsWhatStagingHolds)
{
    writeBytes(libraryFolder + QStringLiteral("/") + QString::fromLatin1(ImportPaths::partialPrefix) + QStringLiteral("abc"), "half");
    copyFixture(libraryFolder + QStringLiteral("/.tolva-received/left behind.flac"));
    bool finished = false;
    LocalFileImporter::Summary summary;
    importer->recoverAfterLaunch([&](const LocalFileImporter::Summary& result) {
        summary = result;
        finished = true;
    });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return finished; }));
    EXPECT_EQ(summary.added, 1);
    EXPECT_FALSE(QFileInfo::exists(libraryFolder + QStringLiteral("/") + QString::fromLatin1(ImportPaths::partialPrefix) + QStringLiteral("abc")));
    EXPECT_TRUE(QFileInfo(libraryFolder + QStringLiteral("/left behind.flac")).isFile());
}

TEST_F(LocalFileImporterTest, MissingPathsMakeTheListingIncompleteAndImportNothing)
{
    const LocalFileImporter::Summary summary = importer->importNow({incoming + QStringLiteral("/gone")});
    EXPECT_TRUE(summary.listingIncomplete);
    EXPECT_EQ(summary.found, 0);
    EXPECT_FALSE(summary.failure);
}

TEST_F(LocalFileImporterTest, OpenAnswersOnTheMainQueue)
{
    copyFixture(incoming + QStringLiteral("/one.flac"));
    std::optional<LocalFileImporter::Summary> answer;
    importer->open({incoming}, [&](const LocalFileImporter::Summary& summary) { answer = summary; });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->added, 1);
}

TEST_F(LocalFileImporterTest, AnImportThatSkipsFilesPostsOneNoticeNamingThem)
{
    copyFixture(incoming + QStringLiteral("/good.flac"));
    writeBytes(incoming + QStringLiteral("/corrupt.flac"), QByteArray(4096, '\x5a'));
    TestSupport::HeardNotices notices;
    std::optional<LocalFileImporter::Summary> answer;
    importer->open({incoming}, [&](const LocalFileImporter::Summary& summary) { answer = summary; });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return answer.has_value(); }));
    settle();
    EXPECT_EQ(answer->added, 1);
    const std::vector<Notice> incomplete = notices.of(Notice::Kind::importIncomplete);
    ASSERT_EQ(incomplete.size(), 1u);
    EXPECT_TRUE(incomplete.front().detail.contains(QStringLiteral("corrupt.flac")));
    EXPECT_FALSE(incomplete.front().detail.contains(QStringLiteral("good.flac")));

    // An import that took every file says nothing.
    copyFixture(incoming + QStringLiteral("/Second/also good.flac"));
    importer->importNow({incoming + QStringLiteral("/Second")});
    settle();
    EXPECT_EQ(notices.of(Notice::Kind::importIncomplete).size(), 1u);
}

// Files from the inbox are moved, which writes nothing but the journal: with no file growing, the
// journal alone fails.
TEST_F(LocalFileImporterTest, AJournalThatCannotBeWrittenStopsTheImportBeforeAFileIsPlaced)
{
    const QString inbox = libraryFolder + QStringLiteral("/Inbox");
    copyFixture(inbox + QStringLiteral("/first.flac"));
    copyFixture(inbox + QStringLiteral("/second.flac"));
    TestSupport::HeardNotices notices;
    LocalFileImporter::Summary summary;
    {
        const TestSupport::FileSizeLimit nothingGrows(0);
        summary = importer->importNow({inbox});
    }
    settle();
    EXPECT_TRUE(summary.failure);
    EXPECT_EQ(summary.stored, 0);
    EXPECT_EQ(summary.added, 0);
    EXPECT_EQ(summary.failedToStore, 2);
    for (const QString& name : {QStringLiteral("first.flac"), QStringLiteral("second.flac")}) {
        EXPECT_TRUE(QFileInfo(inbox + u'/' + name).isFile()) << name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(libraryFolder + u'/' + name)) << name.toStdString();
    }
    EXPECT_TRUE(storedIDs().empty());
    EXPECT_EQ(notices.of(Notice::Kind::importIncomplete).size(), 1u);
}
