/*
 * Produces the texts for the songs' technical facts. Sizes and durations are added up, rates are
 * shown only when the songs that have one agree, and dates are compared as formatted text; other
 * keys go on to MetadataShownValues. shownText sits on top and replaces a missing or differing
 * value with a placeholder text, flagged so that the caller can tell it from a real value.
 */
#include "Tolva/Editor/MetadataTechnicalValues.h"

#include "Tolva/Editor/MetadataShownValues.h"

#include "TolvaModel/Entities/Song.h"
#include "TolvaUI/Text/DisplayUtilities.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QLocale>

#include <functional>

namespace Tolva::MetadataTechnicalValues {

namespace {

using Key = Metadata::Key;
using Numbers = std::function<std::optional<float>(const Song&)>;


QString dateText(const QDateTime& date)
{
    return QLocale().toString(date, QLocale::ShortFormat);
}

// Summed over the songs that have a value; none when nothing is above 0.
std::optional<float> total(const SongList& songs, const Numbers& number, int* contributors)
{
    float sum = 0;
    int count = 0;
    for (const SongPtr& song : songs)
        if (const auto value = song ? number(*song) : std::nullopt) {
            sum += *value;
            ++count;
        }
    // Set even when the result is none. Sizes 3, none and 5 give a sum of 8 and 2 contributors.
    if (contributors)
        *contributors = count;
    return count > 0 && sum > 0 ? std::optional(sum) : std::nullopt;
}

// The value every song that has one shares; none on any difference.
std::optional<float> common(const SongList& songs, const Numbers& number)
{
    std::optional<float> first;
    for (const SongPtr& song : songs) {
        const auto value = song ? number(*song) : std::nullopt;
        // A song without a value is no difference here, unlike in commonValue: 320, none, 320
        // gives 320, while 320 and 256 give none.
        if (!value)
            continue;
        if (first && *first != *value)
            return std::nullopt;
        first = value;
    }
    // A shared 0 counts as no value.
    return first && *first > 0 ? first : std::nullopt;
}

std::optional<QString> commonDate(const SongList& songs, const std::function<QString(const Song&)>& text)
{
    std::vector<std::optional<QString>> values;
    values.reserve(songs.size());
    for (const SongPtr& song : songs)
        values.push_back(song ? std::optional(text(*song)) : std::nullopt);
    // Works on the formatted texts, so two dates that look alike in the short format count as the
    // same.
    return MetadataShownValues::commonValue(values);
}

} // namespace

std::optional<QString> displayValue(const SongList& songs, Key key)
{
    switch (key) {
    case Key::fileSize: {
        int contributors = 0;
        const auto bytes = total(songs, [](const Song& s) { return s.fileSize() ? std::optional(float(*s.fileSize())) : std::nullopt; },
                                 &contributors);
        if (!bytes)
            return std::nullopt;
        // The word for a total depends on the songs that had a size, not on the number selected:
        // one known size among three songs is shown without it.
        return DisplayUtilities::fileSizeString(*bytes) + QLatin1Char(' ')
            + (contributors > 1 ? VeskKitCore::localizedString("Metadata.Total", "Metadata") : QString());
    }
    case Key::duration: {
        // No count is needed, since a duration is shown without the word for a total.
        const auto seconds = total(songs, [](const Song& s) { return std::optional(float(s.playbackDuration())); }, nullptr);
        return seconds ? std::optional(DisplayUtilities::durationString(*seconds)) : std::nullopt;
    }
    case Key::bitrate: {
        const auto rate = common(songs, [](const Song& s) { return s.bitrate() ? std::optional(float(*s.bitrate())) : std::nullopt; });
        return rate ? std::optional(QLocale().toString(double(*rate), 'g', 10) + QStringLiteral(" kbps")) : std::nullopt;
    }
    case Key::sampleRate: {
        // 44100 shows as 44.1 and 48000 as 48, because 'g' drops trailing zeros; the decimal sign
        // follows the locale.
        const auto rate = common(songs, [](const Song& s) { return s.sampleRate(); });
        // Songs keep hertz.
        return rate ? std::optional(QLocale().toString(double(*rate) / 1000.0, 'g', 6) + QStringLiteral(" kHz")) : std::nullopt;
    }
    case Key::lastPlayed:
        return commonDate(songs, [](const Song& s) {
            const auto date = s.dateLastPlayed();
            // Songs without a valid date share this text, so a set that was never played agrees on
            // it, while played and unplayed songs together give the marker.
            return date && date->isValid() ? dateText(*date) : VeskKitCore::localizedString("Metadata.Never", "Metadata");
        });
    case Key::dateAdded:
        return commonDate(songs, [](const Song& s) { return dateText(s.dateAdded()); });
    default:
        // The namespace is needed: an unqualified call would come back to this function.
        return MetadataShownValues::displayValue(songs, key);
    }
}

ShownText shownText(const SongList& songs, Key key)
{
    const std::optional<QString> value = displayValue(songs, key);
    // None and the marker both fall through to the placeholder.
    if (value && *value != Metadata::multipleValuesMarker)
        return {*value, false};
    // The number of songs alone picks the text, so several songs that all lack a value also get
    // the one for multiple values.
    return {songs.size() > 1 ? VeskKitCore::localizedString("Metadata.MultipleValues", "Metadata") : VeskKitCore::localizedString("Unknown", "Localizable"), true};
}

} // namespace Tolva::MetadataTechnicalValues
