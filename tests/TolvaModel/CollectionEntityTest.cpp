// Albums, artists and playlists compare by their own fields, never equal another kind, and answer about songs.
#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Library/EntityStrings.h"

#include "Support/TemporaryHome.h"

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

// Builds small songs, albums, artists and playlists in memory and checks how they compare, hash,
// sort and sum up their songs. Equality is tried with differing contents, across kinds and against
// null, and equal pairs must also hash alike. Later tests cover answers drawn from the song list,
// sort text that depends on a stored setting, and the ownership between artist and album.
SongPtr song(const char* path, bool favorite = false, qint64 plays = 0)
{
    auto s = std::make_shared<Song>(Song::Parameters{.assetUrl = QUrl::fromLocalFile(QString::fromUtf8(path))});
    s->setFavorite(favorite);
    s->setPlayCount(plays);
    return s;
}

// Fixes the compilation flag to false and the total track count to 10, so albums made here differ
// only in what the caller passes.
AlbumPtr album(std::optional<QString> title, std::optional<QString> artist, SongList songs = {},
               std::optional<int> year = std::nullopt)
{
    return std::make_shared<Album>(std::move(title), std::move(artist), std::move(songs), false, 10, year);
}

// Stands for an absent value, as opposed to QString(), which is a present but empty one.
const std::optional<QString> none;

} // namespace

TEST(CollectionEntityTest, AlbumsCompareTitleAndArtistOnly)
{
    struct Case {
        std::optional<QString> titleA, artistA, titleB, artistB;
        bool equal;
    };
    const QString t = QStringLiteral("Title");
    const QString a = QStringLiteral("Artist");
    const Case cases[] = {
        {t, a, t, a, true},
        {t, a, t, QStringLiteral("Other"), false},
        {t, a, QStringLiteral("title"), a, false}, // exact comparison, no case folding
        {t, none, t, none, true},
        {t, none, t, QString(), false}, // absent differs from empty
        {none, a, none, a, true},
        {none, a, t, a, false},
    };
    for (const Case& c : cases) {
        // Songs and years differ in every case (1990 with one song against 2020 with two), so the
        // rows expected to be equal prove that neither takes part in the comparison.
        const AlbumPtr x = album(c.titleA, c.artistA, {song("/1.mp3")}, 1990);
        const AlbumPtr y = album(c.titleB, c.artistB, {song("/2.mp3"), song("/3.mp3")}, 2020);
        EXPECT_EQ(x->isEqual(y.get()), c.equal);
        // Asked in both directions because equality has to be symmetric.
        EXPECT_EQ(y->isEqual(x.get()), c.equal);
        // Only equal albums must share a hash; unequal ones may collide, so nothing is claimed
        // about them.
        if (c.equal) {
            EXPECT_EQ(x->hash(), y->hash());
        }
    }
}

TEST(CollectionEntityTest, KindsNeverEqualEachOtherWhicheverIsAsked)
{
    const QString name = QStringLiteral("Same");
    const auto playlist = std::make_shared<Playlist>(name, SongList{});
    const auto artist = std::make_shared<Artist>(name, AlbumList{}, SongList{});
    const AlbumPtr anAlbum = album(name, none);
    const std::vector<MediaEntityPtr> all{playlist, artist, anAlbum};
    // The expected value x == y compares shared pointers, so of the nine pairs only the three that
    // pair an object with itself may be equal, although all three objects carry the name "Same".
    for (const auto& x : all) {
        for (const auto& y : all)
            EXPECT_EQ(x->isEqual(y.get()), x == y);
        EXPECT_FALSE(x->isEqual(nullptr));
    }

    // A set that treated the shared name as identity would shrink to one element; three must
    // remain.
    EntitySet<MediaEntity> mixed{playlist, artist, anAlbum};
    EXPECT_EQ(mixed.size(), 3u);
}

