// Watch sync's menu: the switch and choice are kept, gone playlists dropped, the room on the watch kept in range.
#include "Tolva/Watch/WatchMenuCommands.h"
#include "Tolva/Watch/WatchMusicDialog.h"
#include "Tolva/Watch/WatchSyncService.h"

#include "Support/TemporaryHome.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QRadioButton>
#include <QButtonGroup>
#include <QLocale>
#include <QPushButton>

using namespace Tolva;

namespace {

std::vector<QString> ids(std::initializer_list<const char*> texts)
{
    std::vector<QString> result;
    for (const char* text : texts)
        result.push_back(QString::fromUtf8(text));
    return result;
}

} // namespace

// The File menu's switch turns watch sync on and off; without a running sync the chosen music is kept
// for when it starts.
TEST(WatchMenu, TheSwitchAndTheChoiceAreKept)
{
    TestSupport::TemporaryHome home;
    EXPECT_FALSE(WatchMenuCommands::isOn());
    EXPECT_TRUE(WatchMenuCommands::canPerform(MenuCommand::toggleWatchSync, false));
    EXPECT_FALSE(WatchMenuCommands::canPerform(MenuCommand::chooseWatchMusic, false));
    EXPECT_TRUE(WatchMenuCommands::canPerform(MenuCommand::chooseWatchMusic, true));
    EXPECT_FALSE(WatchMenuCommands::canPerform(MenuCommand::playPause, true)) << "none of the watch's";
    WatchMenuCommands::perform(MenuCommand::toggleWatchSync, nullptr, nullptr, nullptr);
    EXPECT_TRUE(VeskKitCore::Defaults::boolFor(VeskKitCore::Defaults::Key(QString::fromLatin1(WatchSyncService::enabledKey))));
    WatchMenuCommands::perform(MenuCommand::playPause, nullptr, nullptr, nullptr);
    EXPECT_TRUE(WatchMenuCommands::isOn()) << "another command leaves the switch alone";
    WatchMenuCommands::perform(MenuCommand::toggleWatchSync, nullptr, nullptr, nullptr);
    EXPECT_FALSE(WatchMenuCommands::isOn());

    WatchSyncService service{std::weak_ptr<Library>()};
    const WatchSyncSelection chosen{WatchSyncSelection::Scope::playlists(ids({"b"})), 300};
    service.setSelection(chosen);
    EXPECT_FALSE(service.isRunning());
    EXPECT_EQ(WatchSyncSelection::load(), chosen);
    EXPECT_EQ(service.selection(), chosen);
}

TEST(WatchMenu, TheDialogGivesTheCheckedPlaylistsInListOrder)
{
    const WatchSyncSelection current{WatchSyncSelection::Scope::playlists(ids({"c"})), 2048};
    WatchMusicDialog dialog(current, {{"a", "Alpha"}, {"b", "Beta"}, {"c", "Gamma"}}, nullptr);
    auto* list = dialog.findChild<QListWidget*>();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(2)->checkState(), Qt::Checked);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    list->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(dialog.chosen(), (WatchSyncSelection{WatchSyncSelection::Scope::playlists(ids({"a", "c"})), 2048}));

    const auto buttons = dialog.findChildren<QRadioButton*>();
    ASSERT_EQ(buttons.size(), 6) << "two scopes, four limits";
    buttons[0]->setChecked(true); // the whole library
    EXPECT_FALSE(list->isEnabled());
    buttons[2]->setChecked(true); // the smallest limit
    EXPECT_EQ(dialog.chosen(), (WatchSyncSelection{WatchSyncSelection::Scope::library(), 512}));
}

// A stored limit is offered as one of the four, never outside 512 to 4,096 MB.
TEST(WatchMenu, TheRoomOnTheWatchStaysAmongItsFourLimits)
{
    const std::vector<std::pair<qint64, qint64>> cases = {{0, 512},       {64, 512},     {512, 512},   {1000, 512},
                                                          {1024, 1024},   {3000, 2048},  {4096, 4096}, {1'000'000, 4096}};
    for (const auto& [stored, offered] : cases) {
        EXPECT_EQ(WatchMusicDialog::capacityChoiceFor(stored), offered) << stored;
        WatchMusicDialog dialog({WatchSyncSelection::Scope::library(), stored}, {}, nullptr);
        EXPECT_EQ(dialog.chosen().capacityMB, offered) << stored;
    }
    EXPECT_EQ(WatchMusicDialog::capacityText(4096), QLocale().formattedDataSize(4'096'000'000, 0, QLocale::DataSizeSIFormat));
}

// Playlists deleted since the choice was stored leave it on save; a choice of no playlist cannot be saved.
TEST(WatchMenu, PlaylistsThatAreGoneAreDroppedAndNoneTickedCannotBeSaved)
{
    const WatchSyncSelection stored{WatchSyncSelection::Scope::playlists(ids({"gone", "b", "also-gone"})), 2048};
    WatchMusicDialog dialog(stored, {{"a", "Alpha"}, {"b", "Beta"}}, nullptr);
    EXPECT_EQ(dialog.chosen(), (WatchSyncSelection{WatchSyncSelection::Scope::playlists(ids({"b"})), 2048}));
    EXPECT_TRUE(dialog.saveButton()->isEnabled());

    dialog.playlistList()->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(dialog.saveButton()->isEnabled()) << "no playlist ticked";
    dialog.findChildren<QRadioButton*>()[0]->setChecked(true);
    EXPECT_TRUE(dialog.saveButton()->isEnabled()) << "the whole library is a choice";

    // Every stored playlist gone: nothing is ticked until the user ticks one.
    WatchMusicDialog allGone({WatchSyncSelection::Scope::playlists(ids({"gone"})), 1024}, {{"a", "Alpha"}}, nullptr);
    EXPECT_FALSE(allGone.saveButton()->isEnabled());
    allGone.playlistList()->item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(allGone.saveButton()->isEnabled());
    EXPECT_EQ(allGone.chosen(), (WatchSyncSelection{WatchSyncSelection::Scope::playlists(ids({"a"})), 1024}));
}
