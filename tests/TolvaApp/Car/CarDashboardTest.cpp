// The car dashboard over a fixture library and a fake player: the tab bar and its placeholders, the
// More tab, section lists, the artist, album and playlist pages, Home, the now-playing buttons and the
// refreshes the program's notifications bring.
#include "CarTesting.h"

#include "Tolva/Car/CarHomeContent.h"
#include "Tolva/Car/CarNotificationHandler.h"
#include "Tolva/Car/CarNowPlaying.h"
#include "Tolva/Car/CarTabCoordinator.h"
#include "Tolva/Car/CarTemplateManager.h"
#include "Tolva/Car/CarUI.h"

#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Playback/Queue/QueueTypes.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Artist.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <gtest/gtest.h>

namespace CarDashboardTesting {

using namespace Tolva;
using namespace Tolva::Car;
using CarTesting::texts;

// Writes the three lists as one dictionary under one key, so the order changes in a single step.
// Called before connectCar it decides the first tab bar; called afterwards it acts as a change
// made while the car is connected.
void setOrder(const QStringList& shown, const QStringList& more, const QStringList& hidden)
{
    VeskKitCore::Defaults::Dictionary order;
    order.insert(DefaultsKey::librarySectionOrderShown(), shown);
    order.insert(DefaultsKey::librarySectionOrderMore(), more);
    order.insert(DefaultsKey::librarySectionOrderHidden(), hidden);
    VeskKitCore::Defaults::setDictionary(order, DefaultsKey::librarySectionOrder());
}

// Runs the real template manager against the fixture's library, player, artwork and clock. The
// manager is null until connectCar, so a test can store a section order first, or do without a
// manager altogether.
class CarDashboardTest : public CarTesting::CarFixture {
protected:
    // Returns once the work started by connecting is done, so Home is already built when a test
    // looks at it.
    void connectCar()
    {
        manager = std::make_unique<CarTemplateManager>(services);
        manager->connectController(&controller);
        finishWork();
    }
    void TearDown() override
    {
        // The manager was built over the base fixture's services, so it has to go before the base
        // takes them down.
        manager.reset();
        CarFixture::TearDown();
    }
    // Valid only after connectCar, as are tabTitles and tab, which go through it.
    CarTabBarTemplate& bar() { return *manager->tabCoordinator().tabsTemplate(); }
    // A star after a title marks a tab that is still a placeholder: "Albums*" has not been loaded,
    // "Albums" has.
    QStringList tabTitles()
    {
        QStringList titles;
        for (const auto& tab : bar().templates())
            titles << tab->title() + (CarUI::isPlaceholder(*tab) ? QStringLiteral("*") : QString());
        return titles;
    }
    // Looks the tab up by its present position each time, so a tab that was replaced or moved
    // gives another pointer. The result is null if the template there is not a list, and an index
    // past the end throws.
    std::shared_ptr<CarListTemplate> tab(int index)
    {
        return std::dynamic_pointer_cast<CarListTemplate>(bar().templates().at(std::size_t(index)));
    }
    // Null when the template on top is not a list, so tests assert it before reading the title.
    std::shared_ptr<CarListTemplate> top()
    {
        return std::dynamic_pointer_cast<CarListTemplate>(controller.topTemplate());
    }
    void announceChange() { library->changes().notifyDataUpdate(LibraryChangePayload::fullRefresh()); }

