/*
 * Checks stored sort settings, supplies their labels and symbol names, and orders song lists by
 * them. Sorting reads each song's key once into arrays, sorts a list of indexes against those
 * arrays, and finally moves the songs into that order. Nothing here keeps state between calls
 * apart from constant lists.
 */
#include "TolvaCore/Playlists/PlaylistSort.h"

#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Text/LocalizedPrefixes.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <algorithm>
#include <numeric>

namespace Tolva::PlaylistSort {

std::optional<PlaylistSortField> fieldFromRawValue(qint64 rawValue)
{
    // The range is checked before the cast because a cast alone would accept any number. A new
    // sort field needs this upper bound raised as well as an entry in allFields.
    if (rawValue < 0 || rawValue > 5)
        return std::nullopt;
    return static_cast<PlaylistSortField>(rawValue);
}

std::optional<PlaylistSortDirection> directionFromRawValue(qint64 rawValue)
{
    if (rawValue != 0 && rawValue != 1)
        return std::nullopt;
    return static_cast<PlaylistSortDirection>(rawValue);
}

PlaylistSortField fieldOrManual(qint64 rawValue)
{
    return fieldFromRawValue(rawValue).value_or(PlaylistSortField::manual);
}

PlaylistSortDirection directionOrAscending(qint64 rawValue)
{
    // Only 1 means descending; 0 and an unknown value such as 7 both give ascending, where
    // directionFromRawValue would answer none for 7.
    return rawValue == 1 ? PlaylistSortDirection::descending : PlaylistSortDirection::ascending;
}

const std::vector<PlaylistSortField>& allFields()
{
    static const std::vector<PlaylistSortField> fields{PlaylistSortField::manual,    PlaylistSortField::title,
                                                       PlaylistSortField::artist,    PlaylistSortField::album,
                                                       PlaylistSortField::dateAdded, PlaylistSortField::duration};
    return fields;
}

const std::vector<PlaylistSortDirection>& allDirections()
{
    static const std::vector<PlaylistSortDirection> directions{PlaylistSortDirection::ascending,
                                                               PlaylistSortDirection::descending};
    return directions;
}

QString localizedTitle(PlaylistSortField field)
{
    using VeskKitCore::localizedString;
    switch (field) {
    case PlaylistSortField::manual:
        return localizedString(QStringLiteral("Playlist.Sort.Manual"), QStringLiteral("Playlist"));
    case PlaylistSortField::title:
        return localizedString(QStringLiteral("Title"), QStringLiteral("Metadata"));
    case PlaylistSortField::artist:
        return localizedString(QStringLiteral("Artist"), QStringLiteral("Library"));
    case PlaylistSortField::album:
        return localizedString(QStringLiteral("Album"), QStringLiteral("Library"));
    case PlaylistSortField::dateAdded:
        return localizedString(QStringLiteral("Playlist.Sort.DateAdded"), QStringLiteral("Playlist"));
    case PlaylistSortField::duration:
        return localizedString(QStringLiteral("Duration"), QStringLiteral("Metadata"));
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an unchecked
    // number.
    return {};
}

QString localizedTitle(PlaylistSortDirection direction)
{
    return VeskKitCore::localizedString(direction == PlaylistSortDirection::descending
                                            ? QStringLiteral("Playlist.Sort.Descending")
                                            : QStringLiteral("Playlist.Sort.Ascending"),
                                        QStringLiteral("Playlist"));
}

QString symbolName(PlaylistSortField field)
{
    switch (field) {
    case PlaylistSortField::manual:
        return QStringLiteral("line.3.horizontal");
    case PlaylistSortField::title:
        return QStringLiteral("textformat");
    case PlaylistSortField::artist:
        return QStringLiteral("person");
    case PlaylistSortField::album:
        return QStringLiteral("square.stack");
    case PlaylistSortField::dateAdded:
        return QStringLiteral("calendar");
    case PlaylistSortField::duration:
        return QStringLiteral("clock");
    }
    return {};
}

namespace {
// Each song's key is read once; the comparison answers negative, zero or positive for ascending order.
struct Keys {
    // Entry i of a filled array belongs to song i. Title, artist and album fill the text, album
    // also the track, date added and duration the number; compare tells the cases apart by which
    // arrays are empty.
    std::vector<QString> text;
    std::vector<int> track;
    std::vector<double> number;
};

Keys readKeys(const SongList& songs, PlaylistSortField field)
{
    Keys keys;
    const std::size_t count = songs.size();
    const bool textual = field == PlaylistSortField::title || field == PlaylistSortField::artist ||
                         field == PlaylistSortField::album;
    if (textual)
        keys.text.reserve(count);
    else
        keys.number.reserve(count);
    for (const auto& song : songs) {
        switch (field) {
        case PlaylistSortField::title:
            // A missing title counts as empty text, so every song still gets an entry and the
            // indexes stay aligned.
            keys.text.push_back(song->title().value_or(QString()));
            break;
        case PlaylistSortField::artist:
            keys.text.push_back(song->artistName().value_or(QString()));
            break;
        case PlaylistSortField::album:
            keys.text.push_back(song->albumTitle().value_or(QString()));
            keys.track.push_back(song->albumTrackNumber());
            break;
        case PlaylistSortField::dateAdded:
            // A double holds whole numbers exactly up to 2 to the 53rd, far above present-day
            // millisecond counts, so the conversion loses nothing.
            keys.number.push_back(static_cast<double>(song->dateAdded().toMSecsSinceEpoch()));
            break;
        case PlaylistSortField::duration:
            keys.number.push_back(song->playbackDuration());
            break;
        case PlaylistSortField::manual:
            // Manual order has no key and leaves all arrays empty, which compare could not index;
            // sort returns before reaching this case.
            break;
        }
    }
    return keys;
}

int compare(const Keys& keys, std::size_t a, std::size_t b)
{
    if (!keys.text.empty()) {
        if (const int order = VeskKitCore::LocalizedPrefixes::localizedCaseInsensitiveCompare(keys.text[a], keys.text[b]))
            return order;
        // Songs with equal album titles fall back to the track number, compared as a number, so
        // track 2 comes before track 10.
        if (!keys.track.empty())
            return (keys.track[a] > keys.track[b]) - (keys.track[a] < keys.track[b]);
        return 0;
    }
    // The difference of the two tests gives the sign without subtracting the keys: 200 against 180
    // gives 1 - 0 = 1, and equal keys give 0.
    return (keys.number[a] > keys.number[b]) - (keys.number[a] < keys.number[b]);
}
} // namespace

SongList sort(SongList songs, PlaylistSortField field, PlaylistSortDirection direction)
{
    const bool descending = direction == PlaylistSortDirection::descending;
    if (field == PlaylistSortField::manual) {
        // Manual order ignores the keys, so descending is simply the stored order backwards.
        if (descending)
            std::reverse(songs.begin(), songs.end());
        return songs;
    }
    const Keys keys = readKeys(songs, field);
    // Indexes are sorted instead of songs because the key arrays are addressed by original
    // position; moving songs during the sort would break that match.
    std::vector<std::size_t> order(songs.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int result = compare(keys, a, b);
        // Descending flips the test rather than reversing the result, so ties keep their stored
        // order both ways. Durations 200, 180, 200 give indexes 1, 0, 2 ascending and 0, 2, 1
        // descending, where a reversal would give 2, 0, 1. The flip also covers the track number,
        // so an album's tracks then run from last to first.
        return descending ? result > 0 : result < 0;
    });
    SongList sorted;
    sorted.reserve(songs.size());
    // Each index occurs once, so no song is read again after being moved from; the list is this
    // function's own parameter.
    for (const std::size_t index : order)
        sorted.push_back(std::move(songs[index]));
    return sorted;
}

} // namespace Tolva::PlaylistSort
