// Organising the library folder moves songs with their files once, and leaves hidden and linked files alone.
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

// The library folder is walked by the library's rules: hidden entries are not the library's, and a file
// that lies outside the folder behind a link is the user's to keep where it is.
TEST_F(LibraryFolderOrganizerTest, HiddenFilesAndFilesBehindLinksOutsideStayWhereTheyAre)
{
    copyFixture(libraryFolder + QStringLiteral("/.hidden/secret.flac"));
    copyFixture(libraryFolder + QStringLiteral("/.also hidden.flac"));
    copyFixture(home.path() + QStringLiteral("/Elsewhere/far.flac"));
    ASSERT_TRUE(QFile::link(home.path() + QStringLiteral("/Elsewhere"), libraryFolder + QStringLiteral("/Linked")));
    copyFixture(libraryFolder + QStringLiteral("/Loose/straggler.flac"));

    const LibraryFolderOrganizer::Result result = LibraryFolderOrganizer(library, importer->extractor()).organize();
    EXPECT_FALSE(result.failure);
    EXPECT_EQ(result.moved, 1);
    EXPECT_EQ(result.failed, 0);
    const QString album = libraryFolder + QStringLiteral("/Artists/") + EntityStrings::unknownArtist() + u'/' + EntityStrings::unknownAlbum();
    EXPECT_EQ(QDir(album).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("straggler.flac")});
    for (const QString& kept : {libraryFolder + QStringLiteral("/.hidden/secret.flac"), libraryFolder + QStringLiteral("/.also hidden.flac"),
                                home.path() + QStringLiteral("/Elsewhere/far.flac")})
        EXPECT_TRUE(QFileInfo(kept).isFile()) << kept.toStdString();
}
