#pragma once

#include <QString>

namespace Tolva {

// The labels of the core's work queues: the application's reverse-domain prefix and a suffix. Owners
// name their queues through these so that every label is written in one place.
namespace CoreLabels {

// "org.tolva"
const QString& reverseDomainPrefix();
QString queueLabel(const QString& suffix);

inline constexpr const char* artworkDatabase = ".tolva.ArtworkDatabase";
inline constexpr const char* libraryDatabase = ".tolva.Library.database";
// Begins with the product word capitalised, as older builds named it.
inline constexpr const char* libraryMemoryProbe = ".Tolva.LibraryMemoryProbe";
inline constexpr const char* flagCloudSync = ".tolva.flagCloudSync";
inline constexpr const char* syncProfileStorage = ".tolva.SyncProfileStorage";

} // namespace CoreLabels
} // namespace Tolva
