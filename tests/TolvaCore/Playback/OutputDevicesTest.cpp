// Choosing where the sound goes: the devices the output lists, a choice that plays on from the very
// frame on another device and is remembered, a device that cannot be opened, and devices coming and
// going.
#include "PlayerFixture.h"

#include "TolvaCore/Playback/PlaybackDefaults.h"

#include "VeskKitCore/Defaults/Defaults.h"

using namespace PlaybackTesting;
using VeskKitCore::Defaults;

namespace {

// The entry with QString() as its identifier is the default device, in use until another is
// chosen. The tests pick entries by position, 0 for the default, 1 for HDMI and 2 for USB, so the
// order must stay.
const std::vector<Platform::AudioDevice> threeDevices{
    {QString(), QStringLiteral("Speakers")},
    {QStringLiteral("hdmi"), QStringLiteral("HDMI")},
    {QStringLiteral("usb"), QStringLiteral("USB DAC")},
};

class OutputDevicesTest : public PlayerTest {
protected:
    void SetUp() override
    {
        // Must come first: the base builds the player and the recorder, and both pointers are null
        // until then.
        PlayerTest::SetUp();
        recorder->setDevices(threeDevices);
        QObject::connect(&player->events(), &PlayerEvents::outputDevicesChanged, &receiver, [this] { ++announced; });
    }
    // A long song heard for a second.
    void playForASecond()
    {
        const auto longSong = source->add(QStringLiteral("long"), 3.0, folder->filePath(QStringLiteral("long.flac")));
        player->play({longSong, songs[0]}, false, nullptr, std::nullopt, RepeatMode::off);
        settle();
        // Pulls come in blocks of 512 frames, so 87 of them, 44544 frames or 1.01 s, are heard;
        // the tests therefore allow 0.05 s around 1.0.
        run(44100);
    }
    // Counts outputDevicesChanged. Setting the scene can raise it too, so the tests that read it
    // zero it just before the step they measure.
    int announced = 0;
};

} // namespace

TEST_F(OutputDevicesTest, ChoosingADevicePlaysOnThereFromTheSameFrameInTheSameStateAndIsRemembered)
{
    for (const bool playing : {true, false}) {
        SCOPED_TRACE(playing);
        announced = 0;
        // The pass before left "usb" chosen. Without going back to the default, the choice below
        // would be no change at all in the paused pass and would open nothing.
        player->setOutputDevice(QString());
        playForASecond();
        if (!playing) {
            player->pause();
            settle();
        }
        const double position = player->currentPlaybackTime();
        ASSERT_NEAR(position, 1.0, 0.05);
        const SongPtr song = queue->currentSong();
        const int opens = recorder->openCount();
        announced = 0;

        player->setOutputDevice(QStringLiteral("usb"));
        settle();
        EXPECT_EQ(recorder->openCount(), opens + 1);
        EXPECT_EQ(recorder->openedDevice(), QStringLiteral("usb"));
        EXPECT_EQ(player->outputDevice(), QStringLiteral("usb"));
        EXPECT_EQ(player->outputDeviceName(), QStringLiteral("USB DAC"));
        EXPECT_EQ(Defaults::stringFor(PlaybackDefaults::outputDevice()), QStringLiteral("usb"));
        EXPECT_EQ(announced, 1);
        EXPECT_EQ(queue->currentSong(), song);
        // 0.01 s is 441 frames, less than one pull of 512, so a block lost or heard twice in the
        // switch would fail here.
        EXPECT_NEAR(player->currentPlaybackTime(), position, 0.01);
        EXPECT_EQ(player->state(), playing ? PlaybackState::playing : PlaybackState::paused);
        // Asks the device as well as the player: a device opened for a paused player has to start
        // paused, or it would sound at once.
        EXPECT_EQ(recorder->isPaused(), !playing);

        if (playing) {
            // The song goes on from the frame it was at.
            run(4096);
            EXPECT_NEAR(player->currentPlaybackTime(), position + 4096.0 / 44100, 0.02);
        }
        // Choosing the same device again changes nothing.
        player->setOutputDevice(QStringLiteral("usb"));
        EXPECT_EQ(recorder->openCount(), opens + 1);
        EXPECT_EQ(announced, 1);
        player->stop();
        settle();
    }
    // Back to the system's default: nothing is remembered.
    player->setOutputDevice(QString());
    EXPECT_EQ(recorder->openedDevice(), QString());
    EXPECT_FALSE(Defaults::stringFor(PlaybackDefaults::outputDevice()).has_value());
}

