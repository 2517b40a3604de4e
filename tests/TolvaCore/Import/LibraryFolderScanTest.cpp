// The library folder's scan walks by the library's rules and keeps songs outside it unless the user changed them.
#include "FolderTrees.h"
#include "ImportTestSupport.h"

#include "TolvaCore/Import/AudioFiles.h"
#include "TolvaCore/Import/ImportPaths.h"
#include "TolvaCore/Import/LibraryFolderScan.h"

#include <algorithm>

using namespace Tolva;
using namespace ImportTesting;

// Checks how the library folder's scan finds audio files and settles them against the paths the
// library already holds. The first test lists a temporary home, feeds that listing to
// reconcileStorageBase with the folder-changed flag off and then on, and passes the first outcome
// to filesToExtract. The parameterised test compares the listing with a table of expected files
// for each folder tree. The scan takes no path argument, so the files must be in the temporary
// home before it runs.
TEST(LibraryFolderScan, SongsOutsideTheFolderArePreservedUnlessTheUserChangedIt)
{
    TestSupport::TemporaryHome home;
    const QString folder = home.musicFolder() + QStringLiteral("/Tolva");
    copyFixture(folder + QStringLiteral("/known.flac"));
    copyFixture(folder + QStringLiteral("/new.flac"));
    copyFixture(folder + QStringLiteral("/.tolva-received/staged.flac"));
    // Its path begins with the same characters as the library folder's, so a bare prefix
    // comparison would wrongly count it as inside.
    copyFixture(home.musicFolder() + QStringLiteral("/Tolva2/sibling.flac"));

    const std::optional<LibraryFolderScan::Files> files = LibraryFolderScan::enumerateAudioFiles();
    ASSERT_TRUE(files);
    EXPECT_TRUE(files->complete);
    // Only known.flac and new.flac count: the staged file lies in a hidden folder and the sibling
    // outside the library folder.
    EXPECT_EQ(files->paths.size(), 2u);

    const QString resolvedFolder = QDir(folder).canonicalPath();
    const QString sibling = QDir(home.musicFolder()).canonicalPath() + QStringLiteral("/Tolva2/sibling.flac");
    const std::vector<QString> library{resolvedFolder + QStringLiteral("/known.flac"), sibling};

    // With the flag false, the sibling stays known although the listing lacks it, and is the one
    // song counted as preserved.
    const auto kept = LibraryFolderScan::reconcileStorageBase(*files, library, folder, false);
    EXPECT_EQ(kept.known, (std::vector<QString>{resolvedFolder + QStringLiteral("/known.flac"), sibling}));
    EXPECT_EQ(kept.newFiles, std::vector<QString>{resolvedFolder + QStringLiteral("/new.flac")});
    EXPECT_EQ(kept.preserved, 1);

    const auto changed = LibraryFolderScan::reconcileStorageBase(*files, library, folder, true);
    EXPECT_EQ(changed.known, std::vector<QString>{resolvedFolder + QStringLiteral("/known.flac")});
    EXPECT_EQ(changed.preserved, 0);

    // The time lies a day ahead of the files just written, and only the new file comes back, not
    // the known ones.
    const std::vector<QString> extract = LibraryFolderScan::filesToExtract(kept, QDateTime::currentDateTimeUtc().addDays(1));
    EXPECT_EQ(extract, std::vector<QString>{resolvedFolder + QStringLiteral("/new.flac")});
}

namespace {
class LibraryFolderTrees : public FolderTrees::TreeTest {
protected:
    void SetUp() override { makeTree(home.musicFolder(), QStringLiteral("Tolva"), {home.path()}); }
    TestSupport::TemporaryHome home;
};
} // namespace

// The library folder's scan walks as the library's update does: hidden entries left out, links to
// folders followed once, and a folder it cannot list makes the listing incomplete.
TEST_P(LibraryFolderTrees, TheLibraryFolderIsWalkedByTheLibrarysRules)
{
    const std::optional<LibraryFolderScan::Files> files = LibraryFolderScan::enumerateAudioFiles();
    ASSERT_TRUE(files);
    EXPECT_EQ(files->complete, table().complete);
    const QString& folder = tree().root();
    QStringList expected;
    for (const QString& file : table().library) {
        // The table also names files that aren't audio, which the scan must leave out.
        if (AudioFiles::isAudioFileName(QFileInfo(file).fileName()))
            expected << ImportPaths::resolved(folder + u'/' + file);
    }
    // Both sides are sorted, so the order of the walk doesn't matter.
    EXPECT_EQ(FolderTrees::sorted(QStringList(files->paths.begin(), files->paths.end())), FolderTrees::sorted(expected));
}

INSTANTIATE_TEST_SUITE_P(Trees, LibraryFolderTrees, ::testing::ValuesIn(FolderTrees::cases()), FolderTrees::testName);
