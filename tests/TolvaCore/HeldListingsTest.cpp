// Listings patched for a change equal the listing read whole, ties and all.
#include "LibraryTestFixture.h"

#include "TolvaCore/Library/Entities/LibraryEntities.h"
#include "TolvaCore/Library/LibraryStateForTests.h"
#include "TolvaCore/Library/Reading/HeldListings.h"
#include "TolvaCore/Library/Reading/LibraryReadCaches.h"

#include "TolvaKernel/LibraryDatabase/ListingOrder.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"

#include <functional>

using namespace Tolva;
using namespace LibraryTesting;

namespace {

// Album titles and artist names that differ in case, accents and compilation flags, so that albums
// and artists tie under NOCASE and a title has several spellings; some songs lack an album artist.
std::vector<SongRecord> heldLibraryRows()
{
    const std::vector<std::optional<QString>> titles = {
        QStringLiteral("Blue"), QStringLiteral("blue"), QStringLiteral("BLUE"), QStringLiteral("Hits"),
        QStringLiteral("Été"),  QStringLiteral("été"),  QStringLiteral("Zebra"), QStringLiteral(""), std::nullopt};
    // The empty name and the missing one are both kept, because neither may produce an artist in
    // the listing.
    const std::vector<std::optional<QString>> albumArtists = {
        QStringLiteral("ABBA"), QStringLiteral("abba"), QStringLiteral("Queen"), QStringLiteral("Björk"),
        QStringLiteral("BJÖRK"), QStringLiteral(""), std::nullopt};
    const QStringList trackArtists = {QStringLiteral("Queen"), QStringLiteral("Prince"), QStringLiteral("prince")};
    std::vector<SongRecord> rows;
    // Titles repeat every 9 rows and album artists every 21, so a pair of the two comes back every
    // 63 rows. Row 5, for example, has title 5 ("été") and album artist 5 / 3 = 1 ("abba").
    for (int index = 0; index < 420; ++index) {
        // Numbers are padded to three digits, so sorting ids as text gives the numeric order.
        auto row = songRow(QStringLiteral("s%1").arg(index, 3, 10, QLatin1Char('0')), QStringLiteral("Song"));
        row.albumTitle = titles[std::size_t(index) % titles.size()];
        row.albumArtistName = albumArtists[std::size_t(index / 3) % albumArtists.size()];
        row.artistName = trackArtists[index % trackArtists.size()];
        // Rows 0, 11, 22 and so on are compilation songs; the changes below rely on s011 and s022
        // being among them and s012 not.
        row.isPartOfCompilation = index % 11 == 0;
        // Track numbers run 0, 5, 3, 1, 6, 4, 2 and start again, so track order differs from id
        // order.
        row.albumTrackNumber = (index * 5) % 7;
        rows.push_back(row);
    }
    // One album and one artist with a single song, so that moving or deleting it makes both
    // disappear.
    auto solo = songRow(QStringLiteral("solo"), QStringLiteral("Alone"));
    solo.albumTitle = QStringLiteral("Solo");
    solo.albumArtistName = QStringLiteral("Loner");
    rows.push_back(solo);
    // Two songs share this album and artist, so the changes can rename either as a whole.
    for (const char* id : {"duo1", "duo2"}) {
        auto song = songRow(QString::fromLatin1(id), QStringLiteral("Together"));
        song.albumTitle = QStringLiteral("Pair");
        song.albumArtistName = QStringLiteral("Duo");
        rows.push_back(song);
    }
    return rows;
}

// Fields not named here, such as the track artist, stay as songRow sets them.
SongRecord listedSong(const char* id, const char* album, const char* albumArtist)
{
    auto added = songRow(QString::fromUtf8(id), QStringLiteral("Song"));
    added.albumTitle = QString::fromUtf8(album);
    added.albumArtistName = QString::fromUtf8(albumArtist);
    return added;
}

// The id must be among the rows, because the search result is dereferenced unchecked. The
// reference holds until the vector grows.
SongRecord& rowOf(std::vector<SongRecord>& rows, const QString& id)
{
    return *std::find_if(rows.begin(), rows.end(), [&](const SongRecord& each) { return each.id == id; });
}

// Deletions are listed apart from the edit, since saving rows cannot remove one.
struct HeldChange {
    const char* what;
    std::function<void(std::vector<SongRecord>& rows)> edit; // on the library's rows; the edited ones are saved
    QStringList deleted = {};
};

// The last test picks entries by position, so a new change belongs at the end. The ids rely on the
// row pattern above: s003 and s012 are both titled "Hits", while s015 has an empty album artist.
const std::vector<HeldChange> heldChanges = {
    {"a song moves to another album", [](auto& rows) { rowOf(rows, "s005").albumTitle = QStringLiteral("Zebra"); }},
    {"a song moves to a new album", [](auto& rows) { rowOf(rows, "s005").albumTitle = QStringLiteral("Brand New"); }},
    {"an album's only song joins another", [](auto& rows) { rowOf(rows, "solo").albumTitle = QStringLiteral("Hits"); }},
    {"an album is renamed",
     [](auto& rows) {
         // Title 6 and album artist 2 meet at rows 6, 69, 132 and so on up to 384, so this renames
         // seven songs at once.
         for (auto& each : rows)
             if (each.albumTitle == QStringLiteral("Zebra") && each.albumArtistName == QStringLiteral("Queen"))
                 each.albumTitle = QStringLiteral("Aardvark");
     }},
    {"an album is renamed to another's title", [](auto& rows) {
         // The new title differs from the existing "Hits" in case alone, so the two tie in the
         // title order.
         for (const char* id : {"duo1", "duo2"})
             rowOf(rows, id).albumTitle = QStringLiteral("hits");
     }},
    {"a title changes its case", [](auto& rows) { rowOf(rows, "s001").albumTitle = QStringLiteral("BLUE"); }},
    {"a title changes its accent's case", [](auto& rows) { rowOf(rows, "s004").albumTitle = QStringLiteral("éTÉ"); }},
    {"a song leaves every album", [](auto& rows) { rowOf(rows, "s003").albumTitle = std::nullopt; }},
    {"a song's album title becomes empty", [](auto& rows) { rowOf(rows, "s012").albumTitle = QString(); }},
    {"a song becomes part of a compilation", [](auto& rows) { rowOf(rows, "s012").isPartOfCompilation = true; }},
    {"a compilation song stops being one", [](auto& rows) { rowOf(rows, "s011").isPartOfCompilation = false; }},
    {"an album artist is renamed to a tie",
     [](auto& rows) {
         // Other songs keep "ABBA", so the new spelling stands beside the old ones instead of
         // replacing them.
         for (const char* id : {"s000", "s001", "s002"})
             rowOf(rows, id).albumArtistName = QStringLiteral("Abba");
     }},
    {"an artist is renamed",
     [](auto& rows) {
         for (const char* id : {"duo1", "duo2"})
             rowOf(rows, id).albumArtistName = QStringLiteral("The Duo");
     }},
    {"a compilation song's track artist is renamed", [](auto& rows) { rowOf(rows, "s022").artistName = QStringLiteral("PRINCE"); }},
    {"an artist's only song goes elsewhere", [](auto& rows) { rowOf(rows, "solo").albumArtistName = QStringLiteral("Queen"); }},
    {"a song loses its artist", [](auto& rows) { rowOf(rows, "solo").albumArtistName = std::nullopt; }},
    {"a song without an artist gets one", [](auto& rows) { rowOf(rows, "s015").albumArtistName = QStringLiteral("Newcomer"); }},
    {"a new first song spells its album differently", [](auto& rows) { rows.push_back(listedSong("first", "bLUE", "ABBA")); }},
    {"songs are added to new and old albums and artists",
     [](auto& rows) {
         rows.push_back(listedSong("new1", "Aardvark", "aNNA"));
         rows.push_back(listedSong("new2", "hits", "Queen"));
     }},
    {"songs are removed", [](auto&) {}, {QStringLiteral("solo"), QStringLiteral("s000"), QStringLiteral("s050")}},
    {"a named song is not stored", [](auto&) {}, {QStringLiteral("unknown")}},
};

class HeldListingsTest : public LibraryFixture {
protected:
    HeldAlbums albums() { return HeldListings::readAlbums(database(), library->entities()); }
    HeldArtists artists() { return HeldListings::readArtists(database(), library->entities()); }

