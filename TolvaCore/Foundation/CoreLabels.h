#pragma once

#include <QString>

namespace Tolva {

// The labels of the core's work queues, "tolva.<area>.<role>" as every queue of the program is named (a
// thread takes the last 15 characters, so the role comes last). Owners name their queues through these
// so that the core's labels are written in one place.
namespace CoreLabels {

// "org.tolva"
const QString& reverseDomainPrefix();
// "tolva" and the suffix (".area.role").
QString queueLabel(const QString& suffix);

inline constexpr const char* artworkDatabase = ".artwork.database";
inline constexpr const char* libraryDatabase = ".library.database";
inline constexpr const char* flagCloudSync = ".sync.flags";
inline constexpr const char* syncProfileStorage = ".sync.profiles";

} // namespace CoreLabels
} // namespace Tolva
