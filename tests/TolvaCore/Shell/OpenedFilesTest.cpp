#include "TolvaCore/Shell/OpenedFiles.h"

#include "../Import/ImportTestSupport.h"

#include "TolvaCore/Import/CommandLineOpen.h"
#include "TolvaModel/Entities/Song.h"

using namespace Tolva;
using namespace ImportTesting;

namespace {

class OpenedFilesTest : public ImportFixture {};

TEST_F(OpenedFilesTest, ASongOfTheLibraryIsFoundByItsFile)
{
    copyFixture(incoming + QStringLiteral("/one.flac"));
    ASSERT_EQ(importer->importNow({incoming}).added, 1);
    settle();
    const std::vector<QString> ids = storedIDs();
    ASSERT_EQ(ids.size(), 1u);
    const QString stored = libraryFolder + QLatin1Char('/') + ids.front();
    copyFixture(libraryFolder + QStringLiteral("/Loose/stray.flac")); // in the folder, not in the library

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
        const SongPtr song = OpenedFiles::songForFile(*library, testCase.path);
        EXPECT_EQ(song != nullptr, testCase.found) << testCase.path.toStdString();
        if (song)
            EXPECT_EQ(song->identifier(), ids.front());
    }
}

TEST_F(OpenedFilesTest, TheOpenRoadReadsTheOneClassifiersAnswer)
{
    copyFixture(incoming + QStringLiteral("/Album/one.flac"));
    writeBytes(incoming + QStringLiteral("/list.m3u"), "Album/one.flac\n");
    writeBytes(incoming + QStringLiteral("/notes.txt"), "x");
    const auto requests = IncomingRequests::classifyAll(
        {incoming + QStringLiteral("/Album"), incoming + QStringLiteral("/list.m3u"), incoming + QStringLiteral("/notes.txt"),
         QStringLiteral("tolva://next"), QStringLiteral("https://example.com/a.mp3")},
        incoming);
    const CommandLineOpen::Request request = CommandLineOpen::fromRequests(requests);
    EXPECT_EQ(request.importPaths, QStringList{incoming + QStringLiteral("/Album")});
    EXPECT_EQ(request.playlistFiles, QStringList{incoming + QStringLiteral("/list.m3u")});
    EXPECT_EQ(request.unusable, (QStringList{incoming + QStringLiteral("/notes.txt"), QStringLiteral("tolva://next"),
                                             QStringLiteral("https://example.com/a.mp3")}));
}

} // namespace
