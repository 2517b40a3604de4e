#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace Tolva {

// URLs of songs as listings read them from rows: a library-relative `filename` lies inside the music
// folder, anything else is the stored `asset_url`. Names that could reach outside the folder ("..",
// a leading "/", NUL) never become a path.
namespace StoredSongURL {

// The music folder's cleaned local path, asked once per listing; none when no folder is known.
std::optional<QString> musicFolderPath();

// `filename` inside the folder, as a file URL; none when the name is unsafe or lands outside it.
std::optional<QUrl> fileInFolder(const QString& folderPath, const QString& filename);

// A relative file name inside the folder when there is one and the song is a file; otherwise the
// stored asset URL text when it parses as a URL with a scheme; otherwise none (no fall-back to a
// file path). An unsafe relative name gives none.
std::optional<QUrl> resolve(const std::optional<QString>& folderPath, bool isSystemLibraryItem,
                            const std::optional<QString>& filename, const std::optional<QString>& assetURL);

// The decoded path of a file URL relative to the folder; none for a URL outside it or the folder
// itself.
std::optional<QString> relativePath(const QString& folderPath, const QUrl& url);

} // namespace StoredSongURL
} // namespace Tolva