    CarInterfaceController controller;
    std::unique_ptr<CarTemplateManager> manager;
};

TEST_F(CarDashboardTest, TheDefaultTabBarLoadsItsPlaceholdersWhenPicked)
{
    connectCar();
    ASSERT_EQ(controller.rootTemplate(), manager->tabCoordinator().tabsTemplate());
    EXPECT_EQ(tabTitles(), (QStringList{"Home", "Artists*", "Albums*", "More*"}));
    EXPECT_FALSE(manager->homeContent().homeTemplate()->sections().empty()) << "Home is built right after connecting";

    // Kept to show that loading puts a new template in the tab's place and does not fill in the
    // old one.
    const auto placeholder = tab(2);
    bar().select(2);
    // The flag is up as soon as the tab is picked and comes down only when the load has finished.
    EXPECT_TRUE(manager->homeContent().isTransitioningTabs);
    finishWork();
    const auto loaded = tab(2);
    ASSERT_NE(loaded, placeholder);
    EXPECT_FALSE(CarUI::isPlaceholder(*loaded));
    EXPECT_EQ(CarUI::librarySection(*loaded), LibrarySection::albums);
    EXPECT_EQ(loaded->totalRowCount(), 7);
    EXPECT_FALSE(manager->homeContent().isTransitioningTabs);

    // Picking it again, or Home, changes nothing.
    bar().select(2);
    // The pointer check below would fail if either pick had loaded the Albums tab a second time.
    bar().select(0);
    finishWork();
    EXPECT_EQ(tab(2), loaded);
}

TEST_F(CarDashboardTest, TheMoreTabPreviewsItsFirstSectionAndListsTheOthers)
{
    // Each section stands in exactly one of the three lists. The order is stored before
    // connecting, so the very first tab bar follows it.
    setOrder({"Artists"}, {"Songs", "Albums", "Genres", "Years"}, {"Composers", "Playlists"});
    connectCar();
    EXPECT_EQ(tabTitles(), (QStringList{"Home", "Artists*", "More*"}));
    // With only Artists shown, More sits at index 2: Home is 0 and Artists is 1.
    bar().select(2);
    finishWork();
    const auto more = tab(2);
    EXPECT_FALSE(CarUI::isPlaceholder(*more));
    ASSERT_EQ(more->sections().size(), 2u);
    // Songs never show in More; seven albums make five rows and See All.
    EXPECT_EQ(more->sections()[0]->header(), "Albums");
    const QStringList preview = texts(*more->sections()[0]);
    ASSERT_EQ(preview.size(), 6);
    EXPECT_EQ(preview.last(), "See All");
    EXPECT_EQ(more->sections()[1]->header(), "Library");
    // Composers and Playlists are hidden, so they are missing here, and Albums is not repeated
    // since it has the preview above.
    EXPECT_EQ(texts(*more->sections()[1]), (QStringList{"Genres", "Years"}));

    // See All opens the whole section on the car's stack.
    CarTesting::item(*more, 0, 5)->select();
    finishWork();
    ASSERT_TRUE(top());
    EXPECT_EQ(top()->title(), "Albums");
}

TEST_F(CarDashboardTest, SongsListLeadsWithShuffleAllAndIndexesItsSections)
{
    connectCar();
    std::shared_ptr<CarListTemplate> songs;
    // The list arrives through the callback, so pending work has to run before songs is looked at.
    manager->libraryUI().templateFor(LibrarySection::songs, [&](auto made) { songs = made; });
    finishWork();
    ASSERT_TRUE(songs);
    EXPECT_EQ(texts(*songs->sections()[0]), QStringList{"Shuffle All"});
    EXPECT_TRUE(songs->sections()[0]->indexTitle().isEmpty());
    QStringList indexTitles;
    // Starts at 1 because section 0 holds only Shuffle All, which has no letter.
    for (std::size_t index = 1; index < songs->sections().size(); ++index) {
        EXPECT_EQ(songs->sections()[index]->madeCount(), 0) << "rows wait until they are shown";
        indexTitles << songs->sections()[index]->indexTitle();
    }
    EXPECT_EQ(indexTitles, (QStringList{"A", "B", "C", "K", "P", "T", "U", "Z"}));
    EXPECT_EQ(artwork.count(), 0u) << "building the list asks for no artwork";

    // The row for the whole library starts with no song, so nothing follows the colon. A song's
    // row shuffles too, but names the song to begin with.
    CarTesting::item(*songs, 0, 0)->select();
    EXPECT_EQ(playback->calls, QStringList{"shuffleAll:"});
    CarTesting::item(*songs, 1, 0)->select(); // "Age of Consent"
    EXPECT_EQ(playback->calls.last(), "shuffleAll:Age of Consent");
}

TEST_F(CarDashboardTest, PushesBeyondFiveTemplatesAreDropped)
{
    connectCar();
    const AlbumPtr mezzanine = album("Mezzanine");
    for (int index = 0; index < 6; ++index)
        CarUI::push(manager->libraryUI().albumTemplate(mezzanine), &controller);
    // The tab bar counts as one of the five: four pushes fit on top of it, and the fifth and sixth
    // are dropped.
    EXPECT_EQ(controller.templates().size(), 5u);
    // A section row tapped at the limit still completes, and pushes nothing.
    auto row = manager->libraryUI().sectionListItem(LibrarySection::genres);
    row->select();
    finishWork();
    // The row must stop being busy even though its page was refused, or it would look as if it
    // were loading for good.
    EXPECT_FALSE(row->isBusy());
    EXPECT_EQ(controller.templates().size(), 5u);
}

TEST_F(CarDashboardTest, AlbumPageOffersContinueOnlyWhileItsSongPlays)
{
    connectCar();
    const AlbumPtr mezzanine = album("Mezzanine");
    auto page = manager->libraryUI().albumTemplate(mezzanine);
    EXPECT_EQ(page->title(), "Mezzanine");
    EXPECT_EQ(texts(*page->sections()[0]), QStringList{"Play Album"});
    EXPECT_EQ(texts(*page->sections()[1]), (QStringList{"Teardrop", "Angel"}));

    playback->current = song("Angel");
    // The page is built again because its first section is chosen from the song playing at that
    // moment. Angel is on Mezzanine, so Continue Album now appears.
    page = manager->libraryUI().albumTemplate(mezzanine);
    EXPECT_EQ(texts(*page->sections()[0]), (QStringList{"Start From Beginning", "Continue Album"}));

    CarTesting::item(*page, 0, 0)->select();
    CarTesting::item(*page, 0, 1)->select();
    CarTesting::item(*page, 1, 1)->select();
    // The number after the title is the song row that was tapped: 1 for Angel, the second song,
    // and -1 when the album was started without picking a song.
    EXPECT_EQ(playback->calls, (QStringList{"album:Mezzanine:-1:1", "continue:Mezzanine", "album:Mezzanine:1:0"}));
    // Play Album leaves the page on screen; Continue and a song bring up now playing.
    EXPECT_EQ(controller.topTemplate(), manager->nowPlaying().nowPlayingTemplate());
}

TEST_F(CarDashboardTest, ArtistPagePlaysOrShufflesAndStripsItsAlbums)
{
    ArtistPtr massive;
    ArtistPtr beach;
    for (const auto& artist : library->artists()) {
        if (artist->name() == QStringLiteral("Massive Attack"))
            massive = artist;
        if (artist->name() == QStringLiteral("Beach House"))
            beach = artist;
    }
    ASSERT_TRUE(massive && beach);
    // A library UI of its own, so that only this page's strip asks for covers.
    CarLibraryUI pages(services, [] { return nullptr; });
    // Writes into the same list as the player's calls, so one comparison can show that playing
    // comes first and now playing second.
    pages.showNowPlayingHandler = [this] { playback->calls << QStringLiteral("nowPlaying"); };
    auto one = pages.artistTemplate(beach);
    EXPECT_EQ(texts(*one->sections()[0]), QStringList{"Play Artist"});
    one.reset(); // a page gone before its covers are due asks for none
    auto many = pages.artistTemplate(massive);
    EXPECT_EQ(texts(*many->sections()[0]), QStringList{"Shuffle Artist"});
    // The cast gives null for an ordinary row, so the assertion also proves that the albums are
    // shown as a strip.
    auto* strip = qobject_cast<CarImageRowItem*>(many->sections()[1]->rowAt(0));
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->images().size(), 4u);
    EXPECT_EQ(artwork.count(), 0u) << "covers wait before they are asked";
    // Moves the test clock by exactly the delay, after which the covers are due.
    time.advanceSeconds(CarLibraryUI::deferredCoverSeconds);
    pages.waitForArtwork();
    // One request for each of the four images. Any request from the page dropped above would push
    // the count higher.
    EXPECT_EQ(artwork.count(), 4u);
    artwork.answerAll();
    finishWork();
    EXPECT_EQ(strip->imageUpdates(), 1) << "the covers change together, once";

