#include "Tolva/Shell/MenuActions.h"
#include "Tolva/Shell/WindowScenes.h"

#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Playback/Queue/Queue.h"
#include "TolvaCore/Playback/Tracking/SongMetaType.h"
#include "TolvaCore/Playlists/UserPlaylist.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Song.h"

#include "Platform/Audio/RecordingAudioOutput.h"
#include "Support/TemporaryHome.h"
#include "TolvaCore/Playback/PlaybackTestSupport.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Notifications/NotificationCenter.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;
using VeskKitCore::NotificationCenter;

class MenuActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        a = source->add(QStringLiteral("a"));
        b = source->add(QStringLiteral("b"));
        queue = Queue::create(Queue::Options{source, {}, false});
        player = HybridPlayer::create(HybridPlayer::Options{queue, std::make_unique<Platform::RecordingAudioOutput>(), false});
        MenuActions::Services services;
        services.player = player;
        services.windows = &windows;
        actions = std::make_shared<MenuActions>(services);
        observation = NotificationCenter::defaultCenter().addObserver(
            QString(), nullptr, [this](const VeskKitCore::Notification& n) {
                if (n.name.startsWith(QLatin1String("MenuActions.")))
                    posted.push_back(n);
            });
    }

    TestSupport::TemporaryHome home;
    std::shared_ptr<PlaybackTesting::FakeSongSource> source = std::make_shared<PlaybackTesting::FakeSongSource>();
    SongPtr a, b;
    std::shared_ptr<Queue> queue;
    std::shared_ptr<HybridPlayer> player;
    WindowScenes windows;
    std::shared_ptr<MenuActions> actions;
    VeskKitCore::NotificationObservation observation;
    std::vector<VeskKitCore::Notification> posted;
};

TEST_F(MenuActionsTest, VolumeStepsStopAtTheEndsAndAreStoredAndAnnounced)
{
    const struct {
        float from;
        float delta;
        float expected;
    } cases[] = {{0.98f, MenuActions::volumeStep, 1.0f}, {0.03f, -MenuActions::volumeStep, 0.0f}, {0.5f, MenuActions::volumeStep, 0.5625f}};
    for (const auto& testCase : cases) {
        posted.clear();
        player->setVolume(testCase.from);
        actions->adjustVolume(testCase.delta);
        EXPECT_FLOAT_EQ(player->volume(), testCase.expected);
        EXPECT_DOUBLE_EQ(VeskKitCore::Defaults::doubleFor(DefaultsKey::macVolume()).value_or(-1), testCase.expected);
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_FLOAT_EQ(posted[0].userInfo.value(QStringLiteral("volume")).toFloat(), testCase.expected);
    }
}

TEST_F(MenuActionsTest, SongCommandsActOnTheSelectionElseTheCurrentSong)
{
    EXPECT_TRUE(actions->targetSongs().empty());
    actions->perform(QStringLiteral("addToPlaylist"));
    EXPECT_TRUE(posted.empty()); // no song: nothing posted
    player->play({a, b}, false, nullptr, std::nullopt, RepeatMode::off);
    EXPECT_EQ(actions->targetSongs(), SongList{a});
    actions->setFocusSelectedSongs({b});
    EXPECT_EQ(actions->targetSongs(), SongList{b});
    actions->perform(QStringLiteral("addToPlaylist"));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].userInfo.value(QStringLiteral("songs")).toList().value(0).value<SongPtr>(), b);
}

TEST_F(MenuActionsTest, DeleteOnAUserPlaylistPageRemovesFromThePlaylistOnly)
{
    auto playlist = std::make_shared<UserPlaylist>(QStringLiteral("Mix"), SongList{a, b});
    actions->setActivePlaylist(playlist);
    actions->setFocusSelectedSongs({a});
    EXPECT_EQ(actions->menuState().activePlaylist, MenuModel::ActivePlaylist::user);
    actions->perform(QStringLiteral("deleteSong"));
    EXPECT_EQ(playlist->songs(), SongList{b});
}

TEST_F(MenuActionsTest, AfterThisSongRepeatAndPauseToggle)
{
    player->play({a, b}, false, nullptr, std::nullopt, RepeatMode::all);
    actions->perform(QStringLiteral("afterRepeatSong"));
    EXPECT_EQ(queue->repeatMode(), RepeatMode::one);
    EXPECT_TRUE(VeskKitCore::Defaults::boolFor(DefaultsKey::allowsRepeatOne()));
    actions->perform(QStringLiteral("afterRepeatSong"));
    EXPECT_EQ(queue->repeatMode(), RepeatMode::off);
    actions->perform(QStringLiteral("afterPause"));
    EXPECT_TRUE(actions->afterSongState().pauseAfterCurrent);
    actions->perform(QStringLiteral("afterPause"));
    EXPECT_FALSE(actions->afterSongState().pauseAfterCurrent);
}

TEST_F(MenuActionsTest, WindowCommandsOpenTheirWindows)
{
    actions->perform(QStringLiteral("openEqualizer"));
    actions->perform(QStringLiteral("openEqualizer"));
    EXPECT_EQ(windows.windows(QStringLiteral("Equalizer")).size(), 1);
    actions->setFocusSelectedSongs({a, b});
    actions->perform(QStringLiteral("getInfo"));
    EXPECT_EQ(windows.windows(QStringLiteral("GetInfo")).size(), 1);
}

} // namespace