TEST_F(OutputDevicesTest, ADeviceThatCannotBeOpenedLeavesTheOneBeforePlayingAndIsNotRemembered)
{
    playForASecond();
    const double position = player->currentPlaybackTime();
    recorder->setFailingDevice(QStringLiteral("hdmi"));
    announced = 0;
    // The caller learns of the failure from the exception; the checks that follow want device,
    // choice, state and position as they were, and no announcement.
    EXPECT_THROW(player->setOutputDevice(QStringLiteral("hdmi")), Platform::AudioOutputError);
    settle();
    EXPECT_TRUE(player->hasOutput());
    EXPECT_EQ(recorder->openedDevice(), QString());
    EXPECT_EQ(player->outputDevice(), QString());
    EXPECT_FALSE(Defaults::stringFor(PlaybackDefaults::outputDevice()).has_value());
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(player->state(), PlaybackState::playing);
    EXPECT_NEAR(player->currentPlaybackTime(), position, 0.01);
    run(4096);
    EXPECT_NEAR(player->currentPlaybackTime(), position + 4096.0 / 44100, 0.02);
}

TEST_F(OutputDevicesTest, TheRememberedDeviceIsOpenedAtStartOrTheDefaultWhileItIsAway)
{
    struct Case {
        bool listed;
        QString opened;
    };
    const Case cases[] = {{true, QStringLiteral("usb")}, {false, QString()}};
    // Written before the players below are made, because they take it up as they start. The
    // fixture's own player exists already and is not looked at here.
    Defaults::setString(QStringLiteral("usb"), PlaybackDefaults::outputDevice());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listed);
        auto output = std::make_unique<Platform::RecordingAudioOutput>();
        // Taken before the move empties `output`; usable only while `another` is alive, as that
        // player then owns the recorder.
        Platform::RecordingAudioOutput* second = output.get();
        second->setDevices(c.listed ? threeDevices : std::vector<Platform::AudioDevice>{threeDevices[0]});
        auto another = HybridPlayer::create(HybridPlayer::Options{Queue::create(Queue::Options{source, {}, false}), std::move(output), false});
        EXPECT_TRUE(another->hasOutput());
        EXPECT_EQ(second->openedDevice(), c.opened);
        EXPECT_EQ(another->outputDevice(), QStringLiteral("usb")); // still the choice, for when it is back
        EXPECT_EQ(another->outputDeviceName(), c.listed ? QStringLiteral("USB DAC") : QStringLiteral("Speakers"));
    }
    // Falling back to the default in the second case must not overwrite the stored choice.
    EXPECT_EQ(Defaults::stringFor(PlaybackDefaults::outputDevice()), QStringLiteral("usb"));
}

TEST_F(OutputDevicesTest, DevicesComingOrGoingAreAnnouncedOnceEachTimeTheListChanges)
{
    EXPECT_EQ(player->outputDevices(), threeDevices);
    announced = 0;
    // The second argument makes the recorder report the change; the player acts on it at the next
    // poll. Set without it, as in the last step, a new list goes unannounced.
    recorder->setDevices({threeDevices[0], threeDevices[2]}, true); // the HDMI screen is unplugged
    player->poll();
    settle();
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(player->outputDevices().size(), 2u);
    // Told again with nothing changed: not announced again.
    recorder->setDevices({threeDevices[0], threeDevices[2]}, true);
    player->poll();
    settle();
    EXPECT_EQ(announced, 1);
    // No word from the output: the list is not read on every poll.
    recorder->setDevices(threeDevices);
    player->poll();
    settle();
    EXPECT_EQ(announced, 1);
}