    // Row 2 of the song section gives start position 2, and only the last two calls are compared.
    CarTesting::item(*many, 2, 2)->select();
    EXPECT_EQ(playback->calls.mid(playback->calls.size() - 2), (QStringList{"artist:Massive Attack:2", "nowPlaying"}));
}

TEST_F(CarDashboardTest, HomeHoldsTheResumeRowWhilePausedAndNeverChangesOnTheCallersTurn)
{
    connectCar();
    // Held through the whole test: Home changes the sections of this one template and is not
    // replaced.
    auto home = manager->homeContent().homeTemplate();
    ASSERT_EQ(home->sections().size(), 2u);
    EXPECT_EQ(texts(*home->sections()[0]), QStringList{"Shuffle All"});
    EXPECT_TRUE(texts(*home->sections()[1]).contains("Playlists"));

    playback->current = song("Angel");
    // The event carries only the state, so the song and the playing flag are set on the player
    // before it is sent.
    playback->playing = false;
    playback->playerEvents->stateChanged(PlaybackState::paused);
    EXPECT_EQ(texts(*home->sections()[0]), QStringList{"Shuffle All"})
        << "the update waits for the GUI thread's next turn";
    finishWork();
    ASSERT_EQ(texts(*home->sections()[0]), (QStringList{"Angel", "Shuffle All"}));
    auto* resume = CarTesting::item(*home, 0, 0);
    // The mark means "this is the current song", not "sound is coming out": it is on although the
    // player is paused.
    EXPECT_TRUE(resume->isPlaying());
    EXPECT_EQ(resume->accessoryImage(), "play.fill");
    EXPECT_FALSE(resume->detailText().has_value());

    playback->playerEvents->stateChanged(PlaybackState::paused);
    finishWork();
    // Compares pointers, so a new row with the same text would fail. A second pause event must not
    // rebuild the row.
    EXPECT_EQ(CarTesting::item(*home, 0, 0), resume) << "the same song keeps the same row";

    resume->select();
    // Tapping the row resumes with a plain play, and does not start the song as a new choice.
    EXPECT_EQ(playback->calls.last(), "play");
    playback->playing = true;
    playback->playerEvents->stateChanged(PlaybackState::playing);
    finishWork();
    EXPECT_EQ(texts(*home->sections()[0]), QStringList{"Shuffle All"});
}

