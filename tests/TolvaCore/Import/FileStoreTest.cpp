// Storing imported files: paths from tags stay inside the library, names never collide, equal files not copied.
#include "FolderTrees.h"
#include "ImportTestSupport.h"

#include "TolvaCore/Import/FileStore.h"
#include "TolvaCore/Import/ImportPaths.h"
#include "TolvaCore/Metadata/StagedCopyName.h"

#include "TolvaModel/Library/EntityStrings.h"

#include <QSet>

#include <thread>

using namespace Tolva;
using namespace ImportTesting;

namespace {

// Each test runs on a new object of this fixture, with its own TemporaryHome holding two sibling
// folders: library is the root handed to FileStore, outside stands for the user's own files. Both
// exist before a test body runs, because the tests list library and write below either. A file
// counts as the user's or as staging purely by where it lies under these paths.
class FileStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        library = home.path() + QStringLiteral("/Tolva");
        QDir().mkpath(library);
        outside = home.path() + QStringLiteral("/Outside");
        QDir().mkpath(outside);
    }

    // Builds song data from the path alone; no file is created there, so the path tests depend on
    // the tags they set and on the file name in the URL.
    SongDataContainer record(const QString& path) { return SongDataContainer(QUrl::fromLocalFile(path)); }

    TestSupport::TemporaryHome home;
    QString library;
    QString outside;
};

} // namespace

TEST_F(FileStoreTest, OrganisedPathsFollowTheTagsAndStayInside)
{
    const FileStore store(library);
    SongDataContainer data = record(outside + QStringLiteral("/x.mp3"));
    data.albumArtistName = QStringLiteral("AC/DC");
    data.albumTitle = QStringLiteral("Live: 1991");
    data.title = QStringLiteral("T.N.T.");
    data.albumTrackNumber = 3;
    // A slash or colon in a tag becomes an underscore, so AC/DC gives the one folder AC_DC and not
    // two. Track 3 is padded to 03. The title's own last dot is kept and the extension follows it,
    // hence the two dots in T.N.T..mp3.
    EXPECT_EQ(store.organizedPath(data), store.libraryFolder() + QStringLiteral("/Artists/AC_DC/Live_ 1991/03 T.N.T..mp3"));

    // No artist or album is set, so their placeholder names fill the two folder levels instead of
    // leaving them out. The source is called name, without a dot, and the expected path takes that
    // whole name as its extension.
    SongDataContainer unknown = record(outside + QStringLiteral("/name"));
    unknown.title = QStringLiteral("Title");
    unknown.albumTrackNumber = 1;
    EXPECT_EQ(store.organizedPath(unknown), store.libraryFolder() + QStringLiteral("/Artists/") + EntityStrings::unknownArtist()
                                                + u'/' + EntityStrings::unknownAlbum() + QStringLiteral("/01 Title.name"));

    SongDataContainer untitled = record(outside + QStringLiteral("/keep me.flac"));
    // Without a title the source's file name is used as it stands. The slash in the expected
    // ending matters: it rules out anything put in front of the name, such as a track number.
    EXPECT_TRUE(store.organizedPath(untitled).endsWith(QStringLiteral("/keep me.flac")));

    // Tags that try to climb out of the library folder.
    SongDataContainer hostile = record(outside + QStringLiteral("/x.flac"));
    // Joined as they are, these tags would give Artists/../../../etc: three steps up from Artists,
    // past the library and past the home folder that holds it.
    hostile.albumArtistName = QStringLiteral("..");
    hostile.albumTitle = QStringLiteral("../../etc");
    hostile.title = QStringLiteral("..");
    const QString path = store.organizedPath(hostile);
    EXPECT_TRUE(ImportPaths::isInside(library + QStringLiteral("/Artists"), path)) << path.toStdString();
    // Three slashes mean four parts: Artists, the artist, the album and the file. The slashes
    // inside the album title have therefore made no further folders, and no level has been lost.
    EXPECT_EQ(QDir(library).relativeFilePath(path).count(u'/'), 3);
}

