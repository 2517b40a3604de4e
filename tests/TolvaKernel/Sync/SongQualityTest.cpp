// Song quality ranks lossless first, then rate and size, then bit rate.
#include "TolvaKernel/Sync/SongQuality.h"

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

// Checks how two copies of a song are ranked from format, bit rate, sample rate and file size.
// isHigherQuality asks whether the first copy is strictly better, so ties and copies that cannot
// be compared both give false. A lossless format beats a lossy one; two lossless copies go by
// sample rate, then size, and two lossy ones by bit rate weighted by format.
SongQuality quality(std::optional<const char*> format, std::optional<qint64> bitrate = std::nullopt,
                    std::optional<float> sampleRate = std::nullopt, std::optional<qint64> fileSize = std::nullopt)
{
    return SongQuality(format ? std::optional(QString::fromLatin1(*format)) : std::nullopt, fileSize, bitrate, sampleRate);
}

TEST(SongQualityTest, LosslessFirstThenRateAndSizeThenWeightedBitRate)
{
    struct Case {
        SongQuality one;
        SongQuality other;
        bool higher;
    };
    // A weight of 1.25 for aac fits both its rows: 256 × 1.25 = 320 only ties with mp3 at 320, 257
    // × 1.25 = 321.25 wins. A bit rate of 0, below 0 or absent decides nothing, and a sample rate
    // unknown on one side passes the choice on to the size.
    const std::vector<Case> cases = {
        {quality("FLAC"), quality("mp3", 320), true},
        {quality("mp3", 320), quality("FLAC"), false},
        {quality("flac", {}, 96000), quality("wav", {}, 44100), true},
        {quality("wav", {}, 44100), quality("flac", {}, 96000), false},
        {quality("flac", {}, 44100, 40), quality("flac", {}, 44100, 30), true},
        {quality("flac", {}, {}, 40), quality("flac", {}, 44100, 30), true},
        {quality("flac", {}, 44100, 40), quality("flac", {}, 44100), false},
        {quality("aac", 256), quality("mp3", 320), false},
        {quality("aac", 257), quality("mp3", 320), true},
        {quality("opus", 160), quality("mp3", 192), true},
        {quality("mp3", 0), quality("mp3", 128), false},
        {quality("mp3", 320), quality("mp3", -1), false},
        {quality("mp3", 320), quality("mp3"), false},
        {quality(std::nullopt, 320), quality("mp3", 128), false},
        {quality("flac"), quality(std::nullopt), false},
        {quality("mp3", 320), quality("mp3", 320), false},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(cases[index].one.isHigherQuality(cases[index].other), cases[index].higher);
    }
}

TEST(SongQualityTest, TellsLosslessFormatsByName)
{
    for (const char* name : {"flac", "FLAC", "Apple Lossless", "wav", "pcm_s16le", "aiff", "aif"})
        EXPECT_TRUE(SongQuality::isLossless(QString::fromLatin1(name))) << name;
    // aifc-ish shows that beginning with aif is not enough.
    for (const char* name : {"mp3", "aac", "m4a", "opus", "ogg", "aifc-ish"})
        EXPECT_FALSE(SongQuality::isLossless(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(SongQuality::isLossless(std::nullopt));
    EXPECT_EQ(quality("FLAC").format, QStringLiteral("flac"));
    EXPECT_EQ(quality("mp3", 1, -0.0f), quality("mp3", 1, 0.0f));
    EXPECT_EQ(qHash(quality("mp3", 1, -0.0f)), qHash(quality("mp3", 1, 0.0f)));
}

} // namespace