TEST_F(CarDashboardTest, NowPlayingButtonsCycleAndFollowChangesMadeElsewhere)
{
    connectCar();
    CarNowPlaying& nowPlaying = manager->nowPlaying();
    // Asks for the buttons anew on each use, so a check never looks at ones that have since been
    // replaced. Index 0 is repeat, 1 is shuffle and 2 is the favorite.
    const auto buttons = [&] { return nowPlaying.nowPlayingTemplate()->buttons(); };
    struct Case {
        RepeatMode before;
        RepeatMode after;
        bool selected;
    };
    // A tap only turns repeat on or off and never leads to repeating one song. The mode is set
    // without an event, so the button has to read the player: in the third case its last known
    // mode was off, and going by that it would switch to all.
    for (const Case& c : {Case{RepeatMode::off, RepeatMode::all, true}, Case{RepeatMode::all, RepeatMode::off, false},
                          Case{RepeatMode::one, RepeatMode::off, false}}) {
        playback->repeat = c.before;
        buttons()[0]->tap();
        EXPECT_EQ(playback->repeat, c.after);
        EXPECT_EQ(buttons()[0]->isSelected(), c.selected);
    }
    buttons()[1]->tap();
    EXPECT_TRUE(playback->shuffle);
    EXPECT_TRUE(buttons()[1]->isSelected());

    buttons()[2]->tap(); // no song: nothing
    EXPECT_EQ(buttons()[2]->image(), "heart");
    playback->current = song("Teardrop");
    buttons()[2]->tap();
    EXPECT_TRUE(playback->current->isFavorite());
    EXPECT_EQ(buttons()[2]->image(), "heart.fill");
    EXPECT_TRUE(buttons()[2]->isSelected());

    // Changes made on the computer reach the buttons through the queue's events.
    playback->repeat = RepeatMode::one;
    playback->shuffle = false;
    // Repeating one song also counts as selected, although tapping never gets there.
    emit playback->playQueueEvents->modesChanged();
    finishWork();
    EXPECT_TRUE(buttons()[0]->isSelected());
    EXPECT_FALSE(buttons()[1]->isSelected());
    playback->current = song("Angel");
    emit playback->playQueueEvents->currentItemChanged();
    finishWork();
    // Angel is not a favorite, so the heart has to empty again after Teardrop's filled one.
    EXPECT_EQ(buttons()[2]->image(), "heart");

    // The album button opens the current song's album.
    nowPlaying.nowPlayingTemplate()->tapAlbumButton();
    ASSERT_TRUE(top());
    EXPECT_EQ(top()->title(), "Mezzanine");
}

TEST_F(CarDashboardTest, PlayingIndicatorsFollowTheCurrentSong)
{
    connectCar();
    bar().select(2);
    finishWork();
    const auto albums = tab(2);
    // Searches every section for a row with this title. The callers use the result at once, so the
    // title has to exist in the fixture library.
    const auto rowFor = [&](const QString& title) -> CarListItem* {
        for (const auto& section : albums->sections())
            for (int index = 0; index < section->count(); ++index)
                if (auto* row = qobject_cast<CarListItem*>(section->rowAt(index)); row && row->text() == title)
                    return row;
        return nullptr;
    };
    playback->current = song("Angel");
    emit playback->playQueueEvents->currentItemChanged();
    finishWork();
    // Angel belongs to Mezzanine and Ceremony to Substance. Both rows are checked after each
    // change, because the old mark has to go as well as the new one appear. The same list is used
    // throughout, so its rows change in place.
    EXPECT_TRUE(rowFor("Mezzanine")->isPlaying());
    EXPECT_FALSE(rowFor("Substance")->isPlaying());
    playback->current = song("Ceremony");
    emit playback->playQueueEvents->currentItemChanged();
    finishWork();
    EXPECT_FALSE(rowFor("Mezzanine")->isPlaying());
    EXPECT_TRUE(rowFor("Substance")->isPlaying());
}