TEST_F(FileStoreTest, UserFilesAreCopiedAndStagingFilesMoved)
{
    const FileStore store(library);
    copyFixture(outside + QStringLiteral("/mine.flac"));
    // The path returned is the one really used, which can differ from the one asked for, so the
    // comparison below goes through the result. It is asserted first because an empty optional
    // must not be dereferenced.
    const auto copied = store.store(outside + QStringLiteral("/mine.flac"), library + QStringLiteral("/mine.flac"));
    ASSERT_TRUE(copied);
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/mine.flac")));
    EXPECT_TRUE(FileStore::contentsEqual(*copied, outside + QStringLiteral("/mine.flac")));

    // A user's own folder called "Inbox" is not staging: its files are copied too.
    copyFixture(home.path() + QStringLiteral("/Inbox/user.flac"));
    ASSERT_TRUE(store.store(home.path() + QStringLiteral("/Inbox/user.flac"), library + QStringLiteral("/user.flac")));
    EXPECT_TRUE(QFileInfo::exists(home.path() + QStringLiteral("/Inbox/user.flac")));

    // The source's place decides between copying and moving. This one lies in .tolva-received
    // directly under the library, which is staging, so it has to be gone afterwards, while the two
    // sources above had to stay.
    copyFixture(library + QStringLiteral("/.tolva-received/delivered.flac"));
    ASSERT_TRUE(store.store(library + QStringLiteral("/.tolva-received/delivered.flac"), library + QStringLiteral("/delivered.flac")));
    EXPECT_FALSE(QFileInfo::exists(library + QStringLiteral("/.tolva-received/delivered.flac")));
    EXPECT_TRUE(QFileInfo::exists(library + QStringLiteral("/delivered.flac")));
}

TEST_F(FileStoreTest, TakenDestinationsGetNumberedNamesAndEqualFilesAreNotCopiedAgain)
{
    const FileStore store(library);
    // The plain name is taken by the fixture's bytes, and the two sources differ from it and from
    // each other. The first store therefore gets (1), and the second, finding (1) taken too, gets
    // (2). Swapping the calls would swap the numbers.
    copyFixture(library + QStringLiteral("/song.flac"));
    writeBytes(outside + QStringLiteral("/a/song.flac"), "different one");
    writeBytes(outside + QStringLiteral("/b/song.flac"), "different two");
    EXPECT_EQ(store.store(outside + QStringLiteral("/a/song.flac"), library + QStringLiteral("/song.flac")),
              store.libraryFolder() + QStringLiteral("/song (1).flac"));
    EXPECT_EQ(store.store(outside + QStringLiteral("/b/song.flac"), library + QStringLiteral("/song.flac")),
              store.libraryFolder() + QStringLiteral("/song (2).flac"));

    // Both files come from the same fixture and so hold equal bytes. The store answers with the
    // path already there, makes no (1), and leaves the source alone because it lies outside
    // staging.
    copyFixture(outside + QStringLiteral("/same.flac"));
    copyFixture(library + QStringLiteral("/same.flac"));
    EXPECT_EQ(store.store(outside + QStringLiteral("/same.flac"), library + QStringLiteral("/same.flac")), library + QStringLiteral("/same.flac"));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/same.flac")));
    EXPECT_FALSE(QFileInfo::exists(library + QStringLiteral("/same (1).flac")));

    // A numbered variant already in place stays where it is.
    EXPECT_EQ(store.store(library + QStringLiteral("/song (1).flac"), library + QStringLiteral("/song.flac")),
              library + QStringLiteral("/song (1).flac"));
}

