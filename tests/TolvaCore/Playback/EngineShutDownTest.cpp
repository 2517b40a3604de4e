// An engine's gapless trims go with it, and shutting it down joins its decoding thread for good.
#include "ToneFiles.h"

#include "Platform/Audio/RecordingAudioOutput.h"
#include "TolvaCore/Playback/Engine/PlaybackEngine.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace Tolva;

namespace {

std::unique_ptr<PlaybackEngine> openEngine()
{
    auto engine = std::make_unique<PlaybackEngine>(std::make_unique<Platform::RecordingAudioOutput>());
    engine->openOutput();
    return engine;
}

// Waits (paused: the ring holds the whole short song) until the decoder has taken every request.
void decodeAll(PlaybackEngine& engine)
{
    for (int guard = 0; guard < 20000 && !(engine.pendingItemCount() == 0 && engine.bufferedFrames() > 0); ++guard)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(EngineShutDown, TheTrimsOfWhatAnEngineDecodedAreItsOwnAndGoWithIt)
{
    QTemporaryDir folder;
    const QString song = folder.filePath(QStringLiteral("tone.mp3"));
    PlaybackTesting::writeTone(song, "libmp3lame", 0, 22050, 440);
    auto first = openEngine();
    const auto second = openEngine();
    first->replaceItems({PlaybackEngine::Item{0, song, 0, 0, true}});
    decodeAll(*first);
    EXPECT_EQ(first->gaplessTrims().size(), 1u);
    EXPECT_EQ(second->gaplessTrims().size(), 0u);
    // Without the trim asked for, the file is not scanned.
    second->replaceItems({PlaybackEngine::Item{0, song, 0, 0, false}});
    decodeAll(*second);
    EXPECT_EQ(second->gaplessTrims().size(), 0u);
}

TEST(EngineShutDown, ShuttingDownJoinsTheDecodingThreadForGood)
{
    QTemporaryDir folder;
    const QString song = folder.filePath(QStringLiteral("tone.flac"));
    PlaybackTesting::writeTone(song, "flac", 0, 441000, 440);
    auto engine = openEngine();
    engine->replaceItems({PlaybackEngine::Item{0, song, 0, 0, true}, PlaybackEngine::Item{0, song, 0, 0, true}});
    ASSERT_TRUE(engine->hasDecodingThread());
    engine->shutDown(); // while the decoder waits for room in the full ring
    EXPECT_TRUE(engine->isShutDown());
    EXPECT_FALSE(engine->hasDecodingThread());
    EXPECT_FALSE(engine->hasOutput());
    // What comes after the end starts nothing.
    engine->replaceItems({PlaybackEngine::Item{0, song, 0, 0, true}});
    engine->appendItem(PlaybackEngine::Item{0, song, 0, 0, true});
    EXPECT_FALSE(engine->hasDecodingThread());
    EXPECT_THROW(engine->openOutput(), Platform::AudioOutputError);
    engine->shutDown();
    EXPECT_FALSE(engine->hasDecodingThread());
}

} // namespace
