// Home: sections interleaved without repeats, rebuilt only when the library moved, an empty home offers music.
#include "DetailFixture.h"
#include "Support/KeptAlerts.h"

#include "Tolva/Common/LibraryEmptyStateView.h"
#include "Tolva/Detail/Home/HomeModel.h"
#include "Tolva/Detail/Home/HomePage.h"
#include "Tolva/Detail/Home/HomeSectionsBuilder.h"
#include "Tolva/Detail/LetterChoices.h"

#include "TolvaCore/Playlists/UserPlaylist.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"

#include "TolvaCore/Shell/MenuCommandPrinting.h"
#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>

namespace {

using namespace Tolva;
using DetailTesting::makeSong;

// Expected titles go through the localized string tables instead of being spelled out, so the
// comparisons below hold whatever language those tables resolve to.
QString homeText(const char* key, const char* table)
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QString::fromLatin1(table));
}

// The play count is set on the artist's one song, not on the artist, so an artist made with the
// default has a single song that was never played.
ArtistPtr artistNamed(const QString& name, qint64 plays = 0)
{
    auto song = makeSong(name + QStringLiteral(" song"), name);
    song->setPlayCount(plays);
    return std::make_shared<Artist>(name, AlbumList{}, SongList{song});
}

// The album artist is the same for these albums, so they differ only by title and by their one
// song. Two calls with the same title give two separate objects, which the repeat check in the
// interleaving test relies on.
AlbumPtr albumNamed(const QString& title)
{
    return std::make_shared<Album>(title, QStringLiteral("Someone"), SongList{makeSong(title + QStringLiteral(" 1"))}, false, 1, std::nullopt);
}

// A library the test fills; each query answers its list cut to the limit asked.
class FakeHome final : public HomeLibrary {
public:
    // Stands for the library's change mark. A test raises it to say that the library moved;
    // changing the lists alone leaves it as it was, and then load(false) keeps the sections
    // already built.
    std::uint64_t fingerprint = 1;
    bool empty = false;
    qint64 liked = 0;
    SongList likedList;
    qint64 shuffleable = 0;
    ArtistList byPlays, byLikes, bySongs, random;
    AlbumList randomAlbumList, favorites, recent, played, all;
    PlaylistList playlists;
    // Raised in isEmpty(), which the tests take as the sign of one build. It is mutable because
    // that query is const, and atomic so it can be raised on another thread while the test reads
    // it.
    mutable std::atomic<int> builds{0};

    // Keeps the order and returns the shorter of the limit and the list: a limit of 4 on six
    // artists gives the first four, on two artists both. The limit must not be negative, or the
    // end would lie before the beginning. Both sides are ptrdiff_t because std::min needs one
    // type.
    static ArtistList cut(const ArtistList& list, int limit)
    {
        return ArtistList(list.begin(), list.begin() + std::min<std::ptrdiff_t>(limit, static_cast<std::ptrdiff_t>(list.size())));
    }
    std::uint64_t changeFingerprint() const override { return fingerprint; }
    bool isEmpty() const override
    {
        ++builds;
        return empty;
    }
    qint64 likedSongCount() const override { return liked; }
    SongList likedSongs() const override { return likedList; }
    qint64 shuffleableSongCount() const override { return shuffleable; }
    // Counted from the list of all albums and not from the random ones, so a test that expects a
    // see-all on the random row has to fill both.
    qint64 totalAlbumCount() const override { return static_cast<qint64>(all.size()); }
    ArtistList topArtistsByPlayCount(int limit) const override { return cut(byPlays, limit); }
    ArtistList topArtistsByLikedSongCount(int limit) const override { return cut(byLikes, limit); }
    ArtistList topArtistsBySongCount(int limit) const override { return cut(bySongs, limit); }
    ArtistList randomArtists(int limit) const override { return cut(random, limit); }
    // Nothing is shuffled here: the albums come back in the order the test gave them, which makes
    // the expected row predictable.
    AlbumList randomAlbums(int limit) const override
    {
        return AlbumList(randomAlbumList.begin(),
                         randomAlbumList.begin() + std::min<std::ptrdiff_t>(limit, static_cast<std::ptrdiff_t>(randomAlbumList.size())));
    }
    PlaylistList smartAndUserPlaylists() const override { return playlists; }
    // The album lists below take no limit and come back whole, so cutting them to a row, and
    // noticing that there was more to show, is left to the builder under test.
    AlbumList favoriteAlbums() const override { return favorites; }
    AlbumList recentlyAddedAlbums() const override { return recent; }
    AlbumList mostPlayedAlbums() const override { return played; }
    AlbumList allAlbums() const override { return all; }
};