    // Saves the edited rows and deletes the songs named; answers the songs the change names.
    QSet<QString> apply(const HeldChange& change)
    {
        // Compares against the starting rows, not the database. After earlier changes without a
        // reset, a song edited here is written back from its starting state plus this one edit.
        const std::vector<SongRecord> before = heldLibraryRows();
        std::vector<SongRecord> after = before;
        change.edit(after);
        std::vector<SongRecord> written;
        QSet<QString> named;
        for (const SongRecord& each : after) {
            const auto held = std::find_if(before.begin(), before.end(), [&](const SongRecord& b) { return b.id == each.id; });
            // New or altered rows alone are written and named, as the patch must work from the
            // songs that changed.
            if (held == before.end() || !(*held == each)) {
                written.push_back(each);
                named.insert(each.id);
            }
        }
        saveRows(written);
        if (!change.deleted.isEmpty()) {
            onDatabaseQueue([&] {
                database().writes().deleteSongs(std::vector<QString>(change.deleted.begin(), change.deleted.end()));
            });
            // Deleted songs are named even if they were never stored, so the patch also has to
            // cope with an unknown id.
            for (const QString& id : change.deleted)
                named.insert(id);
        }
        return named;
    }

    // Everything is deleted first, because saving the starting rows would leave songs behind that
    // a change had added.
    void resetLibrary()
    {
        execute("DELETE FROM songs");
        saveRows(heldLibraryRows());
    }
};

TEST_F(HeldListingsTest, APatchedListingEqualsTheListingReadWhole)
{
    for (const HeldChange& change : heldChanges) {
        SCOPED_TRACE(change.what);
        resetLibrary();
        // Both listings must be read before the change is applied, since they are the old state
        // that the patch starts from.
        const HeldAlbums heldAlbums = albums();
        const HeldArtists heldArtists = artists();
        const QSet<QString> named = apply(change);
        ASSERT_FALSE(named.isEmpty());

        // By now the database holds the change, so the patch combines the old listing with the new
        // state of the named songs.
        const auto patchedAlbums = HeldListings::patchedAlbums(heldAlbums, named, database(), library->entities());
        const auto patchedArtists = HeldListings::patchedArtists(heldArtists, named, database(), library->entities());
        // The listing read whole after the change is the standard that the patched one is measured
        // against.
        const HeldAlbums wholeAlbums = albums();
        const HeldArtists wholeArtists = artists();
        ASSERT_TRUE(patchedAlbums.has_value());
        ASSERT_TRUE(patchedArtists.has_value());
        EXPECT_EQ(patchedAlbums->rows, wholeAlbums.rows);
        EXPECT_EQ(patchedAlbums->entities, wholeAlbums.entities);
        EXPECT_EQ(patchedArtists->rows, wholeArtists.rows);
        EXPECT_EQ(patchedArtists->entities, wholeArtists.entities);

        // The patched membership follows the next change as the one read whole would: the change undone.
        resetLibrary();
        // The start is the patched listing, not a freshly read one, so an error in its membership
        // that its rows do not show would surface here. The same names serve, since undoing
        // touches the same songs.
        const auto undoneAlbums = HeldListings::patchedAlbums(*patchedAlbums, named, database(), library->entities());
        const auto undoneArtists = HeldListings::patchedArtists(*patchedArtists, named, database(), library->entities());
        ASSERT_TRUE(undoneAlbums.has_value());
        ASSERT_TRUE(undoneArtists.has_value());
        EXPECT_EQ(undoneAlbums->rows, albums().rows);
        EXPECT_EQ(undoneArtists->rows, artists().rows);
    }
}

TEST_F(HeldListingsTest, TheWholeListingsOrderTiesByKeyAndName)
{
    saveRows(heldLibraryRows());
    const HeldAlbums whole = albums();
    const HeldArtists people = artists();
    // Guards against a trivial pass, as an empty or one-row listing is always sorted.
    ASSERT_GT(whole.rows.size(), 5u);
    EXPECT_TRUE(std::is_sorted(whole.rows.begin(), whole.rows.end(), ListingOrder::albumComesFirst));
    EXPECT_TRUE(std::is_sorted(people.rows.begin(), people.rows.end(), ListingOrder::artistComesFirst));
    QStringList names;
    for (const ArtistRow& each : people.rows)
        names << each.name;
    // Spellings that tie stand next to each other, the one with more capitals first. Empty and
    // missing names give no row.
    EXPECT_EQ(names, (QStringList{"ABBA", "abba", "BJÖRK", "Björk", "Duo", "Loner", "Queen"}));
}

TEST_F(HeldListingsTest, AChangeOfManySongsIsReadWholeAndOfNoneKeepsTheListing)
{
    saveRows(heldLibraryRows());
    const HeldAlbums held = albums();
    // None of these thirty songs has changed: being named is enough, and at that number the patch
    // gives up with nullopt, which tells the caller to read the listing whole.
    QSet<QString> many;
    for (int index = 0; index < 30; ++index)
        many.insert(QStringLiteral("s%1").arg(index, 3, 10, QLatin1Char('0')));
    EXPECT_FALSE(HeldListings::patchedAlbums(held, many, database(), library->entities()).has_value());
    // An empty set is a valid patch that returns the listing as it was, not a refusal.
    const auto none = HeldListings::patchedAlbums(held, {}, database(), library->entities());
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->entities, held.entities);
}

