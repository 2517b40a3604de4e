// The folder tree puts songs where their files lie, sorted by name, with links resolved and strays at the root.
#include "TolvaCore/Library/Presentation/FolderTreeBuilder.h"

#include "TolvaModel/Entities/Song.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unordered_set>

using namespace Tolva;

namespace {

// A music folder on disk; songs are made by path relative to it.
class FolderTreeTest : public ::testing::Test {
protected:
    // The music folder is one level below the temporary one, so tests can put siblings and links
    // beside it and still have them removed with the fixture.
    QString root() const { return folder.path() + QStringLiteral("/Tolva"); }
    std::optional<QUrl> musicFolder() const { return QUrl::fromLocalFile(root()); }

    // The folder has to exist on disk before a link to it can be resolved.
    void SetUp() override { QDir().mkpath(root()); }

    // The title is the last part of the path, so titles() shows file names. Nothing is created on
    // disk: a test that needs a real file makes it itself.
    static SongPtr songAt(const QString& path)
    {
        Song::Parameters parameters;
        parameters.assetUrl = QUrl::fromLocalFile(path);
        parameters.title = path.section(QLatin1Char('/'), -1);
        return std::make_shared<Song>(parameters);
    }
    // The relative path is joined as written, so a test can pass doubled separators or ".." to the
    // builder.
    SongPtr song(const QString& relative) const { return songAt(root() + QLatin1Char('/') + relative); }

    FolderNode build(const SongList& songs) { return FolderTreeBuilder::buildTree(songs, musicFolder()); }

    // Lists one level in its stored order, so comparing the result checks the sorting too.
    static QStringList names(const std::vector<FolderNode>& folders)
    {
        QStringList list;
        for (const FolderNode& folder : folders)
            list << folder.name;
        return list;
    }
    static QStringList titles(const SongList& songs)
    {
        QStringList list;
        for (const SongPtr& song : songs)
            list << song->title().value_or(QString());
        return list;
    }

