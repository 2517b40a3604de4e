/*
 * Decides whether one copy of a recording is better than another, from format, sample rate, size
 * and bit rate. The constructor lower-cases the format, which the codec weighting relies on for
 * its exact comparisons. A false answer in both directions means that the facts do not rank the
 * copies.
 */
#include "TolvaKernel/Sync/SongQuality.h"

#include "TolvaKernel/Sync/LibraryManifest.h"

#include <QHashFunctions>

namespace Tolva {

namespace {

// Codecs that sound as good at a lower bit rate.
double codecEfficiency(const std::optional<QString>& format)
{
    if (format && (*format == u"aac" || *format == u"m4a" || *format == u"opus"))
        return 1.25;
    return 1.0;
}

bool positive(const std::optional<qint64>& value)
{
    return value && *value > 0;
}

} // namespace

SongQuality::SongQuality(const std::optional<QString>& format, std::optional<qint64> fileSize,
                         std::optional<qint64> bitrate, std::optional<float> sampleRate)
    : format(format ? std::optional(format->toLower()) : std::nullopt),
      fileSize(fileSize),
      bitrate(bitrate),
      sampleRate(sampleRate)
{
}

SongQuality SongQuality::fromEntry(const SongManifestEntry& entry)
{
    return SongQuality(entry.format, entry.fileSize, entry.bitrate, entry.sampleRate);
}

bool SongQuality::isLossless(const std::optional<QString>& format)
{
    if (!format)
        return false;
    // This overload also takes formats that did not pass through the constructor, so it
    // lower-cases for itself. The contains() tests accept longer names, such as "pcm_s16le".
    const QString name = format->toLower();
    return name == u"flac" || name == u"aif" || name.contains(u"lossless") || name.contains(u"wav") ||
           name.contains(u"pcm") || name.contains(u"aiff");
}

bool SongQuality::isHigherQuality(const SongQuality& other) const
{
    if (!format || !other.format)
        return false;
    const bool lossless = isLossless();
    const bool otherLossless = other.isLossless();
    if (lossless != otherLossless)
        return lossless;
    if (lossless) {
        // Rates decide when both are known and differ; otherwise the file size does, and a missing
        // size gives false.
        if (sampleRate && other.sampleRate && *sampleRate != *other.sampleRate)
            return *sampleRate > *other.sampleRate;
        return fileSize && other.fileSize && *fileSize > *other.fileSize;
    }
    // An unknown, zero or negative bit rate on either side leaves lossy copies unranked.
    if (!positive(bitrate) || !positive(other.bitrate))
        return false;
    // AAC at 256 weighs 256 * 1.25 = 320, so it ties with MP3 at 320 and neither replaces the
    // other.
    return static_cast<double>(*bitrate) * codecEfficiency(format) >
           static_cast<double>(*other.bitrate) * codecEfficiency(other.format);
}

size_t qHash(const SongQuality& quality, size_t seed) noexcept
{
    const float sampleRate = quality.sampleRate.value_or(0.0f) + 0.0f;
    return qHashMulti(seed, quality.format.has_value(), quality.format.value_or(QString()), quality.fileSize.has_value(),
                      quality.fileSize.value_or(0), quality.bitrate.has_value(), quality.bitrate.value_or(0),
                      quality.sampleRate.has_value(), sampleRate);
}

} // namespace Tolva