// Files of one name from many folders, stored again: each finds the numbered copy it became, whether it
// is copied from the user's folder or moved out of staging.
TEST_F(FileStoreTest, AFileStoredBeforeUnderANumberedNameIsFoundThere)
{
    const FileStore store(library);
    const QString wanted = library + QStringLiteral("/01 Intro.flac");
    QStringList first;
    for (const char* album : {"A", "B", "C"}) {
        // The contents are "same size A", "same size B" and "same size C", 11 bytes each, so size
        // cannot tell them apart and only the bytes decide which numbered file belongs to which
        // source.
        writeBytes(outside + QStringLiteral("/%1/01 Intro.flac").arg(QLatin1String(album)), QByteArray("same size ") + album);
        // A failed store becomes an empty string, which keeps three entries in album order: at(0)
        // is A's place, at(1) B's and at(2) C's. The lookups below stay in range, and the failure
        // shows in the comparison that follows the loop.
        first << store.store(outside + QStringLiteral("/%1/01 Intro.flac").arg(QLatin1String(album)), wanted).value_or(QString());
    }
    EXPECT_EQ(first, (QStringList{wanted, library + QStringLiteral("/01 Intro (1).flac"), library + QStringLiteral("/01 Intro (2).flac")}));

    // The search has to pass the plain name, which holds A, and (1), which holds B, before it
    // meets equal bytes at (2). Stopping at the first taken name would add a fourth file.
    EXPECT_EQ(store.store(outside + QStringLiteral("/C/01 Intro.flac"), wanted), first.at(2));
    // The staged file has B's bytes but a path never seen before, so it can only be matched by
    // content. It is used up even though nothing was moved into place: the answer is B's old path
    // and the staged file is gone.
    writeBytes(library + QStringLiteral("/.tolva-received/01 Intro.flac"), "same size B");
    EXPECT_EQ(store.store(library + QStringLiteral("/.tolva-received/01 Intro.flac"), wanted), first.at(1));
    EXPECT_FALSE(QFileInfo::exists(library + QStringLiteral("/.tolva-received/01 Intro.flac")));
    EXPECT_FALSE(QFileInfo::exists(library + QStringLiteral("/01 Intro (3).flac")));

    // New bytes under the name take the first free number.
    writeBytes(outside + QStringLiteral("/D/01 Intro.flac"), "same size D");
    EXPECT_EQ(store.store(outside + QStringLiteral("/D/01 Intro.flac"), wanted), library + QStringLiteral("/01 Intro (3).flac"));
}

TEST_F(FileStoreTest, StoresRacingForOneNameNeverReplaceOneAnother)
{
    const FileStore store(library);
    constexpr int count = 8;
    // The contents run from "content 0" to "content 7", 9 bytes each. No two are equal, so no
    // thread may be answered with another's file, and the size gives no hint.
    for (int index = 0; index < count; ++index)
        writeBytes(outside + QStringLiteral("/%1/song.flac").arg(index), QByteArray("content ") + QByteArray::number(index));
    // Sized before the threads start, so the vector never grows while they run. Each thread writes
    // just the element of its own index, which needs no lock.
    std::vector<std::optional<QString>> stored(count);
    {
        std::vector<std::thread> threads;
        // The index is captured by value because the loop goes on changing it while the threads
        // run. The rest is captured by reference and outlives them, since they are joined before
        // this block ends.
        for (int index = 0; index < count; ++index)
            threads.emplace_back([&, index] {
                stored[index] = store.store(outside + QStringLiteral("/%1/song.flac").arg(index), library + QStringLiteral("/song.flac"));
            });
        // The joins must come before the vector of threads is destroyed: destroying a std::thread
        // that is still joinable ends the program. They also make the results ready to be read
        // below.
        for (std::thread& thread : threads)
            thread.join();
    }
    // Two checks work together here. The set reaches eight entries only if no path was handed out
    // twice, and reading each file back shows that the bytes at a path are still those of the
    // thread that was given it.
    QSet<QString> places;
    for (int index = 0; index < count; ++index) {
        ASSERT_TRUE(stored[index]);
        places.insert(*stored[index]);
        QFile file(*stored[index]);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("content ") + QByteArray::number(index));
    }
    EXPECT_EQ(places.size(), count);
}

