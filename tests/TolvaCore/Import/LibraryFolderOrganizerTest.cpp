#include "ImportTestSupport.h"

#include "TolvaCore/Import/LibraryFolderOrganizer.h"

#include "TolvaModel/Library/EntityStrings.h"

using namespace Tolva;
using namespace ImportTesting;

namespace {
class LibraryFolderOrganizerTest : public ImportFixture {};
} // namespace

TEST_F(LibraryFolderOrganizerTest, SongsFollowTheirFilesIntoTheLayoutAndASecondRunMovesNothing)
{
    copyFixture(incoming + QStringLiteral("/first.flac"));
    copyFixture(incoming + QStringLiteral("/second.flac"));
    ASSERT_EQ(importer->importNow({incoming}).added, 2);
    settle();
    // A file that no song names yet.
    copyFixture(libraryFolder + QStringLiteral("/Loose/straggler.flac"));

    const LibraryFolderOrganizer::Result result = LibraryFolderOrganizer(library, importer->extractor()).organize();
    EXPECT_FALSE(result.failure);
    EXPECT_EQ(result.moved, 3);
    EXPECT_EQ(result.rekeyed, 2);
    settle();
    const QString album = QStringLiteral("Artists/") + EntityStrings::unknownArtist() + u'/' + EntityStrings::unknownAlbum() + u'/';
    EXPECT_EQ(storedIDs(), (std::vector<QString>{album + QStringLiteral("first.flac"), album + QStringLiteral("second.flac")}));
    for (const QString& id : storedIDs())
        EXPECT_TRUE(QFileInfo(libraryFolder + u'/' + id).isFile()) << id.toStdString();
    EXPECT_TRUE(QFileInfo(libraryFolder + u'/' + album + QStringLiteral("straggler.flac")).isFile());
    EXPECT_FALSE(QFileInfo::exists(libraryFolder + QStringLiteral("/first.flac")));

    const LibraryFolderOrganizer::Result again = LibraryFolderOrganizer(library, importer->extractor()).organize();
    EXPECT_EQ(again.moved, 0);
    EXPECT_EQ(again.failed, 0);
}
