#pragma once

#include <QString>

#include <cmath>
#include <cstdint>

namespace PlaybackTesting {

// Writes frames [first, first + count) of a stereo sine of `hertz` at 44.1 kHz into an audio file,
// encoded in process (no tool is forked): "flac", "libmp3lame" (MP3 with its gapless header) or "aac"
// (into an M4A with an edit list, or with iTunes' iTunSMPB and no edit list when `iTunSMPB`).
// Throws std::runtime_error on failure.
void writeTone(const QString& path, const char* encoder, std::int64_t first, std::int64_t count, double hertz,
               double amplitude = 0.5, bool iTunSMPB = false);

inline double toneSample(std::int64_t n, double hertz, double amplitude = 0.5)
{
    return amplitude * std::sin(2.0 * 3.14159265358979323846 * hertz * double(n) / 44100.0);
}

} // namespace PlaybackTesting