TEST(CollectionEntityTest, PlaylistsAndArtistsCompareByName)
{
    // The song lists differ on purpose, so equality here can only come from the name.
    const auto p1 = std::make_shared<Playlist>(QStringLiteral("Mix"), SongList{song("/a.mp3")});
    const auto p2 = std::make_shared<Playlist>(QStringLiteral("Mix"), SongList{});
    const auto p3 = std::make_shared<Playlist>(std::nullopt, SongList{});
    const auto p4 = std::make_shared<Playlist>(std::nullopt, SongList{});
    EXPECT_TRUE(p1->isEqual(p2.get()));
    EXPECT_EQ(p1->hash(), p2->hash());
    EXPECT_FALSE(p1->isEqual(p3.get()));
    EXPECT_TRUE(p3->isEqual(p4.get()));
    // The playlist on the right has a name that is present but empty, so it must not hash like p3,
    // which has none.
    EXPECT_NE(p3->hash(), std::make_shared<Playlist>(QString(), SongList{})->hash()) << "absent and empty hash apart";

    // One artist has only an album and the other only a song, yet the same name makes them equal.
    const auto a1 = std::make_shared<Artist>(QStringLiteral("Band"), AlbumList{album(QStringLiteral("x"), none)}, SongList{});
    const auto a2 = std::make_shared<Artist>(QStringLiteral("Band"), AlbumList{}, SongList{song("/b.mp3")});
    EXPECT_TRUE(a1->isEqual(a2.get()));
    EXPECT_EQ(a1->hash(), a2->hash());
}

TEST(CollectionEntityTest, AlbumDateAddedIsThatOfItsFirstSong)
{
    const AlbumPtr a = album(QStringLiteral("A"), none);
    // With no songs there is no date to take, so the answer is absent rather than some default
    // date.
    EXPECT_EQ(a->dateAdded(), std::nullopt);
    const SongPtr first = song("/1.mp3");
    const SongPtr second = song("/2.mp3");
    // The first song gets the later date, 2020 against 2010, so an album that picked the earliest
    // date instead of the first song's would fail.
    first->setDateAdded(QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC));
    second->setDateAdded(QDateTime(QDate(2010, 1, 1), QTime(0, 0), Qt::UTC));
    // The date was already asked for while the album was empty, so that absent answer must not
    // outlast setSongs.
    a->setSongs({first, second});
    EXPECT_EQ(a->dateAdded(), first->dateAdded());
}

TEST(CollectionEntityTest, AnswersAboutSongs)
{
    struct Case {
        std::vector<bool> favorites;
        bool allFavorite;
    };
    // The empty list expects false: having no songs does not count as all of them being favorites.
    const Case cases[] = {{{}, false}, {{true}, true}, {{true, false}, false}, {{true, true}, true}};
    for (const Case& c : cases) {
        SongList songs;
        for (bool favorite : c.favorites)
            songs.push_back(song("/x.mp3", favorite));
        const Playlist playlist(QStringLiteral("P"), songs);
        EXPECT_EQ(playlist.allSongsFavorite(), c.allFavorite) << c.favorites.size();
    }

    const SongPtr a = song("/a.mp3", false, 3);
    const SongPtr b = song("/b.mp3", false, 0);
    const SongPtr c = song("/c.mp3", false, 5);
    const Playlist played(QStringLiteral("P"), {a, b, c});
    // 3 + 0 + 5 = 8, with the unplayed song adding nothing.
    EXPECT_EQ(played.totalPlayCount(), 8);
    EXPECT_FALSE(played.allSongsHidden());
    EXPECT_FALSE(played.allSongsSkipWhenShuffling());
    // The flags are set on the songs after the playlist was built; it holds the same objects, so
    // its answers must change without any call on the playlist.
    for (const SongPtr& s : {a, b, c}) {
        s->setHidden(true);
        s->setSkipWhenShuffling(true);
    }
    EXPECT_TRUE(played.allSongsHidden());
    EXPECT_TRUE(played.allSongsSkipWhenShuffling());
    // As with favorites, an empty playlist answers false.
    EXPECT_FALSE(Playlist(QStringLiteral("Empty"), {}).allSongsHidden());
}

