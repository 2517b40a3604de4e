#pragma once

#include <QString>

#include <optional>

namespace Tolva {

struct SongManifestEntry;

// The technical facts of one copy of a recording, and which of two copies is worth keeping: lossless
// over lossy, then sample rate and size, lossy copies by bit rate weighted by the codec. A value; any thread.
struct SongQuality {
    // Lower-cases the format.
    SongQuality(const std::optional<QString>& format, std::optional<qint64> fileSize, std::optional<qint64> bitrate,
                std::optional<float> sampleRate);
    static SongQuality fromEntry(const SongManifestEntry& entry);

    static bool isLossless(const std::optional<QString>& format);
    bool isLossless() const { return isLossless(format); }
    // True when this copy should replace the other; never for equal qualities, never without formats.
    bool isHigherQuality(const SongQuality& other) const;

    std::optional<QString> format;
    std::optional<qint64> fileSize;
    std::optional<qint64> bitrate;
    std::optional<float> sampleRate;

    bool operator==(const SongQuality& other) const = default;
};

size_t qHash(const SongQuality& quality, size_t seed = 0) noexcept;

} // namespace Tolva
