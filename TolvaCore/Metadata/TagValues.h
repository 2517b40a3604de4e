#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QVariantMap>

#include <optional>

// Numbers read out of tag texts. Outside data: every reader here answers none rather than a value
// that is not finite, and gains are kept within what playback can use.
namespace Tolva::TagValues {

// The largest signed 64-bit integer: no track or disc number.
inline constexpr qint64 noNumber = 9223372036854775807LL;

inline constexpr float lowestGainDb = -24.0f;
inline constexpr float highestGainDb = 12.0f;

// An optional "+" or "-" and one or more ASCII digits, nothing else, within 64 bits.
std::optional<qint64> integer(QStringView text);
// What strtof/strtod consume completely in the C locale, not beginning with white space; none for
// NaN and infinities.
std::optional<float> float32(QStringView text);
std::optional<double> float64(QStringView text);

// A gain within −24…+12 dB; none when it is not finite.
std::optional<float> clampedGain(float gainDb);

struct NumberAndTotal {
    qint64 number = noNumber;
    // Left as it was when the text has no "/".
    std::optional<qint64> total;
};
// "5/12" → 5 of 12, "5" → 5 (total untouched), "A1" → none.
NumberAndTotal numberAndTotal(const QString& text);

// A song's gain is kept, shown and written on ReplayGain 2.0's own scale, the decibels that bring it to
// −18 LUFS, as files hold it and other programs read it; tag gains, Sound Check gains and measured gains
// alike. Opus's R128 gains bring a song to −23 LUFS and are moved by the difference. Only playback, where
// a gain becomes amplitude, adds the 4 dB that bring a song to the player's −14 LUFS.
constexpr float playbackLoudness = -14.0f;
constexpr float replayGainLoudness = -18.0f;
constexpr float r128Loudness = -23.0f;
inline float playbackGain(float storedGain) { return storedGain + (playbackLoudness - replayGainLoudness); }
inline float storedGain(float playbackGainDb) { return playbackGainDb - (playbackLoudness - replayGainLoudness); }
// The ReplayGain 2.0 texts of a measured song: the whole way to −18 LUFS, neither clamped nor held back
// by the peak, which is written beside it for the reader to limit by.
QVariantMap replayGainTags(float loudness, float peak);

// "REPLAYGAIN_TRACK_GAIN", else "REPLAYGAIN_ALBUM_GAIN", else an Opus file's "R128_TRACK_GAIN" (Q7.8),
// on ReplayGain's scale; a boost is limited so that, played, the track peak keeps under 0.89; clamped.
// `present` is false when none of them is text (the gain then stays as it was).
struct ReplayGain {
    bool present = false;
    std::optional<float> gainDb;
};
ReplayGain replayGain(const QVariantMap& tags);

// A release date from a date tag (Vorbis "DATE", ID3v2 "TDRC", MP4 "©day"): "2001-05-12", "2001-05"
// (its first day), or a day with a time ("2001-05-12T10:30", ":ss" optional, "T" or a space) and
// optionally its zone ("Z", "+0100", "+01:00", "+01"). A date or time without a zone is the user's
// local time, so a day reads as that day wherever it is shown. None for a year alone, which is no
// date, and for anything else or a day the calendar does not have.
std::optional<QDateTime> releaseDate(QStringView text);

// An iTunes Sound Check text ("000001F4 000001F4 ..."): 20·log10(1000 / first word), clamped.
std::optional<float> soundCheckGain(const QString& text);

} // namespace Tolva::TagValues
