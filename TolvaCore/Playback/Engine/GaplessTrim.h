#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace Tolva {

// Where a song's playback ends so that the next follows at once. FFmpeg removes the encoder delay and
// padding of an MP3's LAME/Xing header, but of an MP4 at most the delay: the end frame, and the delay
// when FFmpeg leaves it, come from the file's boxes (Mp4Gapless). Such files report `packetTable`.
// Lossy files without that information get a trailing-silence scan of their last two seconds.
struct GaplessTrim {
    enum class Source { packetTable, silenceDetection };

    std::optional<std::int64_t> endFrame; // in source frames; none when the decoder trims by itself
    std::int64_t leadingFrames = 0;       // encoder delay the demuxer left in, for the decoder to drop
    double endTimeSeconds = 0;
    double headSilence = 0;
    double tailSilence = 0;
    Source source = Source::packetTable;

    static std::optional<GaplessTrim> compute(const QString& path, double durationSeconds);
    // Tail between 5 ms and 1 s, inside a positive duration, at a sane rate.
    static std::optional<GaplessTrim> fromTailSilence(double tail, double duration, double sampleRate);
};

QString rawValue(GaplessTrim::Source source);

} // namespace Tolva
