// The real output, on SDL's dummy driver (it plays to nothing at the device's pace).
#include "Platform/Audio/AudioOutput.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

int threadsNamedLike(const QString& prefix)
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll()).startsWith(prefix))
            ++count;
    }
    return count;
}

bool eventually(const std::function<bool()>& condition)
{
    for (int i = 0; i < 300 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return condition();
}

class SdlAudioOutputTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
    void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }
};

// A paused output keeps no device thread feeding silence; playing again renders as before.
TEST_F(SdlAudioOutputTest, APausedOutputHoldsNoDeviceAndResumesInItsFormat)
{
    auto output = Platform::makeSdlAudioOutput();
    std::atomic<long> rendered{0};
    const Platform::AudioFormat format = output->open(Platform::AudioFormat{44100, 2}, [&](float* out, int frames) {
        std::fill(out, out + frames * 2, 0.0f);
        rendered += frames;
    });
    ASSERT_TRUE(output->isOpen());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        output->setPaused(true);
        EXPECT_TRUE(output->isOpen());
        EXPECT_FALSE(output->hasFailed());
        EXPECT_EQ(threadsNamedLike(QStringLiteral("SDLAudio")), 0);
        const long before = rendered.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        EXPECT_EQ(rendered.load(), before);
        int ran = 0;
        output->whileStopped([&] { ++ran; });
        EXPECT_EQ(ran, 1);

        output->setPaused(false);
        EXPECT_TRUE(eventually([&] { return rendered.load() > before; }));
        EXPECT_EQ(threadsNamedLike(QStringLiteral("SDLAudio")), 1);
        EXPECT_EQ(output->route(), QStringLiteral("dummy"));
    }
    output->close();
    EXPECT_FALSE(output->isOpen());
    EXPECT_EQ(format.channels, 2);
}

// The system's default is listed first; a chosen device that is not listed gives way to it, and one
// that is listed is opened by its name; listing opens no device and needs no open output.
TEST_F(SdlAudioOutputTest, TheDefaultIsListedFirstAndAnUnlistedChoiceGivesWayToIt)
{
    auto output = Platform::makeSdlAudioOutput();
    const std::vector<Platform::AudioDevice> devices = output->devices();
    ASSERT_FALSE(devices.empty());
    EXPECT_TRUE(devices.front().id.isEmpty());
    EXPECT_FALSE(output->isOpen());
    EXPECT_EQ(threadsNamedLike(QStringLiteral("SDLAudio")), 0);

    const auto silence = [](float* out, int frames) { std::fill(out, out + frames * 2, 0.0f); };
    output->setDevice(QStringLiteral("No such device"));
    output->open(Platform::AudioFormat{44100, 2}, silence);
    EXPECT_TRUE(output->isOpen());
    EXPECT_EQ(output->openedDevice(), QString());
    EXPECT_EQ(output->device(), QStringLiteral("No such device"));
    output->close();
    EXPECT_EQ(output->openedDevice(), QString());

    for (const Platform::AudioDevice& device : devices) {
        if (device.id.isEmpty())
            continue;
        SCOPED_TRACE(device.id.toStdString());
        output->setDevice(device.id);
        output->open(Platform::AudioFormat{44100, 2}, silence);
        EXPECT_EQ(output->openedDevice(), device.id);
        output->setPaused(true); // closed while paused, opened again by its name
        output->setPaused(false);
        EXPECT_FALSE(output->hasFailed());
        output->close();
    }
}

} // namespace