TEST_F(CarDashboardTest, ALibraryUpdateStreamRefreshesLoadedTabsAtMostOnceASecond)
{
    connectCar();
    bar().select(2);
    finishWork();
    const auto placeholder = tab(1);
    int replaced = 0;
    std::shared_ptr<CarTemplate> shown = tab(2);
    // The bar may announce changes that have nothing to do with Albums, so a refresh is counted
    // only when that tab holds another template.
    QObject::connect(&bar(), &CarTabBarTemplate::templatesChanged, [&] {
        if (tab(2) != shown) {
            ++replaced;
            shown = tab(2);
        }
    });
    // Ten updates 0.05 s apart take half a second. The first refreshes at once, and the other nine
    // fall within the second after it.
    for (int step = 0; step < 10; ++step) {
        announceChange();
        finishWork();
        time.advanceSeconds(0.05);
    }
    EXPECT_EQ(replaced, 1);
    // Takes the clock to 1.5 s, past the end of that second, so the one refresh that was held back
    // comes due.
    time.advanceSeconds(1.0);
    finishWork();
    EXPECT_EQ(replaced, 2) << "the updates during the second make one more refresh, not nine";
    EXPECT_EQ(tab(1), placeholder) << "placeholders are left alone";
}

TEST_F(CarDashboardTest, TabChangesFindTabsWhereTheyStandNow)
{
    connectCar();
    // A tab picked, then the order shortened before it loads: the load finds its placeholder gone.
    bar().select(2);
    // Comes before finishWork, so the Albums load is still under way when its tab is removed. The
    // empty second list also removes More.
    manager->tabCoordinator().updateTabOrder({LibrarySection::artists}, {});
    finishWork();
    EXPECT_EQ(tabTitles(), (QStringList{"Home", "Artists*"}));
    // A bar of Home alone takes a new order.
    manager->tabCoordinator().updateTabOrder({}, {});
    finishWork();
    manager->tabCoordinator().updateTabOrder({LibrarySection::albums}, {LibrarySection::genres});
    finishWork();
    // Both new tabs are placeholders, and More is back because its list has an entry again.
    EXPECT_EQ(tabTitles(), (QStringList{"Home", "Albums*", "More*"}));
}

TEST_F(CarDashboardTest, ChangingTheSectionOrderReordersTheTabsAndKeepsLoadedOnes)
{
    connectCar();
    bar().select(2);
    finishWork();
    const auto albums = tab(2);
    // Only the stored setting changes. Nothing here tells the tab coordinator, so the new order
    // has to reach it through the change of the defaults.
    setOrder({"Albums", "Playlists"}, {"Genres"}, {"Composers", "Songs", "Artists", "Years"});
    finishWork();
    EXPECT_EQ(tabTitles(), (QStringList{"Home", "Albums", "Playlists*", "More*"}));
    // The loaded list moves from index 2 to index 1 as the same object, so it does not have to be
    // read again. The tabs that are new to the bar start as placeholders.
    EXPECT_EQ(tab(1), albums);
}

TEST_F(CarDashboardTest, AfterDisconnectNothingChanges)
{
    connectCar();
    bar().select(2);
    finishWork();
    const auto albums = tab(2);
    // The manager itself stays alive, so what follows shows that it has stopped listening, not
    // that it is gone.
    manager->disconnect();
    EXPECT_FALSE(manager->notificationHandler().isActive());
    announceChange();
    library->announcePlaylistsChanged(true);
    finishWork();
    // Goes well beyond the one-second spacing of refreshes, so that one left waiting would have
    // come due.
    time.advanceSeconds(2);
    EXPECT_EQ(tab(2), albums);
    // Disconnecting leaves the tab bar in place as the controller's root.
    EXPECT_EQ(controller.rootTemplate(), manager->tabCoordinator().tabsTemplate());
}

} // namespace CarDashboardTesting