// Flattens the sections to one line each, such as "Title: one,two", so a single comparison checks
// their order, headings, contents and limits together.
QStringList describe(const HomeSections& sections)
{
    QStringList lines;
    for (const HomeSection& section : sections) {
        QStringList items;
        // An album section keeps its items in a list of albums, the other kinds in tiles, so the
        // kind decides which of the two is read.
        if (section.kind == HomeSection::Kind::albums)
            for (const AlbumPtr& album : section.albums)
                items << album->title().value_or(QString());
        else
            for (const HomeTile& tile : section.tiles)
                items << tile.title();
        // A fixed title wins, then the option a dropdown currently shows. A section with neither,
        // such as the quick tiles, is written as "-".
        lines << section.title.value_or(section.dropdown ? section.dropdown->currentOption : QStringLiteral("-")) + QStringLiteral(": ") +
                     items.join(QLatin1Char(','));
    }
    return lines;
}

TEST(HomeModel, TileTitlesAndFormatPartsFromATable)
{
    const auto unnamed = std::make_shared<Artist>(std::nullopt, AlbumList{}, SongList{});
    const auto empty = std::make_shared<Artist>(QString(), AlbumList{}, SongList{});
    EXPECT_EQ((HomeTile{HomeTile::Kind::artist, unnamed}.title()), homeText("Metadata.UnknownArtist", "Metadata"));
    EXPECT_EQ((HomeTile{HomeTile::Kind::artist, empty}.title()), QString()) << "only a missing name falls back";
    // This tile has no entity behind it, so its title has to come from its kind alone.
    EXPECT_EQ((HomeTile{HomeTile::Kind::shuffleLibrary, nullptr}.title()), homeText("Shuffle All", "PlayerView"));
    struct Case {
        QString format;
        QString prefix;
        QString suffix;
    };
    // The format is cut at its first placeholder, written either %1 or %@. Without one the whole
    // text is the prefix, and text from a second placeholder on is dropped: "a %@ b %@ c" gives "a
    // " and " b ".
    for (const Case& each : {Case{QStringLiteral("%1 Albums"), QString(), QStringLiteral(" Albums")},
                             Case{QStringLiteral("Most Played %1"), QStringLiteral("Most Played "), QString()},
                             Case{QStringLiteral("No placeholder"), QStringLiteral("No placeholder"), QString()},
                             Case{QStringLiteral("a %@ b %@ c"), QStringLiteral("a "), QStringLiteral(" b ")}}) {
        const auto [prefix, suffix] = HomeDropdown{each.format, {}, {}, {}}.formatParts();
        EXPECT_EQ(prefix, each.prefix) << each.format.toStdString();
        EXPECT_EQ(suffix, each.suffix) << each.format.toStdString();
    }
}

class HomeSectionsTest : public ::testing::Test {
protected:
    // Declared first, so it is set up before the library and the builders and torn down after
    // them.
    TestSupport::TemporaryHome home;
    std::shared_ptr<FakeHome> library = std::make_shared<FakeHome>();
    // What the dropdowns reported, as pairs of the dropdown's number and the chosen option's
    // index.
    QList<std::pair<int, int>> chosen;

    // Makes a new builder from the library as it stands at the call, so a test fills the lists
    // first. The handler captures the fixture, so the returned sections must not outlive the test.
    HomeSections build(HomeSectionsBuilder::Categories categories = {})
    {
        return HomeSectionsBuilder(library, categories, [this](int which, int option) { chosen.append({which, option}); }).build();
    }
};

