#pragma once

#include "VeskKitCore/Error.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace Tolva {

enum class KernelStorageErrorCode { folderUnavailable };
using KernelStorageError = VeskKitCore::ErrorOf<KernelStorageErrorCode>;

// Where the program's files live: the user's music folder and the application-support folder.
namespace KernelStorage {

using MusicFolderProvider = std::function<std::optional<QUrl>()>;

// The folder of the user's music files: the provider's answer when it gives one, else the default
// music folder (the XDG music folder's "Tolva", or Documents inside a sandbox), computed once per
// process. None when no such folder can be had.
std::optional<QUrl> musicFolderURL();

// Makes the library folder, unless a library folder was made at this path before and is gone now: its
// disk is not mounted, and a new empty folder on the disk beneath would take its place. Then false, and
// nothing is made. True when the folder is there afterwards.
bool makeLibraryFolder(const QString& path);

// Consulted first by musicFolderURL on every call; the core installs one that answers the library
// folder the user chose. An empty function removes it.
void setMusicFolderProvider(MusicFolderProvider provider);
// Installs the provider only when none is in place, checking and installing at once; true when it did.
bool setMusicFolderProviderIfNone(MusicFolderProvider provider);

// True inside a Flatpak sandbox.
bool isSandboxed();

// ~/.local/share/Tolva, created when missing. Throws KernelStorageError when it cannot be had.
QUrl applicationSupportURL();
QUrl urlForComponent(const QString& component, bool isDirectory);
QUrl fileURL(const QString& component);
QUrl directoryURL(const QString& component);

// Forgets the default music folder so the next call computes it again (tests change HOME).
void resetDefaultMusicFolderForTesting();

} // namespace KernelStorage
} // namespace Tolva
