#pragma once

#include <QString>

#include <optional>

namespace Tolva {

// What FFmpeg tells of a file's first audio stream, for files TagLib cannot read. None when FFmpeg
// cannot open the file or finds no audio stream in it.
struct MediaProbeResult {
    std::optional<double> durationSeconds;
    std::optional<float> sampleRate;
    // The display name of the codec ("AAC", "MP3", "FLAC", "Opus", "Apple Lossless", "Wave / Linear PCM", "Other").
    QString codecName;
};

std::optional<MediaProbeResult> probeMedia(const QString& path);

} // namespace Tolva
