// Stored albums and artists: read back whole, equal only to their kind, their songs in the order the settings ask.
#include "CoreTestSupport.h"

#include "TolvaCore/Foundation/Archives/ArchivableAlbum.h"
#include "TolvaCore/Foundation/Archives/ArchivableArtist.h"
#include "TolvaCore/Foundation/Archives/ArchivableSong.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Text/LocalizedPrefixes.h"

#include <QJsonArray>

using namespace CoreTest;

namespace {

// Checks stored albums and artists: their JSON forms, their equality, and the order in which an
// artist presents albums and songs. Order depends on a global setting, so tests that look at it
// set it before building the artist. Small builders supply songs and albums that differ only in
// the fields a test cares about.
class ArchivedAlbumArtistTest : public CoreFixture {
protected:
    // Album titles are sorted without their leading article, which depends on the language. Fixing
    // English keeps the expected orders independent of the machine, and the destructor lifts the
    // override.
    ArchivedAlbumArtistTest() { VeskKitCore::LocalizedPrefixes::setLanguageCodeForTesting(QStringLiteral("en")); }
    ~ArchivedAlbumArtistTest() override { VeskKitCore::LocalizedPrefixes::setLanguageCodeForTesting(std::nullopt); }

    // The title also becomes the file name, so songs with different titles have different URLs and
    // never compare equal by accident.
    static ArchivableSongPtr song(const QString& title, const std::optional<QString>& album)
    {
        Song::Parameters parameters;
        parameters.assetUrl = QUrl::fromLocalFile("/music/" + title + ".mp3");
        parameters.title = title;
        parameters.albumTitle = album;
        return ArchivableSong::make(parameters, std::nullopt, false);
    }

    // The track count is always 10, whatever songs are passed, so it is clearly a stored value and
    // not a count of the list.
    static ArchivableAlbumPtr album(const QString& title, std::optional<int> year, SongList songs = {})
    {
        return std::make_shared<ArchivableAlbum>(title, QStringLiteral("Artist"), std::move(songs), false, 10, year);
    }

    // A missing title shows as "-", so it keeps its place in the list and cannot shift the others.
    static QStringList titles(const AlbumList& albums)
    {
        QStringList result;
        for (const auto& a : albums)
            result << a->title().value_or("-");
        return result;
    }

    static void setAlbumOrder(int order)
    {
        VeskKitCore::Defaults::setInteger(order, DefaultsKey::albumSortingInArtist());
    }
};

TEST_F(ArchivedAlbumArtistTest, AlbumRoundTripsAndKeepsAnAbsentYear)
{
    const auto original = album("Title", std::nullopt, {song("a", QStringLiteral("Title"))});
    const auto read = ArchivableAlbum::fromJson(original->toJson());
    ASSERT_NE(read, nullptr);
    // An absent year must stay absent. Read back as 0, it would count as a real year when albums
    // are sorted.
    EXPECT_EQ(read->releaseYear(), std::nullopt);
    EXPECT_EQ(read->totalTrackCount(), 10);
    EXPECT_TRUE(read->isEqual(original.get()));
    ASSERT_EQ(read->songs().size(), 1u);
    EXPECT_TRUE(read->songs()[0]->isEqual(original->songs()[0].get()));

    // The songs key is required, but the empty array further down is accepted: no songs is valid,
    // an unknown song list is not.
    QJsonObject withoutSongs = original->toJson();
    withoutSongs.remove("songs");
    EXPECT_EQ(ArchivableAlbum::fromJson(withoutSongs), nullptr);
    const auto untitled = ArchivableAlbum::fromJson(QJsonObject{{"songs", QJsonArray{}}});
    ASSERT_NE(untitled, nullptr);
    EXPECT_EQ(untitled->title(), std::nullopt);
    EXPECT_EQ(untitled->name(), std::nullopt);
}

TEST_F(ArchivedAlbumArtistTest, AnArchivedAlbumEqualsOnlyArchivedAlbums)
{
    const auto archived = album("Same", 2000);
    const auto plain = std::make_shared<Album>(QStringLiteral("Same"), QStringLiteral("Artist"), SongList{}, false, 0, 2000);
    EXPECT_FALSE(archived->isEqual(plain.get()));
    // The years differ, 2000 against 1990, and the albums are still equal. The plain album above
    // shares even the year and is not, because of its class.
    EXPECT_TRUE(archived->isEqual(album("Same", 1990).get()));
}

TEST_F(ArchivedAlbumArtistTest, AlbumArtistIsTheLibrarysArtistOfItsName)
{
    const auto artist = std::make_shared<Artist>(QStringLiteral("Artist"), AlbumList{}, SongList{});
    library.artists["Artist"] = artist;
    const auto archived = album("A", 2000);
    // The library's artist wins: the album looks it up by artist name, so the one set here does
    // not show.
    archived->setArtist(std::make_shared<Artist>(QStringLiteral("Other"), AlbumList{}, SongList{}));
    EXPECT_EQ(archived->artist(), artist);
}

TEST_F(ArchivedAlbumArtistTest, AlbumOrderFollowsTheSetting)
{
    const AlbumList albums{album("Middle", 1999), album("The Zebra", 2001), album("Apple", 2001), album("None", std::nullopt)};
    struct Case {
        int order;
        QStringList expected;
    };
    // Equal years order by title without the leading article.
    const Case cases[] = {{0, {"Apple", "The Zebra", "Middle", "None"}},
                          {1, {"None", "Middle", "Apple", "The Zebra"}},
                          {2, {"Apple", "Middle", "None", "The Zebra"}}};
    for (const auto& test : cases) {
        setAlbumOrder(test.order);
        const auto artist = std::make_shared<ArchivableArtist>(QStringLiteral("Artist"), albums, SongList{});
        EXPECT_EQ(titles(artist->albums()), test.expected) << test.order;
    }
}

TEST_F(ArchivedAlbumArtistTest, SongsWithoutAlbumComeFirstAndStraySongsAreDropped)
{
    setAlbumOrder(1);
    const auto inOld = song("old", QStringLiteral("Old"));
    const auto inNew = song("new", QStringLiteral("New"));
    // An album title of blanks only counts as no album, so this song is kept as a single and goes
    // to the front.
    const auto single = song("single", QStringLiteral("  "));
    // Names an album that is not among the artist's, so it fits neither the singles nor an album
    // and is left out.
    const auto stray = song("stray", QStringLiteral("Nowhere"));
    const auto artist = std::make_shared<ArchivableArtist>(
        QStringLiteral("Artist"), AlbumList{album("New", 2010, {inNew}), album("Old", 1990, {inOld})},
        SongList{inNew, stray, single, inOld});
    // Single first, then the albums in setting 1, 1990 before 2010, although both lists were
    // passed in another order.
    EXPECT_EQ(artist->songs(), (SongList{single, inOld, inNew}));
}

TEST_F(ArchivedAlbumArtistTest, ADecodedArtistKeepsTheArchivedOrder)
{
    setAlbumOrder(2);
    // Passed as B then A, while title order puts A first.
    const auto artist = std::make_shared<ArchivableArtist>(QStringLiteral("Artist"),
                                                           AlbumList{album("B", 1), album("A", 2)}, SongList{});
    setAlbumOrder(0);
    const auto read = ArchivableArtist::fromJson(artist->toJson());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(titles(read->albums()), (QStringList{"A", "B"}));
    // As with an album's songs, the list of albums must be present for an artist to decode.
    QJsonObject withoutAlbums = artist->toJson();
    withoutAlbums.remove("albums");
    EXPECT_EQ(ArchivableArtist::fromJson(withoutAlbums), nullptr);
}

} // namespace
