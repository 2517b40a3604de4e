// Listing a connected folder never follows links out of it nor walks without end; missing folders give nothing.
#include "Tolva/Detail/Folder/FolderSourceListing.h"

#include "TolvaModel/Entities/Song.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;

// A connected folder on disk with its neighbour outside it.
class FolderSourceListingTest : public ::testing::Test {
protected:
    QTemporaryDir place;
    QString root() const { return place.path() + QStringLiteral("/Source"); }
    QString outside() const { return place.path() + QStringLiteral("/Outside"); }

    void SetUp() override
    {
        QDir().mkpath(root());
        QDir().mkpath(outside());
    }
    static void write(const QString& path, int bytes = 4)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'x'));
    }
    static QStringList names(const std::vector<FolderNode>& folders)
    {
        QStringList list;
        for (const FolderNode& folder : folders)
            list << folder.name;
        return list;
    }
    QStringList relative(const SongList& songs) const
    {
        QStringList list;
        for (const SongPtr& song : songs)
            list << QDir(root()).relativeFilePath(song->assetUrl().toLocalFile());
        return list;
    }
};

TEST_F(FolderSourceListingTest, AListingReadsTwoLevelsOfAudioInTheUsersOrder)
{
    write(root() + QStringLiteral("/b.mp3"));
    write(root() + QStringLiteral("/A.flac"));
    write(root() + QStringLiteral("/cover.jpg"));
    write(root() + QStringLiteral("/.c.m4a.icloud"));
    write(root() + QStringLiteral("/zeta/Inner/deep.mp3"));
    write(root() + QStringLiteral("/Alpha/one.mp3"));
    write(root() + QStringLiteral("/.hidden/secret.mp3"));

    const std::optional<FolderNode> node = FolderSourceListing::list(root(), root(), QStringLiteral("Source"), 2);

    ASSERT_TRUE(node);
    EXPECT_EQ(node->name, QStringLiteral("Source"));
    EXPECT_EQ(node->path, QString());
    EXPECT_EQ(names(node->subfolders), (QStringList{"Alpha", "zeta"}));
    // The placeholder stands for the file it names; the picture is no song.
    EXPECT_EQ(relative(node->directSongs), (QStringList{"A.flac", "b.mp3", "c.m4a"}));
    EXPECT_EQ(node->directSongs.front()->title(), QStringLiteral("A"));
    const FolderNode& zeta = node->subfolders[1];
    EXPECT_EQ(zeta.path, QStringLiteral("zeta"));
    EXPECT_TRUE(zeta.isLoaded);
    ASSERT_EQ(zeta.subfolderCount(), 1);
    EXPECT_EQ(zeta.subfolders.front().path, QStringLiteral("zeta/Inner"));
    EXPECT_FALSE(zeta.subfolders.front().isLoaded) << "read two levels only";
    EXPECT_FALSE(zeta.isEmpty());
}

TEST_F(FolderSourceListingTest, WalksNeverFollowFolderLinksNorLeaveTheSource)
{
    write(root() + QStringLiteral("/Album/01.mp3"));
    write(outside() + QStringLiteral("/far.mp3"));
    write(outside() + QStringLiteral("/Elsewhere/far2.mp3"));
    // A loop back to the top, a folder and a file outside, and a file link that stays inside.
    ASSERT_TRUE(QFile::link(root(), root() + QStringLiteral("/Album/loop")));
    ASSERT_TRUE(QFile::link(outside() + QStringLiteral("/Elsewhere"), root() + QStringLiteral("/Away")));
    ASSERT_TRUE(QFile::link(outside() + QStringLiteral("/far.mp3"), root() + QStringLiteral("/far.mp3")));
    ASSERT_TRUE(QFile::link(root() + QStringLiteral("/Album/01.mp3"), root() + QStringLiteral("/again.mp3")));

    const std::optional<SongList> songs = FolderSourceListing::walk(root(), root(), QStringLiteral("Source"));

    ASSERT_TRUE(songs);
    EXPECT_EQ(relative(*songs), (QStringList{"again.mp3", "Album/01.mp3"}));
    const std::optional<FolderNode> node = FolderSourceListing::list(root(), root(), QStringLiteral("Source"), 2);
    ASSERT_TRUE(node);
    EXPECT_EQ(names(node->subfolders), QStringList{QStringLiteral("Album")});
    EXPECT_TRUE(node->subfolders.front().subfolders.empty());
}

