#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace Tolva {

// The play-media requests that voice and shortcut actions, "tolva" URLs and the program's D-Bus
// method hand to the intents handler, and its answers.

// The platform's numbering of media-item types.
enum class MediaItemType { unknown = 0, song = 1, album = 2, artist = 3, genre = 4, playlist = 5, music = 18 };

struct MediaItem {
    std::optional<QString> identifier; // an entity URL, or "ShuffleAllIntent"
    std::optional<QString> title;
    MediaItemType type = MediaItemType::unknown;
    std::optional<QString> artist;
    std::optional<QByteArray> artwork; // image data

    bool operator==(const MediaItem& other) const = default;
};

struct MediaSearch {
    std::optional<QString> mediaName;
    MediaItemType mediaType = MediaItemType::unknown;
    std::optional<QString> albumName;
    std::optional<QString> artistName;
};

enum class PlaybackQueueLocation { unknown, now, next, later };

struct PlayMediaIntent {
    std::vector<MediaItem> mediaItems;
    std::optional<MediaSearch> mediaSearch;
    std::optional<bool> playShuffled;
    bool resumePlayback = false;
    PlaybackQueueLocation playbackQueueLocation = PlaybackQueueLocation::unknown;
};

struct MediaItemResolution {
    enum class Kind { success, unsupported };
    Kind kind = Kind::unsupported;
    std::optional<MediaItem> item;

    bool operator==(const MediaItemResolution& other) const = default;
};

// The platform's response codes.
enum class PlayMediaResponseCode { success = 4, failure = 6 };

} // namespace Tolva