TEST(CollectionEntityTest, AlbumConstructionAndSortingRawValues)
{
    const Album a(QStringLiteral("T"), QStringLiteral("A"), {}, true, 12, 1999);
    EXPECT_EQ(a.name(), QStringLiteral("T"));
    EXPECT_TRUE(a.isCompilation());
    EXPECT_EQ(a.totalTrackCount(), 12);
    EXPECT_EQ(a.releaseYear(), 1999);
    // Giving an artist name does not create an Artist; the link stays null until setArtist is
    // called.
    EXPECT_EQ(a.artist(), nullptr);

    EXPECT_EQ(Album::sortingFromRawValue(1), Album::Sorting::artistName);
    EXPECT_EQ(Album::sortingFromRawValue(4), Album::Sorting::shuffle);
    // Valid raw values run from 0 to 4, so 5 and -1 are the nearest values outside and must give
    // no sorting instead of a fallback.
    EXPECT_EQ(Album::sortingFromRawValue(5), std::nullopt);
    EXPECT_EQ(Album::sortingFromRawValue(-1), std::nullopt);
    EXPECT_EQ(Album::allSortings().size(), 5u);
}

TEST(CollectionEntityTest, AlbumCollationFollowsTheLibrarySortSetting)
{
    TestSupport::TemporaryHome home;
    // Pins the language to English so that dropping "The" does not depend on the machine's locale.
    VeskKitCore::LocalizedPrefixes::setLanguageCodeForTesting(QStringLiteral("en"));
    const Album named(QStringLiteral("The Wall"), QStringLiteral("The Band"), {}, false, 1, std::nullopt);
    const Album compilation(std::nullopt, std::nullopt, {}, true, 1, std::nullopt);
    const Album untitled(std::nullopt, std::nullopt, {}, false, 1, std::nullopt);

    // Nothing has been stored for the sort setting yet, so the title is used: "The Wall" collates
    // as "Wall".
    EXPECT_EQ(named.stringForCollation(), QStringLiteral("Wall"));
    EXPECT_EQ(untitled.stringForCollation(), EntityStrings::unknownAlbum());
    EXPECT_EQ(untitled.sortName(), EntityStrings::unknownAlbum());

    // Raw value 1 is the artistName sorting. The same album objects must now answer differently,
    // so the setting has to be read at the time of the call.
    VeskKitCore::Defaults::setInteger(1, DefaultsKey::albumSortingInLibrary());
    EXPECT_EQ(named.stringForCollation(), QStringLiteral("Band"));
    // Without an artist name, the compilation flag decides between the two placeholders.
    EXPECT_EQ(compilation.stringForCollation(), EntityStrings::variousArtists());
    EXPECT_EQ(untitled.stringForCollation(), EntityStrings::unknownArtist());

    const Artist artist(std::nullopt, {}, {});
    EXPECT_EQ(artist.sortName(), EntityStrings::unknownArtist());
    EXPECT_EQ(Artist(QStringLiteral("The Who"), {}, {}).stringForCollation(), QStringLiteral("Who"));
    // Lifts the language override so it does not carry over into later tests in the same process.
    VeskKitCore::LocalizedPrefixes::setLanguageCodeForTesting(std::nullopt);
}

TEST(CollectionEntityTest, ArtistOwnsAlbumsWhileAlbumRefersToArtistWeakly)
{
    auto anAlbum = album(QStringLiteral("A"), QStringLiteral("B"));
    auto artist = std::make_shared<Artist>(QStringLiteral("B"), AlbumList{anAlbum}, SongList{});
    // Closes the loop between the two objects; if the album held its artist strongly, neither
    // could ever be freed.
    anAlbum->setArtist(artist);
    const std::weak_ptr<Album> albumWatch = anAlbum;
    const std::weak_ptr<Artist> artistWatch = artist;
    // Drops the test's own reference, leaving the artist's album list as the only owner.
    anAlbum.reset();
    EXPECT_FALSE(albumWatch.expired()) << "the artist keeps its albums";
    // Releases the last strong reference to the artist, which must take the album with it.
    artist.reset();
    EXPECT_TRUE(artistWatch.expired());
    EXPECT_TRUE(albumWatch.expired());
}
