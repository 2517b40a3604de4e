#pragma once

#include "VeskKitCore/Error.h"

#include <QString>

#include <atomic>
#include <optional>

namespace Tolva::AacConversion {

enum class ErrorCode { unsupported, failed, cancelled };
using Error = VeskKitCore::ErrorOf<ErrorCode>;

// Texts written where the source file carries none; a tag the file has is kept.
struct Tags {
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> album;
};

// Decodes the first audio stream of `source` with FFmpeg, resamples it (libswresample) to planar float
// at a rate the encoder takes, at most two channels, and writes FFmpeg's native AAC at `bitRate` into an
// M4A file at `destination`. Throws Error; the destination may then hold a partial file.
void convert(const QString& source, const QString& destination, const Tags& tags, qint64 bitRate,
             const std::atomic<bool>* cancel);

} // namespace Tolva::AacConversion
