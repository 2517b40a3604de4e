#include "Tolva/Watch/WatchMenuCommands.h"
#include "Tolva/Watch/WatchMusicDialog.h"
#include "Tolva/Watch/WatchSyncService.h"

#include "Support/TemporaryHome.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>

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
    EXPECT_TRUE(WatchMenuCommands::canPerform(QStringLiteral("toggleWatchSync"), false));
    EXPECT_FALSE(WatchMenuCommands::canPerform(QStringLiteral("chooseWatchMusic"), false));
    WatchMenuCommands::perform(QStringLiteral("toggleWatchSync"), nullptr, nullptr, nullptr);
    EXPECT_TRUE(VeskKitCore::Defaults::boolFor(VeskKitCore::Defaults::Key(QString::fromLatin1(WatchSyncService::enabledKey))));
    WatchMenuCommands::perform(QStringLiteral("toggleWatchSync"), nullptr, nullptr, nullptr);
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
    ASSERT_EQ(buttons.size(), 2);
    buttons[0]->setChecked(true); // the whole library
    EXPECT_FALSE(list->isEnabled());
    dialog.findChild<QSpinBox*>()->setValue(64);
    EXPECT_EQ(dialog.chosen(), (WatchSyncSelection{WatchSyncSelection::Scope::library(), 64}));
}
