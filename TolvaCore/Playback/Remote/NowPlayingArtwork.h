#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace Tolva {

// A picture file for the desktop's now-playing display: the song's embedded picture written once into
// the cache folder ("~/.cache/Tolva/NowPlaying"), else a cover image beside the file ("cover",
// "folder" or "front" as JPEG or PNG). Reads files: call it off the main thread.
namespace NowPlayingArtwork {
std::optional<QUrl> fileFor(const QString& audioPath);
QString cacheFolder();
} // namespace NowPlayingArtwork

} // namespace Tolva