TEST_F(HomeSectionsTest, SectionsInterleaveWithLimitsAndNoRepeats)
{
    const auto a = artistNamed(QStringLiteral("A"), 9);
    const auto b = artistNamed(QStringLiteral("B"), 5);
    const auto c = artistNamed(QStringLiteral("C"), 3);
    library->liked = 2;
    library->shuffleable = 10;
    // Six artists for a row of four: A becomes a quick tile and leaves the row, B to E fill it,
    // and F falls past the limit.
    library->byPlays = {a, b, c, artistNamed(QStringLiteral("D"), 1), artistNamed(QStringLiteral("E"), 1), artistNamed(QStringLiteral("F"), 1)};
    library->byLikes = {a, b, artistNamed(QStringLiteral("G"))};
    library->bySongs = {a, b};
    // The same album is the most played one, a favorite and a random pick, to show which rows drop
    // an album already shown and which keep it.
    const auto top = albumNamed(QStringLiteral("Top"));
    library->played = {top};
    library->favorites = {top, albumNamed(QStringLiteral("Fav1")), albumNamed(QStringLiteral("Fav2")), albumNamed(QStringLiteral("Fav3"))};
    library->recent = {albumNamed(QStringLiteral("New1")), albumNamed(QStringLiteral("New2")), albumNamed(QStringLiteral("New3")),
                       albumNamed(QStringLiteral("New4"))};
    // New1 is a second object with the same title as the one in the recent list. It still has to
    // be dropped, so repeats cannot be found by comparing pointers.
    library->randomAlbumList = {albumNamed(QStringLiteral("New1")), top, albumNamed(QStringLiteral("R1")), albumNamed(QStringLiteral("R2"))};
    library->all = library->randomAlbumList;
    const HomeSections sections = build();
    const QString liked = homeText("Liked", "Library");
    // The first line is the quick tiles: liked songs, the most played artist, the most played
    // album and shuffle. Artists then leaves out A, the random albums leave out New1 and Top, and
    // the most liked artists leave out A and B. The large collections still list A and B, so that
    // row is not filtered either.
    EXPECT_EQ(describe(sections),
              (QStringList{QStringLiteral("-: ") + homeText("Liked.Songs", "Library") + QStringLiteral(",A,Top,") + homeText("Shuffle All", "PlayerView"),
                           homeText("SmartPlaylist.RecentlyAdded", "Playlist") + QStringLiteral(": New1,New2,New3"),
                           homeText("Artists", "Library") + QStringLiteral(": B,C,D,E"),
                           liked + QStringLiteral(": Top,Fav1,Fav2"), // the chosen albums are not filtered
                           homeText("Settings.LargeCollections", "Settings") + QStringLiteral(": A,B"),
                           homeText("SmartPlaylist.RandomAlbums", "Playlist") + QStringLiteral(": R1,R2"),
                           homeText("SmartPlaylist.MostLikedArtists", "Playlist") + QStringLiteral(": G")}));
    // See-all only where the whole list is longer than what is shown.
    EXPECT_TRUE(sections[1].seeAll);
    // The handler returns the whole recent list of four, not the three albums in the row.
    EXPECT_EQ(sections[1].seeAll().size(), 4u);
    // Three of four favorites are shown here. The random row below shows two while the library
    // counts four albums, so both have more to see.
    EXPECT_TRUE(sections[3].seeAll);
    EXPECT_TRUE(sections[5].seeAll);
    // Choosing a category reports it for storing.
    ASSERT_TRUE(sections[2].dropdown);
    // Option 1 of the artists dropdown arrives as the pair {0, 1}: that dropdown reports itself as
    // 0.
    sections[2].dropdown->selectionHandler(1);
    EXPECT_EQ(chosen, (QList<std::pair<int, int>>{{0, 1}}));
}

// With no liked songs, plays or shuffleable songs there are no quick tiles, and random artists
// take their place between the album rows.
TEST_F(HomeSectionsTest, RandomArtistsPrecedeAlbumSectionsWithoutTiles)
{
    library->recent = {albumNamed(QStringLiteral("New1"))};
    library->favorites = {albumNamed(QStringLiteral("Fav1"))};
    library->random = {artistNamed(QStringLiteral("R1")), artistNamed(QStringLiteral("R2")), artistNamed(QStringLiteral("R3")),
                       artistNamed(QStringLiteral("R4")), artistNamed(QStringLiteral("R5"))};
    const QString randomArtists = homeText("SmartPlaylist.RandomArtists", "Playlist");
    // Five random artists are dealt out in order: four go before the first album row, and the one
    // left over goes before the next, so no artist is repeated.
    EXPECT_EQ(describe(build()), (QStringList{randomArtists + QStringLiteral(": R1,R2,R3,R4"),
                                              homeText("SmartPlaylist.RecentlyAdded", "Playlist") + QStringLiteral(": New1"),
                                              randomArtists + QStringLiteral(": R5"),
                                              homeText("Liked", "Library") + QStringLiteral(": Fav1")}));
}

