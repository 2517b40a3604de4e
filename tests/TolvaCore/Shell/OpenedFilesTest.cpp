// An opened file plays the library's song for it, or the one its import made, and adds nothing twice.
#include "TolvaCore/Shell/OpenedFiles.h"

#include "../Import/ImportTestSupport.h"

#include "TolvaCore/Shell/CommandLineOpen.h"
#include "TolvaModel/Entities/Song.h"

using namespace Tolva;
using namespace ImportTesting;

namespace {

// Adds nothing of its own: the importer, the library and the folders come from ImportFixture, and
// the class only gives these tests their own suite name.
class OpenedFilesTest : public ImportFixture {};

TEST_F(OpenedFilesTest, ASongOfTheLibraryIsFoundByItsFile)
{
    copyFixture(incoming + QStringLiteral("/one.flac"));
    ASSERT_EQ(importer->importNow({incoming}).added, 1);
    settle();
    const std::vector<QString> ids = storedIDs();
    // An assertion that ends the test, because the first element is read on the next line and an
    // empty list has none.
    ASSERT_EQ(ids.size(), 1u);
    // A song's identifier is its path relative to the library folder, so joining the two gives the
    // stored file.
    const QString stored = libraryFolder + QLatin1Char('/') + ids.front();
    copyFixture(libraryFolder + QStringLiteral("/Loose/stray.flac")); // in the folder, not in the library

    // The second path climbs out of the song's folder and back in, as in X/../X/one.flac. It names
    // the same file in other words, so comparing the raw text would miss it.
    const struct {
        QString path;
        bool found;
    } cases[] = {
        {stored, true},
        {QFileInfo(stored).absolutePath() + QStringLiteral("/../") + QFileInfo(stored).dir().dirName() + QLatin1Char('/') +
             QFileInfo(stored).fileName(),
         true},
        {libraryFolder + QStringLiteral("/Loose/stray.flac"), false},
        {QFileInfo(stored).absolutePath(), false}, // a folder
        {libraryFolder + QStringLiteral("/missing.flac"), false},
    };
    for (const auto& testCase : cases) {
        // A null pointer is the normal answer for a file the library does not hold, hence the
        // check before the identifier is read.
        const SongPtr song = OpenedFiles::songForFile(*library, testCase.path);
        EXPECT_EQ(song != nullptr, testCase.found) << testCase.path.toStdString();
        if (song) {
            EXPECT_EQ(song->identifier(), ids.front());
        }
    }
}

TEST_F(OpenedFilesTest, TheOpenRoadReadsTheOneClassifiersAnswer)
{
    copyFixture(incoming + QStringLiteral("/Album/one.flac"));
    writeBytes(incoming + QStringLiteral("/list.m3u"), "Album/one.flac\n");
    writeBytes(incoming + QStringLiteral("/notes.txt"), "x");
    // The input mixes a folder, a playlist file, a text file and two URLs, so that each list of
    // the request below receives something.
    const auto requests = IncomingRequests::classifyAll(
        {incoming + QStringLiteral("/Album"), incoming + QStringLiteral("/list.m3u"), incoming + QStringLiteral("/notes.txt"),
         QStringLiteral("tolva://next"), QStringLiteral("https://example.com/a.mp3")},
        incoming);
    // Sorts the classified requests into three lists. The track named inside the playlist file is
    // not added to the import paths, and the unusable entries keep the order and the text in which
    // they were given.
    const CommandLineOpen::Request request = CommandLineOpen::fromRequests(requests);
    EXPECT_EQ(request.importPaths, QStringList{incoming + QStringLiteral("/Album")});
    EXPECT_EQ(request.playlistFiles, QStringList{incoming + QStringLiteral("/list.m3u")});
    EXPECT_EQ(request.unusable, (QStringList{incoming + QStringLiteral("/notes.txt"), QStringLiteral("tolva://next"),
                                             QStringLiteral("https://example.com/a.mp3")}));
}

TEST_F(OpenedFilesTest, AFileOpenedOnItsOwnPlaysTheSongTheImportMadeOrFound)
{
    // Only this one file is imported at the start. The two copied further down are still unknown
    // to the library when the cases begin.
    copyFixture(incoming + QStringLiteral("/held.flac"));
    ASSERT_EQ(importer->importNow({incoming + QStringLiteral("/held.flac")}).added, 1);
    settle();
    const std::vector<QString> held = storedIDs();
    ASSERT_EQ(held.size(), 1u);
    copyFixture(incoming + QStringLiteral("/new/fresh.flac"));
    copyFixture(incoming + QStringLiteral("/Folder/only.flac"));

    // The three outcomes are the song already held, a song the import has just added, and no
    // playback at all, which is what opening a folder gives.
    enum class Plays { held, added, nothing };
    const struct {
        const char* name;
        QString path;
        Plays plays;
    } cases[] = {
        {"a song of the library, opened in the library folder", libraryFolder + QLatin1Char('/') + held.front(), Plays::held},
        {"a new file", incoming + QStringLiteral("/new/fresh.flac"), Plays::added},
        {"a folder", incoming + QStringLiteral("/Folder"), Plays::nothing},
    };
    // The cases run in order on one library, so what an earlier case adds is still there for the
    // later ones.
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto requests = IncomingRequests::classifyAll({testCase.path}, incoming);
        // Both callbacks write to this list and the counter by reference, so the work has to
        // finish within the pass, before they go out of scope.
        std::vector<SongPtr> played;
        // Whatever the import brought, it ends once (a launch's held passes wait for it).
        int ended = 0;
        // Takes two callbacks: one is given the song to play, the other is told that the import
        // has ended. The end must come first and exactly once, even when nothing is played.
        OpenedFiles::importAndPlay(
            CommandLineOpen::fromRequests(requests), importer, library, [&](const SongPtr& song) { played.push_back(song); },
            [&] {
                EXPECT_TRUE(played.empty()) << "the end is told before the song plays";
                ++ended;
            });
        // The import and the look-up on the import queue, then one hop: the song on the main queue.
        importer->drain();
        // When nothing should play there is no event to wait for, so the loop turns for 20 ms to
        // let a wrong playback show itself. The other cases wait until a song arrives.
        if (testCase.plays == Plays::nothing)
            TestSupport::processEventsFor(std::chrono::milliseconds(20));
        else
            ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !played.empty(); }));
        ASSERT_EQ(played.size(), testCase.plays == Plays::nothing ? 0u : 1u);
        settle();
        // Counted a second time after settling, so that a late second playback is caught too.
        ASSERT_EQ(played.size(), testCase.plays == Plays::nothing ? 0u : 1u);
        EXPECT_EQ(ended, 1);
        if (testCase.plays == Plays::held) {
            EXPECT_EQ(played.front()->identifier(), held.front());
        }
        if (testCase.plays == Plays::added) {
            // A new file must give a song with another identifier, whose file now lies in the
            // library folder.
            EXPECT_NE(played.front()->identifier(), held.front());
            EXPECT_TRUE(QFileInfo(libraryFolder + QLatin1Char('/') + played.front()->identifier()).isFile());
        }
    }
    // Opening a song the library holds added nothing.
    EXPECT_EQ(storedIDs().size(), 3u);
}

} // namespace