TEST_F(FileStoreTest, TheFinalPathIsAnnouncedBeforeAnythingIsPutThere)
{
    const FileStore store(library);
    // Other bytes already hold the wanted name, so the path announced at the end has to be a
    // numbered one, not the path asked for.
    writeBytes(library + QStringLiteral("/taken.flac"), "already here");
    struct Case {
        QString source;
        const char* how;
    };
    // One source is copied and one is moved, as both ways must announce their path. The word in
    // how also goes into the bytes ("new copied", "new moved"): the cases share one library, and
    // equal bytes would let the second be answered with the file of the first.
    const std::vector<Case> cases{{outside + QStringLiteral("/taken.flac"), "copied"},
                                  {library + QStringLiteral("/.tolva-received/taken.flac"), "moved"}};
    for (const Case& each : cases) {
        writeBytes(each.source, QByteArray("new ") + each.how);
        std::vector<std::pair<QString, bool>> announced;
        // The callback notes whether the path exists at the very moment it is named; checking
        // after the store returned would find the file there either way. Returning true lets the
        // store go on, and false stops it.
        const std::optional<QString> stored = store.store(each.source, library + QStringLiteral("/taken.flac"), [&](const QString& path) {
            announced.emplace_back(path, QFileInfo::exists(path));
            return true;
        });
        ASSERT_TRUE(stored) << each.how;
        ASSERT_FALSE(announced.empty()) << each.how;
        // Just the last announcement is tied to the result. Any earlier ones are not held against
        // the store, so it may name a path and then settle on another.
        EXPECT_EQ(announced.back().first, *stored) << each.how;
        EXPECT_FALSE(announced.back().second) << each.how;
        EXPECT_NE(*stored, store.libraryFolder() + QStringLiteral("/taken.flac")) << each.how;
    }
}

// A copy has no name in the library folder until it is whole and noted: a stop at any point before
// leaves nothing there for the next launch to clear away.
TEST_F(FileStoreTest, ACopyStandsNowhereInTheFolderBeforeItIsPlaced)
{
    const FileStore store(library);
    const QString source = outside + QStringLiteral("/whole.flac");
    const QByteArray bytes(300 * 1024, '\x33');
    writeBytes(source, bytes);
    QStringList seenWhilePlacing;
    const std::optional<QString> stored = store.store(source, library + QStringLiteral("/whole.flac"), [&](const QString&) {
        // Taken inside the callback, when the path is known but not yet filled. The Hidden flag is
        // needed because QDir otherwise leaves out names that begin with a dot, and a half-done
        // copy could stand under such a name.
        seenWhilePlacing = QDir(library).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        return true;
    });
    ASSERT_EQ(stored, store.libraryFolder() + QStringLiteral("/whole.flac"));
    EXPECT_EQ(seenWhilePlacing, QStringList{});
    QFile copy(*stored);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), bytes);
    // Listed with the same filters once the copy is placed: the folder holds the finished file and
    // no second name beside it.
    EXPECT_EQ(QDir(library).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("whole.flac")});
}

// The import journal could not note the path: the file is neither copied nor moved, and nothing is
// left behind where it would have gone.
TEST_F(FileStoreTest, WhenThePathCannotBeNotedNothingIsPutThere)
{
    const FileStore store(library);
    // The first source would be copied and the second moved, and a refusal has to stop both.
    for (const QString& source : {outside + QStringLiteral("/refused.flac"), library + QStringLiteral("/.tolva-received/refused.flac")}) {
        writeBytes(source, "refused");
        QStringList announced;
        const std::optional<QString> stored = store.store(source, library + QStringLiteral("/refused.flac"), [&](const QString& path) {
            announced << path;
            return false;
        });
        EXPECT_FALSE(stored) << source.toStdString();
        // Exactly one path is announced. A refusal ends the store; it is not treated like a taken
        // name, after which a numbered one would be tried.
        EXPECT_EQ(announced, QStringList{store.libraryFolder() + QStringLiteral("/refused.flac")});
        EXPECT_TRUE(QFileInfo::exists(source)) << source.toStdString();
        // The filter asks for files, not folders, because in the second round the library rightly
        // still holds the .tolva-received folder.
        EXPECT_EQ(QDir(library).entryList(QDir::Files | QDir::Hidden), QStringList{}) << source.toStdString();
    }
}

TEST_F(FileStoreTest, DestinationsOutsideTheLibraryFolderAreRefused)
{
    const FileStore store(library);
    copyFixture(outside + QStringLiteral("/x.flac"));
    // As text this path begins with the library folder, so comparing prefixes would accept it.
    // Once the .. is resolved it names escaped.flac in the home folder, beside the library.
    EXPECT_FALSE(store.store(outside + QStringLiteral("/x.flac"), library + QStringLiteral("/../escaped.flac")));
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/escaped.flac")));
}

