// Library albums and artists fetch their songs once per library version, in disc and track order.
#include "LibraryTestFixture.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"

using namespace Tolva;
using namespace LibraryTesting;

namespace {

class DatabaseAlbumArtistTest : public LibraryFixture {
protected:
    SongRecord track(const QString& id, const char* album, int disc, int number)
    {
        SongRecord row = songRow(id, id);
        // A null album leaves the row's album title unset by this helper, which is how the tests
        // make an artist's loose track.
        if (album)
            row.albumTitle = QString::fromUtf8(album);
        row.albumArtistName = QStringLiteral("Artist");
        row.discNumber = disc;
        row.albumTrackNumber = number;
        return row;
    }


    // Keys are the lower-cased album title and album artist joined by three bars: "Record" by
    // "Artist" is "record|||artist".
    AlbumPtr album(const char* key) { return library->lookups().albumForKey(QString::fromUtf8(key)); }

};

TEST_F(DatabaseAlbumArtistTest, AnAlbumFetchesItsSongsOncePerLibraryVersion)
{
    // Saved with the second track first, so the expected order 1, 2 has to come from sorting and
    // not from the order of saving.
    saveRows({track(QStringLiteral("2"), "Record", 1, 2), track(QStringLiteral("1"), "Record", 1, 1)});
    const AlbumPtr record = album("record|||artist");
    ASSERT_TRUE(record);
    EXPECT_EQ(identifiers(record->songs()), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));

    // With the table hidden a fetch cannot succeed, so the two songs below can only be the ones
    // the album already remembers.
    hideSongsTable();
    EXPECT_EQ(record->songs().size(), 2u); // no fetch while the version stands
    bumpVersion();
    EXPECT_TRUE(record->songs().empty()); // fetched again, and the fetch failed
    restoreSongsTable();
    // The empty list from the failed fetch is remembered for its version too, so restoring the
    // table is followed by a new version to make the album fetch again.
    bumpVersion();
    EXPECT_EQ(record->songs().size(), 2u);
}

TEST_F(DatabaseAlbumArtistTest, AWrittenSongListHoldsUntilTheNextChange)
{
    saveRows({track(QStringLiteral("1"), "Record", 1, 1)});
    const AlbumPtr record = album("record|||artist");
    ASSERT_TRUE(record);
    // This replaces only the list the album remembers; the row stays in the database, which is why
    // one song comes back after the version changes.
    record->setSongs({});
    EXPECT_TRUE(record->songs().empty());
    bumpVersion();
    EXPECT_EQ(record->songs().size(), 1u);
}

TEST_F(DatabaseAlbumArtistTest, CompilationsAndNamelessAlbumsHaveNoArtist)
{
    SongRecord compilation = track(QStringLiteral("c"), "Hits", 1, 1);
    // The row still names "Artist" as its album artist, so the compilation flag has to win over
    // the name.
    compilation.isPartOfCompilation = true;
    SongRecord nameless = track(QStringLiteral("n"), "Quiet", 1, 1);
    nameless.albumArtistName.reset();
    saveRows({compilation, nameless, track(QStringLiteral("1"), "Record", 1, 1)});
    for (const AlbumPtr& each : library->caches().cachedDatabaseAlbums()) {
        const bool named = each->title() == QStringLiteral("Record");
        EXPECT_EQ(each->artist() != nullptr, named) << each->title().value_or(QString()).toStdString();
    }
    const AlbumPtr record = album("record|||artist");
    ASSERT_TRUE(record && record->artist());
    // Compares pointers: the album must hand out the same artist object as the library's cache,
    // not an equal copy.
    EXPECT_EQ(record->artist(), library->lookups().cachedArtistNamed(QStringLiteral("Artist")));
}

TEST_F(DatabaseAlbumArtistTest, AnArtistsSongsStartWithLooseTracksThenFollowItsAlbums)
{
    saveRows({
        track(QStringLiteral("b2"), "Beta", 1, 2),
        track(QStringLiteral("a1"), "Alpha", 1, 1),
        track(QStringLiteral("loose"), nullptr, 1, 0),
        track(QStringLiteral("b1x"), "Beta", 1, 1),
        track(QStringLiteral("b1y"), "Beta", 1, 1),
        track(QStringLiteral("a0"), "Alpha", 2, 1),
    });
    // The song without an album comes first, then Alpha before Beta. Within Alpha, a1 on disc 1
    // precedes a0 on disc 2 although its identifier sorts later, so the disc outranks the
    // identifier. Within Beta, b1x and b1y share disc 1 and track 1 and stay in identifier order
    // ahead of track 2.
    const ArtistPtr artist = library->lookups().cachedArtistNamed(QStringLiteral("Artist"));
    ASSERT_TRUE(artist);
    ASSERT_EQ(artist->albums().size(), 2u);
    // Equal disc and track numbers keep the order the database gave (by identifier).
    EXPECT_EQ(identifiers(artist->songs()), (QStringList{QStringLiteral("loose"), QStringLiteral("a1"), QStringLiteral("a0"),
                                                 QStringLiteral("b1x"), QStringLiteral("b1y"), QStringLiteral("b2")}));
}

TEST_F(DatabaseAlbumArtistTest, WithoutTheirLibraryAlbumsAndArtistsAreEmpty)
{
    saveRows({track(QStringLiteral("1"), "Record", 1, 1)});
    const AlbumPtr record = album("record|||artist");
    const ArtistPtr artist = library->lookups().cachedArtistNamed(QStringLiteral("Artist"));
    ASSERT_TRUE(record && artist);
    settle();
    // Neither object has been asked for its songs before this point, so there is no remembered
    // list to fall back on. Both outlive the library here and must answer empty instead of
    // reaching for it.
    library.reset();
    EXPECT_TRUE(record->songs().empty());
    EXPECT_EQ(record->artist(), nullptr);
    EXPECT_TRUE(artist->albums().empty());
    EXPECT_TRUE(artist->songs().empty());
}

} // namespace