TEST_F(HomeSectionsTest, MostPlayedPlaylistsLeaveOutLikedSongsAndUnplayedLists)
{
    auto played = makeSong(QStringLiteral("x"));
    played->setPlayCount(4);
    auto more = makeSong(QStringLiteral("y"));
    more->setPlayCount(9);
    // It holds the same song as Second, with 9 plays, so it is not left out for lack of plays.
    // Only its name, the localized title of the liked songs, sets it apart.
    const auto likedList = std::make_shared<UserPlaylist>(homeText("Liked.Songs", "Library"), SongList{more});
    const auto first = std::make_shared<UserPlaylist>(QStringLiteral("First"), SongList{played});
    const auto second = std::make_shared<UserPlaylist>(QStringLiteral("Second"), SongList{more});
    const auto silent = std::make_shared<UserPlaylist>(QStringLiteral("Silent"), SongList{makeSong(QStringLiteral("z"))});
    library->playlists = {likedList, first, silent, second};
    // The first category is switched away from its default, which turns the artists row into the
    // playlists row.
    const HomeSections sections = build({true, false});
    ASSERT_EQ(sections.size(), 1u);
    // The order follows the plays of the songs inside and not the library's order: Second has 9,
    // First has 4, and Silent drops out with 0.
    EXPECT_EQ(describe(sections), QStringList{homeText("Playlists", "Library") + QStringLiteral(": Second,First")});
}

class HomePageTest : public DetailTesting::DetailFixture {
protected:
    std::shared_ptr<FakeHome> library = std::make_shared<FakeHome>();
};

TEST_F(HomePageTest, RebuildsOnlyWhenTheLibraryMovedAndShowsTheNewestBuild)
{
    library->liked = 1;
    library->recent = {albumNamed(QStringLiteral("New1"))};
    HomePage page(library, context());
    page.resize(1440, 900);
    page.show();
    settle();
    // Building and showing the page together cost one build, which is the base for the counts that
    // follow.
    EXPECT_EQ(library->builds.load(), 1);
    // One section for the quick tiles, which hold the liked songs, and one for the recently added
    // album.
    ASSERT_EQ(page.sectionViews().size(), 2u);
    // The argument tells whether to rebuild regardless. With false the page compares fingerprints,
    // and the library still answers 1.
    page.load(false);
    settle();
    EXPECT_EQ(library->builds.load(), 1) << "nothing changed";
    // A burst of changes makes one rebuild after the delay.
    library->fingerprint = 2;
    for (int change = 0; change < 4; ++change)
        page.loadSoon();
    // Settling runs the pending work but does not move the fixture's clock, so the delayed rebuild
    // has not started and the count stays at 1.
    settle();
    EXPECT_EQ(library->builds.load(), 1);
    // The delay runs on the fixture's clock, so the test moves it by hand instead of waiting.
    time.advanceSeconds(HomePage::rebuildDelay);
    settle();
    EXPECT_EQ(library->builds.load(), 2);
    // Two loads in flight: only the later one is shown.
    page.load(true);
    // The list changes between the two loads, so their results can differ: a page with the album
    // row would have two sections, the later build has one.
    library->recent.clear();
    page.load(true);
    settle();
    EXPECT_EQ(page.sectionViews().size(), 1u);
    // Tiles open their pages: an album of an album row.
    library->recent = {albumNamed(QStringLiteral("New1"))};
    // The fingerprint is still 2, so load(false) would keep the old sections. Forcing the load is
    // what brings the album row back.
    page.load(true);
    settle();
    // Index 1 is the album row, after the quick tiles. Its first album is turned into a tile, as a
    // click on it would need, and the fixture records the album that opens.
    page.activate(*HomePage::tileAt(page.sectionViews()[1]->section(), 0));
    ASSERT_EQ(openedAlbums.size(), 1u);
    EXPECT_EQ(openedAlbums.front()->title(), QStringLiteral("New1"));
    library->empty = true;
    page.load(true);
    settle();
    EXPECT_FALSE(page.emptyState()->isHidden());
}