    // Each test gets its own fixture and so its own directory, which is deleted when the fixture
    // goes.
    QTemporaryDir folder;
};

TEST_F(FolderTreeTest, SongsLandInTheFoldersTheyLieIn)
{
    // Single.mp3 is given after the first two album songs, and Three.mp3 reaches the same album
    // through doubled separators. Both matter for the orders expected below.
    const SongList songs = {song("Top.mp3"), song("Artist/Album/One.mp3"), song("Artist/Album/Two.mp3"),
                            song("Artist/Single.mp3"), song("Artist//Album///Three.mp3")};
    const FolderNode tree = build(songs);

    EXPECT_EQ(tree.name, QStringLiteral("Tolva"));
    // The root has an empty path, and paths below it are relative to it with no leading separator.
    EXPECT_EQ(tree.path, QString());
    EXPECT_EQ(titles(tree.directSongs), QStringList{QStringLiteral("Top.mp3")});
    // A fatal check, because the next line indexes the first subfolder.
    ASSERT_EQ(names(tree.subfolders), QStringList{QStringLiteral("Artist")});
    const FolderNode& artist = tree.subfolders[0];
    EXPECT_EQ(artist.path, QStringLiteral("Artist"));
    EXPECT_EQ(titles(artist.directSongs), QStringList{QStringLiteral("Single.mp3")});
    ASSERT_EQ(artist.subfolderCount(), 1);
    const FolderNode& album = artist.subfolders[0];
    EXPECT_EQ(album.path, QStringLiteral("Artist/Album"));
    // Repeated separators make no nameless folders; songs keep the order they were given in.
    EXPECT_EQ(titles(album.directSongs), (QStringList{"One.mp3", "Two.mp3", "Three.mp3"}));
    EXPECT_TRUE(album.isLoaded);

    EXPECT_EQ(tree.totalSongCount(), 5);
    EXPECT_EQ(tree.directSongCount(), 1);
    // A folder's own songs come before those of its subfolders, so Single.mp3 precedes One.mp3
    // although it was given later.
    EXPECT_EQ(titles(tree.allSongs()), (QStringList{"Top.mp3", "Single.mp3", "One.mp3", "Two.mp3", "Three.mp3"}));
}

TEST_F(FolderTreeTest, FoldersSortByNameAtEveryDepthAndRootSongsByFileName)
{
    const SongList songs = {song("b.mp3"), song("Zeta/x.mp3"), song("alpha/Y/z.mp3"), song("alpha/B/z.mp3"),
                            song("A.mp3"), song("Beta/x.mp3")};
    const FolderNode tree = build(songs);

    // Case is ignored in the sorting: by character code "Beta" and "Zeta" would both come before
    // "alpha".
    EXPECT_EQ(names(tree.subfolders), (QStringList{"alpha", "Beta", "Zeta"}));
    EXPECT_EQ(names(tree.subfolders[0].subfolders), (QStringList{"B", "Y"}));
    // Songs at the root are sorted, "A.mp3" before "b.mp3" although given later, unlike songs in a
    // subfolder, which keep the given order.
    EXPECT_EQ(titles(tree.directSongs), (QStringList{"A.mp3", "b.mp3"}));
}

TEST_F(FolderTreeTest, FoldersDifferingOnlyInCaseAreSeparateSiblings)
{
    const FolderNode tree = build({song("Rock/a.mp3"), song("rock/b.mp3"), song("Rock/c.mp3")});

    ASSERT_EQ(tree.subfolderCount(), 2);
    // The two siblings are looked up by name, so the test does not depend on which comes first.
    const QStringList folderNames = names(tree.subfolders);
    EXPECT_TRUE(folderNames.contains(QStringLiteral("Rock")));
    EXPECT_TRUE(folderNames.contains(QStringLiteral("rock")));
    for (const FolderNode& sibling : tree.subfolders)
        EXPECT_EQ(sibling.directSongCount(), sibling.name == QStringLiteral("Rock") ? 2 : 1);
}

TEST_F(FolderTreeTest, SongsOutsideTheMusicFolderLandAtTheRoot)
{
    // A sibling whose name starts like the music folder's is outside it too.
    const FolderNode tree =
        build({songAt(folder.path() + QStringLiteral("/Elsewhere/Far.mp3")),
               songAt(folder.path() + QStringLiteral("/Tolva2/Sub/Near.mp3")), song("In/Inside.mp3")});

    // A bare text prefix test would take "Tolva2/Sub" for a path inside "Tolva"; the match must
    // end at a separator. The outside song's folder "Sub" is dropped, not rebuilt under the root.
    EXPECT_EQ(titles(tree.directSongs), (QStringList{"Far.mp3", "Near.mp3"}));
    EXPECT_EQ(names(tree.subfolders), QStringList{QStringLiteral("In")});
}

TEST_F(FolderTreeTest, SymbolicLinksAreResolvedOnBothSides)
{
    QDir().mkpath(root() + QStringLiteral("/Real"));
    QFile file(root() + QStringLiteral("/Real/Song.mp3"));
    // Opening for writing creates an empty file, which is enough here: the path must exist for
    // links to be followed, while the contents do not matter.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString link = folder.path() + QStringLiteral("/Linked");
    // The link stands beside the music folder and points at it, so "Linked/Real/Song.mp3" and
    // "Tolva/Real/Song.mp3" are the same file.
    ASSERT_TRUE(QFile::link(root(), link));

    // The music folder named through a link, the song through the real path, and the other way round.
    const FolderNode throughLink =
        FolderTreeBuilder::buildTree({song("Real/Song.mp3")}, QUrl::fromLocalFile(link));
    // Compared as plain text, the song would lie outside "Linked" and land at the root, leaving no
    // subfolders.
    EXPECT_EQ(names(throughLink.subfolders), QStringList{QStringLiteral("Real")});
    const FolderNode songThroughLink = build({songAt(link + QStringLiteral("/Real/Song.mp3"))});
    EXPECT_EQ(names(songThroughLink.subfolders), QStringList{QStringLiteral("Real")});
}

TEST_F(FolderTreeTest, SongsNamedInsideTheMusicFolderArePlacedByTheirNameAlone)
{
    // The tree is built from the library's paths without reading each file: a song named under a
    // linked folder inside the music folder stays where it is named, and a song whose file is gone
    // keeps its place.
    QDir().mkpath(root() + QStringLiteral("/Real"));
    QFile file(root() + QStringLiteral("/Real/Song.mp3"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Here the link lies inside the music folder, so the song's path already begins with the
    // folder's and needs no resolving to be placed.
    ASSERT_TRUE(QFile::link(root() + QStringLiteral("/Real"), root() + QStringLiteral("/Shelf")));

    // "Gone" has no directory on disk. The ".." in the last path cancels out, so that song lands
    // in "Real" and no folder named ".." appears.
    const FolderNode tree = build({song("Shelf/Song.mp3"), song("Gone/Missing.mp3"), song("Real/../Real/Song.mp3")});

    // Had the link been followed, "Shelf" would have merged into "Real".
    EXPECT_EQ(names(tree.subfolders), (QStringList{"Gone", "Real", "Shelf"}));
    EXPECT_EQ(FolderTreeBuilder::relativePath(*song("Shelf/Song.mp3"), musicFolder()), QStringLiteral("Shelf/Song.mp3"));
}

TEST_F(FolderTreeTest, WithoutAMusicFolderTheTreeIsTheEmptyMusicRoot)
{
    // With no folder to measure against, the songs are left out of the tree altogether; they do
    // not fall to the root as strays do when a folder is set.
    const FolderNode tree = FolderTreeBuilder::buildTree({song("A/a.mp3"), song("b.mp3")}, std::nullopt);

    EXPECT_EQ(tree.name, QStringLiteral("Music"));
    EXPECT_EQ(tree.path, QString());
    EXPECT_EQ(tree.subfolderCount(), 0);
    EXPECT_EQ(tree.directSongCount(), 0);
    EXPECT_TRUE(tree.isLoaded);
    EXPECT_TRUE(tree.isEmpty());
    // The relative path falls back to the bare file name, the same answer as for a song outside
    // the folder.
    EXPECT_EQ(FolderTreeBuilder::relativePath(*song("A/a.mp3"), std::nullopt), QStringLiteral("a.mp3"));
}

TEST_F(FolderTreeTest, AnEmptyListGivesAnEmptyLoadedRoot)
{
    const FolderNode tree = build({});
    EXPECT_TRUE(tree.isLoaded);
    EXPECT_TRUE(tree.isEmpty());
    EXPECT_EQ(tree.totalSongCount(), 0);
}

TEST_F(FolderTreeTest, EmptinessCountsFoldersNotReadYetAsFull)
{
    FolderNode tree = build({song("Full/a.mp3")});
    // Inserting makes the missing folders along the path and appends without sorting, so "Empty"
    // stands after "Full" at index 1.
    FolderTreeBuilder::insert(song("x.mp3"), QStringLiteral("Empty/Deeper"), tree);
    // This relies on that order: the last folder is "Empty" and its last child "Deeper". Without
    // its song the whole branch is empty, though two folders remain in it.
    tree.subfolders.back().subfolders.back().directSongs.clear();
    // An unloaded node without songs or subfolders: its contents are unknown, which is not the
    // same as empty.
    FolderNode notRead{.name = QStringLiteral("Remote"), .path = QStringLiteral("Remote"), .subfolders = {},
                       .directSongs = {}, .isLoaded = false};
    tree.subfolders.push_back(notRead);

    EXPECT_EQ(tree.subfolderCount(), 3);
    EXPECT_EQ(tree.visibleSubfolderCount(), 2); // "Full" and the unread "Remote"
    EXPECT_TRUE(tree.subfolders[1].isEmpty());
    EXPECT_FALSE(notRead.isEmpty());

    // An unread folder also keeps its parent from being empty, even though the parent itself is
    // loaded and has no songs.
    FolderNode parentOfUnread{.name = QStringLiteral("P"), .path = QStringLiteral("P"), .subfolders = {notRead},
                              .directSongs = {}, .isLoaded = true};
    EXPECT_FALSE(parentOfUnread.isEmpty());
}

TEST_F(FolderTreeTest, NodesAreFoundAgainByPath)
{
    const FolderNode tree = build({song("A/B/C/song.mp3"), song("A/other.mp3")});

    // An expected path of nullopt means that no node is found; an empty string means the root.
    struct Case {
        const char* path;
        std::optional<QString> expectedPath;
    };
    // Empty parts are skipped, so "/A//B/" finds "A/B". Names must match in case, since "Rock" and
    // "rock" can be separate siblings, and one missing part ends the search.
    const Case cases[] = {
        {"", QString()},
        {"A", QStringLiteral("A")},
        {"A/B/C", QStringLiteral("A/B/C")},
        {"/A//B/", QStringLiteral("A/B")},
        {"Missing", std::nullopt},
        {"Missing/B", std::nullopt},
        {"A/Missing", std::nullopt},
        {"a", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto node = FolderTreeBuilder::nodeAtPath(QString::fromUtf8(c.path), tree);
        EXPECT_EQ(node.has_value(), c.expectedPath.has_value()) << c.path;
        // The check above does not stop the test on a mismatch, so both sides are tested before
        // being dereferenced.
        if (node && c.expectedPath) {
            EXPECT_EQ(node->path, *c.expectedPath) << c.path;
        }
    }
    EXPECT_EQ(FolderTreeBuilder::nodeAtPath(QStringLiteral("A/B/C"), tree)->directSongCount(), 1);
}

TEST_F(FolderTreeTest, NodesAreEqualByPathAlone)
{
    // The first two nodes share a path but differ in name, songs and loaded state; the third
    // shares the first one's name under another path.
    const FolderNode a{.name = QStringLiteral("x"), .path = QStringLiteral("A/x"), .subfolders = {},
                       .directSongs = {song("one.mp3")}, .isLoaded = true};
    const FolderNode b{.name = QStringLiteral("other"), .path = QStringLiteral("A/x"), .subfolders = {},
                       .directSongs = {}, .isLoaded = false};
    const FolderNode c{.name = QStringLiteral("x"), .path = QStringLiteral("B/x"), .subfolders = {},
                       .directSongs = {}, .isLoaded = true};
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // The hash has to agree with equality: the second node is dropped as a duplicate of the first,
    // which leaves two.
    const std::unordered_set<FolderNode> set = {a, b, c};
    EXPECT_EQ(set.size(), 2u);
}

TEST_F(FolderTreeTest, RelativePathsAreTakenBelowTheMusicFolder)
{
    EXPECT_EQ(FolderTreeBuilder::relativePath(*song("A/B/c.mp3"), musicFolder()), QStringLiteral("A/B/c.mp3"));
    // A song outside the folder is given by its file name alone, without its own directories.
    EXPECT_EQ(FolderTreeBuilder::relativePath(*songAt(QStringLiteral("/elsewhere/d.mp3")), musicFolder()),
              QStringLiteral("d.mp3"));
}

} // namespace
