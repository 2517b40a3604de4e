// Artwork keys: sizes added and read without harming file names, entities recognised, the music folder left out.
#include "TolvaCore/Artwork/ArtworkKeys.h"

#include "TolvaModel/Entities/Song.h"

#include <gtest/gtest.h>

namespace Tolva {
namespace {

// Checks ArtworkKeys purely on URLs, so none of the files named here has to exist. The first tests
// add a size to a key and take it off again, expecting the original URL back unchanged. The later
// ones build album and artist keys from a Song, read them back with entityQuery, and shorten file
// keys to paths relative to the music folder. Comparisons go through absoluteString where the
// percent-encoding matters, because that exact text is the key.
QUrl file(const char* path)
{
    return QUrl::fromLocalFile(QString::fromUtf8(path));
}

TEST(ArtworkKeysTest, SizesAreAppendedAndRead)
{
    // Fractions are cut off, not rounded: 99.9 becomes 99, not 100.
    const QUrl sized = ArtworkKeys::withSize(file("/music/a.mp3"), QSizeF(99.9, 99.9));
    EXPECT_EQ(ArtworkKeys::absoluteString(sized), QStringLiteral("file:///music/a.mp3?size=99x99"));
    EXPECT_EQ(ArtworkKeys::sizeSuffix(sized), QStringLiteral("99x99"));
    EXPECT_EQ(ArtworkKeys::withoutSize(sized), file("/music/a.mp3"));
    // The title holds an encoded ampersand. If adding the size decoded %26, "A&B" would split into
    // two parameters and the key would name another album. Since a query is already there, the
    // size joins it with "&" instead of "?".
    const QUrl album(QStringLiteral("tolva://album/?title=A%26B&artist=C"));
    const QUrl albumSized = ArtworkKeys::withSize(album, QSizeF(400, 400));
    EXPECT_EQ(ArtworkKeys::absoluteString(albumSized), QStringLiteral("tolva://album/?title=A%26B&artist=C&size=400x400"));
    EXPECT_EQ(ArtworkKeys::withoutSize(albumSized), album);
    EXPECT_EQ(ArtworkKeys::sizeSuffix(file("/a.mp3")), QString());
    // A size that is not two numbers counts as no size at all.
    EXPECT_EQ(ArtworkKeys::sizeSuffix(QUrl(QStringLiteral("file:///a.mp3?size=wide"))), QString());
}

// A file name holding "size=" keeps its name; only the size parameter goes.
TEST(ArtworkKeysTest, FileNamesHoldingSizeSurvive)
{
    const QUrl odd = file("/music/size=3/size=big.mp3");
    const QUrl sized = ArtworkKeys::withSize(odd, QSizeF(100, 100));
    EXPECT_EQ(ArtworkKeys::withoutSize(sized).toLocalFile(), QStringLiteral("/music/size=3/size=big.mp3"));
    // The width comes from the added parameter, 100, and not from the "size=3" in the path.
    EXPECT_EQ(ArtworkKeys::sizeClass(sized), 0);
}

TEST(ArtworkKeysTest, SizeClassesFollowTheWidth)
{
    // Only the width counts: 199x1 is class 0 and 999x1 is class 2 despite their height. A
    // missing, negative or unreadable size falls into class 3, together with widths from 1000.
    const std::pair<const char*, int> cases[] = {
        {"?size=150x150", 0}, {"?size=199x1", 0}, {"?size=250x250", 1}, {"?size=400x400", 2},
        {"?size=999x1", 2},   {"?size=1000x1000", 3}, {"?size=-5x5", 3}, {"", 3}, {"?size=axb", 3}};
    for (const auto& [query, expected] : cases)
        EXPECT_EQ(ArtworkKeys::sizeClass(QUrl(QStringLiteral("file:///a.mp3") + QString::fromUtf8(query))), expected) << query;
}

TEST(ArtworkKeysTest, EntitiesAreRecognisedBySchemeAndHost)
{
    EXPECT_TRUE(ArtworkKeys::isEntityUrl(QUrl(QStringLiteral("tolva://album/?title=X"))));
    EXPECT_TRUE(ArtworkKeys::isArtistUrl(QUrl(QStringLiteral("tolva://artist/?name=X"))));
    // Folders called "album" or "artist" must not turn a file into an entity.
    EXPECT_FALSE(ArtworkKeys::isEntityUrl(file("/music/album/song.mp3")));
    EXPECT_FALSE(ArtworkKeys::isEntityUrl(file("/music/artist/song.mp3")));
    EXPECT_FALSE(ArtworkKeys::isEntityUrl(QUrl(QStringLiteral("tolva://playlist/?name=album"))));
}

TEST(ArtworkKeysTest, AlbumAndArtistUrlsNameTheAlbumArtist)
{
    // Guest and album artist differ, so the expected URLs show which of the two was taken.
    Song song({.assetUrl = file("/a.mp3"), .artistName = QStringLiteral("Guest"), .albumArtistName = QStringLiteral("AC/DC"),
               .albumTitle = QStringLiteral("Back & Black")});
    EXPECT_EQ(ArtworkKeys::absoluteString(*ArtworkKeys::albumArtworkUrl(song)),
              QStringLiteral("tolva://album/?title=Back%20%26%20Black&artist=AC%2FDC"));
    EXPECT_EQ(ArtworkKeys::absoluteString(*ArtworkKeys::artistArtworkUrl(song)), QStringLiteral("tolva://artist/?name=AC%2FDC"));
    // The added size must not disturb reading: title and artist come back decoded, with
    // "%20%26%20" as " & " again.
    const auto query = ArtworkKeys::entityQuery(ArtworkKeys::withSize(*ArtworkKeys::albumArtworkUrl(song), QSizeF(1, 1)));
    ASSERT_TRUE(query);
    EXPECT_EQ(query->title, QStringLiteral("Back & Black"));
    EXPECT_EQ(query->artist, QStringLiteral("AC/DC"));

    // A compilation leaves the artist out of its key even when an album artist is set.
    Song compilation({.assetUrl = file("/b.mp3"), .albumArtistName = QStringLiteral("X"), .albumTitle = QStringLiteral("Hits"),
                      .partOfCompilation = true});
    EXPECT_EQ(ArtworkKeys::absoluteString(*ArtworkKeys::albumArtworkUrl(compilation)), QStringLiteral("tolva://album/?title=Hits"));
    // Without album title and artist there is no URL, so callers must check before dereferencing
    // as the lines above do.
    Song bare({.assetUrl = file("/c.mp3")});
    EXPECT_FALSE(ArtworkKeys::albumArtworkUrl(bare));
    EXPECT_FALSE(ArtworkKeys::artistArtworkUrl(bare));
}

TEST(ArtworkKeysTest, PathKeysDropTheMusicFolder)
{
    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/home/u/Music/"));
    // The rest of the path keeps its encoding and its size, and starts without a slash.
    EXPECT_EQ(ArtworkKeys::artworkPathKey(QUrl(QStringLiteral("file:///home/u/Music/a%20b.mp3?size=1x1")), folder),
              QStringLiteral("a%20b.mp3?size=1x1"));
    EXPECT_EQ(ArtworkKeys::artworkPathKey(QUrl(QStringLiteral("ipod-library://item/x?id=1")), folder),
              QStringLiteral("ipod-library://item/x?id=1"));
    EXPECT_EQ(ArtworkKeys::artworkPathKey(file("/other/a.mp3"), std::nullopt), QStringLiteral("file:///other/a.mp3"));
}

} // namespace
} // namespace Tolva