// A vertical wheel over an album strip scrolls the page; a sideways or shifted wheel scrolls the strip.
TEST_F(HomePageTest, TheVerticalWheelOverAStripScrollsThePage)
{
    // Filling three lists up to the row limit makes the strips wider and the page taller than the
    // small window set below, so both directions have room to scroll.
    for (int index = 0; index < HomeSectionsBuilder::albumLimit; ++index) {
        library->recent.push_back(albumNamed(QStringLiteral("New%1").arg(index)));
        library->played.push_back(albumNamed(QStringLiteral("Played%1").arg(index)));
        library->favorites.push_back(albumNamed(QStringLiteral("Fav%1").arg(index)));
    }
    const struct {
        QPoint angle;
        Qt::KeyboardModifiers modifiers;
        bool movesPage;
    } wheels[] = {
        {{0, -120}, Qt::NoModifier, true},
        {{-120, 0}, Qt::NoModifier, false},
        {{0, -120}, Qt::ShiftModifier, false},
    };
    // A new page for each wheel starts with both scroll bars at 0, so a value above 0 can only
    // come from the wheel just sent.
    for (const auto& wheel : wheels) {
        HomePage page(library, context());
        page.resize(400, 300); // narrower than a strip of albums, shorter than the page
        page.show();
        settle();
        auto* scroll = page.findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        // The two iterators come from separate calls, which works only while sectionViews()
        // returns a reference to one list. If it returned a copy, they would belong to different
        // containers.
        const auto strip = std::find_if(page.sectionViews().begin(), page.sectionViews().end(),
                                        [](HomeSectionView* view) { return view->section().kind == HomeSection::Kind::albums; });
        ASSERT_NE(strip, page.sectionViews().end());
        (*strip)->tiles()->doItemsLayout(); // the list lays out on a timer of its own
        for (int pass = 0; pass < 3; ++pass) // nested layouts post their requests one level at a time
            QCoreApplication::sendPostedEvents();
        QWidget* viewport = (*strip)->tiles()->viewport();
        // Without room to scroll in both directions a bar would stay at 0 whatever the wheel did,
        // and the expectations below would say nothing about the routing.
        ASSERT_GT((*strip)->tiles()->horizontalScrollBar()->maximum(), 0);
        ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
        const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
        // The event goes to the viewport, where a wheel over the tiles arrives first. It has an
        // angle but no pixel distance and no scroll phase, like the notch of an ordinary mouse
        // wheel.
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), wheel.angle, Qt::NoButton, wheel.modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
        EXPECT_EQ(scroll->verticalScrollBar()->value() > 0, wheel.movesPage) << wheel.angle.x() << "," << wheel.angle.y();
        // The strip must do the opposite of the page, so a wheel that moved both of them, or
        // neither, fails one of the two checks.
        EXPECT_EQ((*strip)->tiles()->horizontalScrollBar()->value() > 0, !wheel.movesPage) << wheel.angle.x() << "," << wheel.angle.y();
    }
}

// An empty library's Home offers to add music, as the library's lists do.
TEST_F(HomePageTest, AnEmptyHomeOffersTheAddMusicButton)
{
    std::vector<MenuCommand> performed;
    DetailContext withActions = context();
    // The route for commands is replaced before the page receives the context, so the button's
    // command lands in the list instead of going through the window.
    withActions.window.perform = [&performed](MenuCommand command) { performed.push_back(command); };
    library->empty = true;
    HomePage page(library, withActions);
    page.resize(800, 600);
    page.show();
    settle();
    ASSERT_FALSE(page.emptyState()->isHidden());
    QPushButton* button = page.emptyState()->button();
    // Visibility is asked relative to the page, so the answer depends on the button and the
    // widgets between them, not on whether the page itself is on screen.
    ASSERT_TRUE(button->isVisibleTo(&page));
    EXPECT_EQ(button->text(), QStringLiteral("Add Music…"));
    button->click();
    EXPECT_EQ(performed, std::vector<MenuCommand>{MenuCommand::importMusic});
}

TEST_F(HomePageTest, TheLikedTilesPlayButtonPlaysTheLikedSongsReadOffTheGuiThread)
{
    HomePage page(library, context());
    settle();
    // The liked tile has no entity, so the page cannot take the songs from the tile and has to ask
    // the library for them.
    const HomeTile liked{HomeTile::Kind::likedSongs, nullptr};
    page.playTile(liked);
    settle();
    EXPECT_TRUE(actions->calls.isEmpty()) << "no liked songs, nothing plays";
    library->likedList = {makeSong(QStringLiteral("Loved")), makeSong(QStringLiteral("Adored"))};
    page.playTile(liked);
    // Right after the call nothing has been played yet. The songs are read first, and playback
    // starts only when settle() lets the result come back.
    EXPECT_TRUE(actions->calls.isEmpty()) << "read on a worker first";
    settle();
    EXPECT_EQ(actions->calls, QStringList{QStringLiteral("play:%1:0:Loved,Adored").arg(static_cast<int>(PlayActions::PlayWhen::now))});
    // Only tiles that stand for an item have its menu.
    EXPECT_FALSE(page.tileMenu(liked));
    // The album is in none of the library's lists, so its menu has to come from the tile's own
    // entity.
    const auto menu = page.tileMenu({HomeTile::Kind::album, albumNamed(QStringLiteral("Held"))});
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->children.empty());
}

