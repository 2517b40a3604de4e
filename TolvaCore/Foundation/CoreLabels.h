#pragma once

#include <QString>

namespace Tolva {

// The labels of the core's work queues: the application's reverse-domain prefix and a suffix. Owners
// name their queues through these so that every label is written in one place.
namespace CoreLabels {

// "org.tolva"
const QString& reverseDomainPrefix();
QString queueLabel(const QString& suffix);

// Three suffixes begin with the product word capitalised, as older builds named them.
inline constexpr const char* artworkDatabase = ".tolva.ArtworkDatabase";
inline constexpr const char* fileSystemMonitor = ".tolva.FileSystemMonitor";
inline constexpr const char* libraryDatabase = ".tolva.Library.database";
inline constexpr const char* libraryBackupManager = ".tolva.LibraryBackupManager";
inline constexpr const char* libraryMemoryProbe = ".Tolva.LibraryMemoryProbe";
inline constexpr const char* libraryStatsCache = ".tolva.LibraryStats.cache";
inline constexpr const char* libraryValidationManager = ".tolva.LibraryValidationManager";
inline constexpr const char* listeningHistory = ".tolva.ListeningHistory";
inline constexpr const char* listeningStats = ".tolva.ListeningStats";
inline constexpr const char* folderSourceDownload = ".Tolva.folder-source-download";
inline constexpr const char* fileServer = ".Tolva.fileserver";
inline constexpr const char* flagCloudSync = ".tolva.flagCloudSync";
inline constexpr const char* syncProfileStorage = ".tolva.SyncProfileStorage";
inline constexpr const char* refManagerBackgroundOperations = ".RefManager.backgroundOperationQueue";

} // namespace CoreLabels
} // namespace Tolva
