// The restore setup card: its scope menu over the device's playlists, the song count, the include
// switches and the notice they govern, and what Restore hands over.
#include "Tolva/Sync/RestoreSetupViewController.h"

#include "TolvaCore/Sync/SyncRunFakes.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

namespace RestoreSetupCases {

using namespace Tolva;
using SyncRunFakes::libraryOf;
using SyncRunFakes::remoteSongs;

// Exercises the restore setup card directly, without a window or the surrounding flow. A
// four-playlist library feeds the card; the tests pick scopes by triggering menu actions, flip the
// include switches, and read back the labels and the options passed to the restore handler. The
// card is never shown, so visibility is judged by the hidden flag. The library holds two playlists
// of one name on purpose, since a scope identifies a playlist by name alone.
class RestoreSetupViewControllerTest : public testing::Test {
public:
    std::shared_ptr<const PortableLibrary> library()
    {
        const SongList songs = remoteSongs({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        // Three songs, and playlists for each naming case: a name with one song, an empty name, no
        // name at all, and the first name again with two songs. The differing sizes reveal which
        // of the two namesakes is counted.
        return libraryOf(
            songs, {std::make_shared<Playlist>(QStringLiteral("Road <i>Trip</i>"), SongList{songs[0]}),
                    std::make_shared<Playlist>(QString(), SongList{songs[1]}),
                    std::make_shared<Playlist>(std::nullopt, SongList{songs[1]}),
                    std::make_shared<Playlist>(QStringLiteral("Road <i>Trip</i>"), SongList{songs[1], songs[2]})});
    }
    static QStringList menuTitles(const RestoreSetupViewController& setup)
    {
        QStringList titles;
        // A checked item gets a trailing star, so one list comparison covers both the titles and
        // the selection.
        for (QAction* item : setup.scopeMenu()->actions())
            titles << item->text() + (item->isChecked() ? QStringLiteral(" *") : QString());
        return titles;
    }
    static void choose(RestoreSetupViewController& setup, int item)
    {
        // Item 0 is the entire library and the named playlists follow from 1. Events are processed
        // afterwards so that anything the choice has queued is done before the caller looks.
        setup.scopeMenu()->actions().at(item)->trigger();
        QCoreApplication::processEvents();
    }
};

TEST_F(RestoreSetupViewControllerTest, TheScopeMenuOffersTheLibraryAndNamedPlaylistsAndCountsTheChosenSongs)
{
    RestoreSetupViewController setup(library());
    const QString road = QStringLiteral("Road <i>Trip</i>");
    EXPECT_EQ(setup.playlistNames(), (QStringList{road, road})); // unnamed ones left out, duplicates kept
    EXPECT_EQ(menuTitles(setup), (QStringList{QStringLiteral("Entire Library *"), road, road}));
    EXPECT_EQ(setup.summaryLabel()->text(), QStringLiteral("3 songs"));
    EXPECT_EQ(setup.scopeButton()->text(), QStringLiteral("Entire Library"));

    // Item 2 is the second namesake, which has two songs. The scope carries only the name, so the
    // lookup stops at the first match and the summary reads 1 rather than 2.
    choose(setup, 2);
    EXPECT_EQ(setup.selectedScope(), Sync::SyncSourceScope::playlist(road));
    // Both items of that name are on, and the count is the first playlist's.
    EXPECT_EQ(menuTitles(setup), (QStringList{QStringLiteral("Entire Library"), road + QStringLiteral(" *"),
                                              road + QStringLiteral(" *")}));
    EXPECT_EQ(setup.summaryLabel()->text(), QStringLiteral("1 songs"));
    EXPECT_EQ(setup.scopeButton()->text(), road);
    // A name matching no playlist counts as zero songs, not as the whole library.
    EXPECT_EQ(setup.songCount(Sync::SyncSourceScope::playlist(QStringLiteral("Gone"))), 0);

    RestoreSetupViewController bare(libraryOf(remoteSongs({QStringLiteral("A")})));
    EXPECT_EQ(menuTitles(bare), QStringList{QStringLiteral("Entire Library *")});
    EXPECT_EQ(bare.summaryLabel()->text(), QStringLiteral("1 songs"));
}

TEST_F(RestoreSetupViewControllerTest, TheNoticeShowsWhileLikesOrPlayHistoryAreOn)
{
    RestoreSetupViewController setup(library());
    EXPECT_TRUE(setup.playlistsSwitch()->isChecked());
    EXPECT_TRUE(setup.favoritesSwitch()->isChecked());
    EXPECT_TRUE(setup.playHistorySwitch()->isChecked());
    // An unshown parent makes isVisible false for its children in any case, so isHidden is what
    // tells whether the card itself put the notice away.
    EXPECT_FALSE(setup.noticeLabel()->isHidden());
    struct Case {
        bool playlists, favorites, history, notice;
    };
    // The notice follows favorites or history, and playlists alone do not bring it up. The first
    // case therefore expects it gone although one switch is on, and the last covers all three off.
    for (const Case& state : {Case{true, false, false, false}, Case{false, true, false, true},
                              Case{false, false, true, true}, Case{false, false, false, false}}) {
        setup.playlistsSwitch()->setChecked(state.playlists);
        setup.favoritesSwitch()->setChecked(state.favorites);
        setup.playHistorySwitch()->setChecked(state.history);
        EXPECT_EQ(!setup.noticeLabel()->isHidden(), state.notice);
    }
}

TEST_F(RestoreSetupViewControllerTest, RestoreHandsOverTheScopeAndSwitchesEvenWithAllOff)
{
    RestoreSetupViewController setup(library());
    setup.restoreButton()->click(); // no handler yet: nothing happens
    std::vector<Sync::RestoreOptions> handed;
    setup.onRestore = [&](const Sync::RestoreOptions& options) { handed.push_back(options); };
    // Item 1 is the first named playlist. The choice is made once and must hold for both clicks
    // below, with only the switches changing in between.
    choose(setup, 1);
    for (QCheckBox* option : {setup.playlistsSwitch(), setup.favoritesSwitch(), setup.playHistorySwitch()})
        option->setChecked(false);
    setup.restoreButton()->click();
    setup.favoritesSwitch()->setChecked(true);
    setup.restoreButton()->click();
    // Three clicks give two calls, because the first came before a handler was set and is not made
    // up for later.
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[0].scope, Sync::SyncSourceScope::playlist(QStringLiteral("Road <i>Trip</i>")));
    EXPECT_FALSE(handed[0].includePlaylists || handed[0].includeFavorites || handed[0].includePlayHistory);
    EXPECT_TRUE(handed[1].includeFavorites);
    EXPECT_FALSE(handed[1].includePlayHistory);
    EXPECT_TRUE(setup.restoreButton()->isEnabled()); // the owner decides what follows
}

} // namespace RestoreSetupCases