TEST_F(HomePageTest, ChoosingACategoryStoresItAndRebuilds)
{
    library->favorites = {albumNamed(QStringLiteral("Fav1"))};
    // Also fills the second option of the albums dropdown, so the row still has something to show
    // after the choice below.
    library->played = {albumNamed(QStringLiteral("Played1"))};
    HomePage page(library, context());
    settle();
    // The quick tiles show the most played album; the albums row shows the liked ones.
    ASSERT_EQ(page.sectionViews().size(), 2u);
    const auto* albums = page.sectionViews()[1];
    ASSERT_TRUE(albums->dropdownButton());
    EXPECT_EQ(albums->dropdownButton()->text(), homeText("Liked", "Library"));
    // Action 1 is the most played category. Triggering it stores the choice at once, which the
    // next line checks before settle() lets the rebuild finish.
    albums->dropdownButton()->menu()->actions()[1]->trigger();
    EXPECT_EQ(VeskKitCore::Defaults::integerFor(HomePage::albumsCategoryKey()), 1);
    settle();
    // The view is fetched from the page again and not through the earlier pointer, because the
    // rebuild may have replaced it.
    EXPECT_EQ(page.sectionViews()[1]->dropdownButton()->text(), homeText("SmartPlaylist.MostPlayed", "Playlist"));
}

TEST(LetterChoices, OnlyTheExactCodeStoresTheFlag)
{
    TestSupport::TemporaryHome home;
    const auto held = std::make_shared<TestSupport::KeptAlerts>();
    // The run below shares ownership of the same object, so the presses here reach the alerts that
    // the run presents.
    TestSupport::KeptAlerts& alerts = *held;
    const VeskKitCore::Defaults::Key flag(QStringLiteral("permanentlyDisableFeedbackButton"));
    struct Case {
        QString letters;
        bool stores;
    };
    // The upper-case run KVRZN stores the flag both in the middle and at the start of the letters,
    // so what surrounds it does not matter. The same letters in lower case do not store it.
    for (const Case& each : {Case{QStringLiteral("abkvrzn"), false}, Case{QStringLiteral("aKVRZNb"), true}, Case{QStringLiteral("KVRZNxy"), true}}) {
        // The flag outlives a run, so it is cleared first; otherwise a case that stored it would
        // decide the result of the next.
        VeskKitCore::Defaults::setBool(false, flag);
        alerts.shown.clear();
        auto run = std::make_shared<LetterChoices::Run>();
        run->alerts = held;
        // Each step offers the wanted letter and a Q. The loop after present() presses the wanted
        // one, one press for each step, so the run goes through to its end.
        for (const QChar letter : each.letters)
            run->letterSets.push_back({QString(letter), QStringLiteral("Q")});
        LetterChoices::present(run);
        for (const QChar letter : each.letters)
            alerts.press(QString(letter));
        EXPECT_EQ(VeskKitCore::Defaults::boolFor(flag), each.stores) << each.letters.toStdString();
        // The last alert of a run that stored the flag is titled Boom. The other run must end on
        // some other alert, so the closing message and the flag agree.
        EXPECT_EQ(alerts.shown.back().title == QStringLiteral("Boom"), each.stores);
    }
    // Cancel ends the run with nothing stored.
    VeskKitCore::Defaults::setBool(false, flag);
    // Two steps are prepared but Cancel is pressed at the first, so the run must neither move on
    // nor store anything.
    auto run = std::make_shared<LetterChoices::Run>();
    run->alerts = held;
    run->letterSets = {{QStringLiteral("K")}, {QStringLiteral("V")}};
    LetterChoices::present(run);
    alerts.press(VeskKitCore::localizedString(QStringLiteral("Cancel")));
    EXPECT_EQ(run->step, 0);
    EXPECT_FALSE(VeskKitCore::Defaults::boolFor(flag));
}

} // namespace
