/*
 * Reads one field from each song as optional text and reduces the texts to a single one for the
 * editor. textOf picks the reader for a key, commonOver applies it to the songs, and commonValue
 * compares the results. Number pairs take the same path once for each side. The comparison is made
 * on the texts, not on the values behind them.
 */
#include "Tolva/Editor/MetadataShownValues.h"

#include "TolvaModel/Entities/Song.h"

#include <algorithm>
#include <functional>

namespace Tolva::MetadataShownValues {

namespace {

using Key = Metadata::Key;
using PerSong = std::function<std::optional<QString>(const Song&)>;

std::optional<QString> commonOver(const SongList& songs, const PerSong& perSong)
{
    std::vector<std::optional<QString>> values;
    values.reserve(songs.size());
    // A null song adds an empty entry instead of being skipped, so "Rock" beside a null song gives
    // the marker.
    for (const SongPtr& song : songs)
        values.push_back(song ? perSong(*song) : std::nullopt);
    return commonValue(values);
}

std::optional<QString> numberText(int number)
{
    return number == 0 ? std::nullopt : std::optional(QString::number(number));
}

PerSong textOf(Key key)
{
    switch (key) {
    case Key::title: return [](const Song& s) { return s.title(); };
    case Key::artistName: return [](const Song& s) { return s.artistName(); };
    case Key::albumArtistName: return [](const Song& s) { return s.albumArtistName(); };
    case Key::albumTitle: return [](const Song& s) { return s.albumTitle(); };
    case Key::genre: return [](const Song& s) { return s.genre(); };
    case Key::composer: return [](const Song& s) { return s.composer(); };
    case Key::format: return [](const Song& s) { return s.format(); };
    case Key::lyrics: return [](const Song& s) { return s.lyrics(); };
    // A play count of 0 is shown as "0", unlike a track or disc number of 0, which numberText
    // turns into none.
    case Key::playCount: return [](const Song& s) { return std::optional(QString::number(s.playCount())); };
    case Key::yearReleased:
        return [](const Song& s) {
            const std::optional<int> year = s.yearReleased();
            return year ? std::optional(QString::number(*year)) : std::nullopt;
        };
    case Key::normalizationGainDb:
        return [](const Song& s) {
            const std::optional<float> gain = s.normalizationGainDb();
            // The two decimals also decide equality: gains of 1.001 and 1.004 both read "1.00" and
            // count as shared.
            return gain ? std::optional(QString::asprintf("%.2f", static_cast<double>(*gain))) : std::nullopt;
        };
    // An empty function marks a key without a reader; displayValue tests for it before any call.
    default: return {};
    }
}

} // namespace

std::optional<QString> commonValue(const std::vector<std::optional<QString>>& values)
{
    if (values.empty())
        return std::nullopt;
    // Begins at the second entry, which needs the check for an empty list above. Entries without a
    // value agree with each other, but one beside a text gives the marker.
    const bool agree = std::all_of(values.begin() + 1, values.end(), [&](const auto& value) { return value == values.front(); });
    return agree ? values.front() : std::optional(Metadata::multipleValuesMarker);
}

std::optional<QString> displayValue(const SongList& songs, Key key)
{
    const PerSong perSong = textOf(key);
    return perSong ? commonOver(songs, perSong) : std::nullopt;
}

NumberPairTexts numberPairValues(const SongList& songs, Key key)
{
    // Any key but trackNumber is read as the disc pair. The sides are compared separately: 1/12
    // and 2/12 give the marker as number and "12" as count.
    const bool track = key == Key::trackNumber;
    return {commonOver(songs, [track](const Song& s) { return numberText(track ? s.albumTrackNumber() : s.discNumber()); }),
            commonOver(songs, [track](const Song& s) { return numberText(track ? s.albumTrackCount() : s.discCount()); })};
}

bool allSongsArePartOfCompilation(const SongList& songs)
{
    // True for an empty set; a null song makes it false.
    return std::all_of(songs.begin(), songs.end(), [](const SongPtr& song) { return song && song->isPartOfCompilation(); });
}

} // namespace Tolva::MetadataShownValues