TEST_F(FileStoreTest, LeftoverPartialCopiesAreRemovedAndNothingElse)
{
    const FileStore store(library);
    // The partial lies two folders down, so the removal has to walk the tree and not just look at
    // the top. Its name is built from the prefix constant, so the test follows if that constant
    // changes.
    writeBytes(library + QStringLiteral("/Artists/A/") + QString::fromLatin1(ImportPaths::partialPrefix) + QStringLiteral("1234"), "half");
    copyFixture(library + QStringLiteral("/Artists/A/kept.flac"));
    EXPECT_EQ(store.removeLeftoverPartials(), 1);
    EXPECT_EQ(QDir(library + QStringLiteral("/Artists/A")).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.flac")});
}

// A copy keeps its source's size and times, so a later import knows it with a look at both files.
TEST_F(FileStoreTest, ACopyIsKnownByItsSourcesSizeAndTimeWithoutReadingEither)
{
    const FileStore store(library);
    const QString source = outside + QStringLiteral("/a/01 Intro.flac");
    // Another file of the same size at the flat name, older than the source.
    writeBytes(library + QStringLiteral("/01 Intro.flac"), "same size X");
    // The size equals the source's 11 bytes, so the modification time set here is the one thing
    // that tells this file from a copy without reading it.
    setFileTimes(library + QStringLiteral("/01 Intro.flac"), {1'500'000'000, 0});
    writeBytes(source, "same size A");
    setFileTimes(source, {1'600'000'000, 123'456'789});
    const std::optional<QString> stored = store.store(source, library + QStringLiteral("/01 Intro.flac"));
    ASSERT_EQ(stored, library + QStringLiteral("/01 Intro (1).flac"));
    EXPECT_EQ(modificationTime(*stored).tv_sec, 1'600'000'000);
    // The nanoseconds must survive too. A copy stamped with whole seconds would differ from its
    // source by 123,456,789 ns and not be known again.
    EXPECT_EQ(modificationTime(*stored).tv_nsec, 123'456'789);
    // The plain name is passed over: its size fits, but its time is 1,500,000,000 and not
    // 1,600,000,000. The (1) file agrees in both and is the answer.
    EXPECT_EQ(store.flatCopyOf(source), stored);
    // The source's bytes now differ from the copy's while size and time agree. A lookup that read
    // the files would answer differently here, so the unchanged result shows that it does not.
    replaceBytesKeepingSizeAndTime(source);
    EXPECT_EQ(store.flatCopyOf(source), stored);
}

TEST_F(FileStoreTest, AFileChangedSinceItWasCopiedIsNotTakenForTheCopy)
{
    struct Change {
        const char* name;
        std::function<void(const QString& source)> apply;
    };
    // Each change breaks one thing the lookup relies on. Touching moves the time by a single
    // nanosecond (789 to 790) and keeps the size; growing changes the size and keeps the time;
    // removing leaves no source to look at.
    const std::vector<Change> changes{
        {"touched", [](const QString& source) { setFileTimes(source, {1'600'000'000, 123'456'790}); }},
        {"grown, its time kept",
         [](const QString& source) {
             writeBytes(source, "same size A, and more");
             // The time is set after writing, since writing gives the file a new modification
             // time.
             setFileTimes(source, {1'600'000'000, 123'456'789});
         }},
        {"gone", [](const QString& source) { QFile::remove(source); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // Each case gets a library folder of its own. The sources are all called song.flac, so in
        // a shared folder the copies of earlier cases would be candidates for later ones.
        const QString folder = library + u'/' + QString::fromLatin1(change.name);
        const QString source = outside + u'/' + QString::fromLatin1(change.name) + QStringLiteral("/song.flac");
        writeBytes(source, "same size A");
        setFileTimes(source, {1'600'000'000, 123'456'789});
        const FileStore store(folder);
        QDir().mkpath(folder);
        ASSERT_TRUE(store.store(source, folder + QStringLiteral("/song.flac")));
        change.apply(source);
        EXPECT_EQ(store.flatCopyOf(source), std::nullopt);
    }
    // Nothing stored under its name.
    writeBytes(outside + QStringLiteral("/new.flac"), "same size A");
    // The folders of the cases above hold song.flac files with these same bytes. They do not
    // count, because the lookup goes by the file's name in the store's own folder.
    EXPECT_EQ(FileStore(library).flatCopyOf(outside + QStringLiteral("/new.flac")), std::nullopt);
}

TEST_F(FileStoreTest, CopiesThatDoNotMatchTheirSourceLeaveNothingBehind)
{
    EXPECT_FALSE(FileStore::copyVerified(outside + QStringLiteral("/missing.flac"), library + QStringLiteral("/missing.flac")));
    // A source whose reported size is not what reading it gives (as with a file cut short while it was
    // copied) is never taken for a whole copy.
    EXPECT_FALSE(FileStore::copyVerified(QStringLiteral("/proc/self/status"), library + QStringLiteral("/status.flac")));
    // Covers both failed copies. On Linux the status file reports a size of 0 while reading it
    // gives text, which is the mismatch wanted here. Hidden names are listed so that a dot-named
    // partial would show.
    EXPECT_TRUE(QDir(library).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(FileStoreTest, EmptyFoldersGoExceptThoseHoldingMoreThanAFinderFile)
{
    // Folder B holds nothing but the Finder's file and counts as empty, and with B gone A is empty
    // as well. C has the same file next to a song and must keep the song. E is empty, and D is
    // once E has gone, so the inner folders have to be handled first.
    writeBytes(library + QStringLiteral("/Artists/A/B/.DS_Store"), "x");
    writeBytes(library + QStringLiteral("/Artists/C/.DS_Store"), "x");
    writeBytes(library + QStringLiteral("/Artists/C/song.mp3"), "x");
    QDir().mkpath(library + QStringLiteral("/Artists/D/E"));
    FileStore::removeEmptyFolders(library + QStringLiteral("/Artists"));
    EXPECT_FALSE(QFileInfo::exists(library + QStringLiteral("/Artists/A")));
    EXPECT_FALSE(QFileInfo::exists(library + QStringLiteral("/Artists/D")));
    EXPECT_TRUE(QFileInfo::exists(library + QStringLiteral("/Artists/C/song.mp3")));
    EXPECT_TRUE(QFileInfo::exists(library + QStringLiteral("/Artists")));
}

namespace {
// Adds nothing to TreeTest, which supplies tree() and table(). The separate name gives these tests
// a suite of their own to instantiate.
class PartialCopyTrees : public FolderTrees::TreeTest {};
} // namespace

// Half-done copies are removed wherever the walk as given goes (hidden folders too), never behind a
// link to a folder.
TEST_P(PartialCopyTrees, LeftoverPartialsGoOnlyWhereTheWalkAsGivenGoes)
{
    // A set, because several listed files can share a folder and then yield the same partial path.
    // Its size is thus the number of distinct folders, which is what the removal is expected to
    // count.
    QSet<QString> inside;
    for (const QString& file : table().asGiven)
        inside.insert(QFileInfo(tree().root() + u'/' + file).absolutePath() + QStringLiteral("/.tolva-partial-left"));
    for (const QString& partial : inside)
        FolderTrees::file(partial);
    // Lies outside the root handed to the store, so a walk could come to it just by following a
    // link.
    const QString beyond = tree().outside() + QStringLiteral("/.tolva-partial-far");
    FolderTrees::file(beyond);
    EXPECT_EQ(FileStore(tree().root()).removeLeftoverPartials(), inside.size());
    for (const QString& partial : inside)
        EXPECT_FALSE(QFileInfo::exists(partial)) << partial.toStdString();
    EXPECT_TRUE(QFileInfo::exists(beyond));
}

// Runs the suite once for each tree in cases(), named by testName. Without this gtest would have
// no parameters to run it with.
INSTANTIATE_TEST_SUITE_P(Trees, PartialCopyTrees, ::testing::ValuesIn(FolderTrees::cases()), FolderTrees::testName);

TEST(StagedCopyNameTest, KnowsOnlyTheNamesATagWriteStages)
{
    // The accepted names begin with a dot, carry exactly six characters after the marker and end
    // there or in one extension. So a1B2c is too short, tar.gz has one extension too many, and a
    // bare final dot has an empty one. The older form also needs a title between the first dot and
    // its marker, which .tolva-Zx9Qw1.flac lacks.
    const std::vector<std::pair<std::string_view, bool>> cases{
        {".tolva-stage-a1B2c3.mp3", true},
        {".tolva-stage-a1B2c3", true},
        {".Song Title.tolva-Zx9Qw1.flac", true}, // an earlier version's form
        {".tolva-stage-a1B2c.mp3", false},       // five characters: not mkstemps'
        {".tolva-stage-a1B2c3.tar.gz", false},
        {".tolva-stage-a1B2c3.", false},
        {"Song.tolva-Zx9Qw1.flac", false},       // not hidden: not ours
        {".tolva-Zx9Qw1.flac", false},
        {".tolva-partial-abc", false},
        {"tolva-stage-a1B2c3.mp3", false},
        {".hidden.mp3", false},
    };
    for (const auto& [name, ours] : cases)
        EXPECT_EQ(StagedCopyName::matches(name), ours) << name;
}

TEST(FileStoreLeftoverTest, AKilledTagWritesStagedCopyGoesAndNothingElse)
{
    TestSupport::TemporaryHome home;
    const QString library = home.path() + QStringLiteral("/Tolva");
    const QString album = library + QStringLiteral("/Artist/Album");
    const QString stale = album + QStringLiteral("/.tolva-stage-a1B2c3.mp3");
    const QString earlier = album + QStringLiteral("/.01 Song.tolva-Zx9Qw1.mp3");
    // Fits the same name pattern as stale. What saves it is its age: its time is never set back,
    // so it looks like a write still going on.
    const QString underWay = album + QStringLiteral("/.tolva-stage-Q1w2E3.mp3");
    // Each of these misses part of the pattern: the first is an ordinary song, the second is
    // hidden but has no marker, the third has the marker but is not hidden.
    const QStringList users{album + QStringLiteral("/01 Song.mp3"), album + QStringLiteral("/.hidden.mp3"),
                            album + QStringLiteral("/Song.tolva-Zx9Qw1.mp3")};
    for (const QString& path : QStringList{stale, earlier, underWay} + users)
        FolderTrees::file(path);
    const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
    // Set back after the files are created, as creating them stamps the present time. QFile can
    // set a time only on an open file, hence the open.
    for (const QString& path : {stale, earlier}) {
        QFile aged(path);
        ASSERT_TRUE(aged.open(QIODevice::ReadWrite));
        ASSERT_TRUE(aged.setFileTime(hourAgo, QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(FileStore(library).removeLeftoverPartials(), 2);
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_FALSE(QFileInfo::exists(earlier));
    EXPECT_TRUE(QFileInfo::exists(underWay));
    for (const QString& path : users)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
}

TEST_F(FileStoreTest, APathStandsWhenItsNameIsListedInItsFolder)
{
    // Artists/B is written as a file without an extension, and Artists comes into being as a
    // folder on the way, so the table can ask about both kinds.
    for (const char* name : {"a.flac", "ab.flac", "Sigur Rós.flac", "Artists/A/01 Song.flac", "Artists/B"})
        writeBytes(library + u'/' + QString::fromUtf8(name), "x");
    const FileStore store(library);
    struct Case {
        const char* path;
        bool stands;
    };
    // The names that do not stand are near misses: b.flac is the end of ab.flac, a is the start of
    // a.flac, and one has a space too many. Artists/C asks for a file in a folder that does not
    // exist, which has to give false like any other absent name.
    const std::vector<Case> cases{
        {"a.flac", true},           {"ab.flac", true},       {"b.flac", false},        {"a", false},
        {"a.flac ", false},         {"Sigur Rós.flac", true}, {"Artists/A/01 Song.flac", true},
        {"Artists/A/02 Song.flac", false}, {"Artists/C/01 Song.flac", false}, {"Artists/B", true}, {"Artists", true},
    };
    std::vector<QString> paths;
    std::vector<bool> expected;
    for (const Case& each : cases) {
        paths.push_back(QString::fromUtf8(each.path));
        expected.push_back(each.stands);
    }
    // All paths go in with one call, and the flags come back one for each path in the order asked,
    // which is why expected is filled in step with paths.
    EXPECT_EQ(store.present(paths), expected);
    EXPECT_TRUE(store.present({}).empty());
}
