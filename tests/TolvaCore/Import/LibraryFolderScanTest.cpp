#include "ImportTestSupport.h"

#include "TolvaCore/Import/LibraryFolderScan.h"

#include <algorithm>

using namespace Tolva;
using namespace ImportTesting;

TEST(LibraryFolderScan, SongsOutsideTheFolderArePreservedUnlessTheUserChangedIt)
{
    TestSupport::TemporaryHome home;
    const QString folder = home.musicFolder() + QStringLiteral("/Tolva");
    copyFixture(folder + QStringLiteral("/known.flac"));
    copyFixture(folder + QStringLiteral("/new.flac"));
    copyFixture(folder + QStringLiteral("/.tolva-received/staged.flac"));
    copyFixture(home.musicFolder() + QStringLiteral("/Tolva2/sibling.flac"));

    const std::optional<LibraryFolderScan::Files> files = LibraryFolderScan::enumerateAudioFiles();
    ASSERT_TRUE(files);
    EXPECT_TRUE(files->complete);
    EXPECT_EQ(files->paths.size(), 2u);

    const QString resolvedFolder = QDir(folder).canonicalPath();
    const QString sibling = QDir(home.musicFolder()).canonicalPath() + QStringLiteral("/Tolva2/sibling.flac");
    const std::vector<QString> library{resolvedFolder + QStringLiteral("/known.flac"), sibling};

    const auto kept = LibraryFolderScan::reconcileStorageBase(*files, library, folder, false);
    EXPECT_EQ(kept.known, (std::vector<QString>{resolvedFolder + QStringLiteral("/known.flac"), sibling}));
    EXPECT_EQ(kept.newFiles, std::vector<QString>{resolvedFolder + QStringLiteral("/new.flac")});
    EXPECT_EQ(kept.preserved, 1);

    const auto changed = LibraryFolderScan::reconcileStorageBase(*files, library, folder, true);
    EXPECT_EQ(changed.known, std::vector<QString>{resolvedFolder + QStringLiteral("/known.flac")});
    EXPECT_EQ(changed.preserved, 0);

    const std::vector<QString> extract = LibraryFolderScan::filesToExtract(kept, QDateTime::currentDateTimeUtc().addDays(1));
    EXPECT_EQ(extract, std::vector<QString>{resolvedFolder + QStringLiteral("/new.flac")});
}