TEST_F(FolderSourceListingTest, WalksStopThirtyTwoLevelsDown)
{
    QString folder = root();
    for (int level = 1; level <= FolderSourceListing::maxDepth + 3; ++level) {
        folder += QStringLiteral("/%1").arg(level);
        write(folder + QStringLiteral("/song%1.mp3").arg(level), 1);
    }
    const std::optional<SongList> songs = FolderSourceListing::walk(root(), root(), QStringLiteral("Source"));
    ASSERT_TRUE(songs);
    // The top folder is the first level read.
    EXPECT_EQ(static_cast<int>(songs->size()), FolderSourceListing::maxDepth - 1);
}

TEST_F(FolderSourceListingTest, MissingFoldersAndFoldersOutsideTheSourceGiveNothing)
{
    write(outside() + QStringLiteral("/far.mp3"));
    const struct {
        const char* name;
        QString root;
        QString directory;
    } cases[] = {
        {"missing source", place.path() + QStringLiteral("/Gone"), place.path() + QStringLiteral("/Gone")},
        {"missing folder", root(), root() + QStringLiteral("/Gone")},
        {"outside", root(), outside()},
        {"climbing out", root(), root() + QStringLiteral("/../Outside")},
        {"a file", outside() + QStringLiteral("/far.mp3"), outside() + QStringLiteral("/far.mp3")},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(FolderSourceListing::list(c.root, c.directory, QStringLiteral("x"), 2)) << c.name;
        EXPECT_FALSE(FolderSourceListing::walk(c.root, c.directory, QStringLiteral("x"))) << c.name;
    }
    const std::optional<FolderNode> empty = FolderSourceListing::list(root(), root(), QStringLiteral("Source"), 2);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
}

// A pull knows a file by its place under the source and its size, never by its name: same-named files of
// two folders are two files, and a library file of the same name and size elsewhere is no match.
TEST_F(FolderSourceListingTest, TheLibraryHoldsAFileByItsPlaceUnderTheSourceAndItsSize)
{
    write(root() + QStringLiteral("/A/01.mp3"), 10);
    write(root() + QStringLiteral("/B/01.mp3"), 20);
    write(root() + QStringLiteral("/C/grown.mp3"), 31);
    write(root() + QStringLiteral("/D/in place.mp3"), 40);
    write(root() + QStringLiteral("/E/02.mp3"), 50);
    write(outside() + QStringLiteral("/A/01.mp3"), 10);
    const auto song = [](const QString& path, qint64 size) {
        Song::Parameters parameters;
        parameters.assetUrl = QUrl::fromLocalFile(path);
        parameters.fileSize = size;
        return std::make_shared<Song>(parameters);
    };
    const QHash<QString, qint64> pulled{{QStringLiteral("A/01.mp3"), 10}, {QStringLiteral("C/grown.mp3"), 30}};
    // The library's copies elsewhere share names and sizes with B/01.mp3 and E/02.mp3; one song lies in
    // the source itself.
    const LibraryFileIndex index(root(), pulled,
                                 {song(QStringLiteral("/library/x/01.mp3"), 20), song(QStringLiteral("/library/y/02.mp3"), 50),
                                  song(root() + QStringLiteral("/D/in place.mp3"), 40)});
    const struct {
        QString file;
        bool held;
    } cases[] = {
        {root() + QStringLiteral("/A/01.mp3"), true},        // pulled from there, same size
        {root() + QStringLiteral("/B/01.mp3"), false},       // same name as the pulled one, other folder
        {root() + QStringLiteral("/C/grown.mp3"), false},    // pulled from there, but changed since
        {root() + QStringLiteral("/D/in place.mp3"), true},  // the library's song lies there
        {root() + QStringLiteral("/E/02.mp3"), false},       // name and size of a library file elsewhere
        {root() + QStringLiteral("/F/gone.mp3"), false},     // not there at all
        {outside() + QStringLiteral("/A/01.mp3"), false},    // the same place under another folder
    };
    for (const auto& c : cases)
        EXPECT_EQ(index.holds(c.file), c.held) << c.file.toStdString();
    // An index of a source that cannot be found holds nothing.
    EXPECT_FALSE(LibraryFileIndex(place.path() + QStringLiteral("/Gone"), pulled, {}).holds(root() + QStringLiteral("/A/01.mp3")));
}

} // namespace