TEST_F(HeldListingsTest, TheCachedListsFollowNamedChangesAsARebuildWould)
{
    saveRows(heldLibraryRows());
    LibraryTesting::bumpEntityVersion(*library);
    // Asking for both lists here also has them read before the first change, so that the later
    // rounds have something to follow.
    ASSERT_FALSE(library->caches().cachedDatabaseAlbums().empty());
    ASSERT_FALSE(library->caches().cachedDatabaseArtists().empty());
    // All three changes touch "solo": it joins "Hits", then its artist becomes "Queen", then it is
    // deleted. There is no reset between them, so the cached lists must follow the changes one
    // after another.
    for (const std::size_t which : {std::size_t(2), std::size_t(14), std::size_t(19)}) {
        SCOPED_TRACE(heldChanges[which].what);
        const QSet<QString> named = apply(heldChanges[which]);
        // The named rows go along with the version change, and the lists asked for next have to
        // reflect them.
        LibraryTesting::bumpEntityVersion(*library, LibraryEntityCache::Change::rows(named));
        const AlbumList albums = library->caches().cachedDatabaseAlbums();
        const ArtistList artists = library->caches().cachedDatabaseArtists();
        // The expected lists are built from rows read straight from the database, without going
        // through the cached lists.
        EXPECT_EQ(albums, library->entities().albumsForRows(database().grouping().allAlbumRows()));
        EXPECT_EQ(artists, library->entities().artistsForRows(database().grouping().allArtistRows()));
    }
}

} // namespace
