// The recording output keeps what the player renders while playing, and a missing device is an error.
#include "Platform/Audio/RecordingAudioOutput.h"

#include <gtest/gtest.h>

using namespace Platform;

TEST(RecordingAudioOutputTest, RecordsWhatTheCallbackRendersWhilePlaying)
{
    RecordingAudioOutput output;
    int calls = 0;
    output.open(AudioFormat{48000, 2}, [&](float* out, int frames) {
        ++calls;
        for (int i = 0; i < frames * 2; ++i)
            out[i] = 0.5f;
    });
    output.pull(64); // paused: nothing is rendered
    output.setPaused(false);
    output.pull(64);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(output.samples().size(), 128u);
    EXPECT_EQ(output.format().sampleRate, 48000);
}

TEST(RecordingAudioOutputTest, AMissingDeviceIsReportedAsAnError)
{
    RecordingAudioOutput output(true);
    EXPECT_THROW(output.open(AudioFormat{}, [](float*, int) {}), AudioOutputError);
    EXPECT_FALSE(output.isOpen());
}
