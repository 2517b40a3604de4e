#pragma once

#include <QString>

#include <vector>

namespace Tolva::WatchWireNames {

// Pure; any thread.

// The name a song's audio travels and lies under on the watch: the short stable hash of the id, "." and
// "m4a" for the lossless formats that are converted, "dat" for an id without extension, else the id's
// extension as it is.
QString wireFilename(const QString& songID);
// Whether the lowercased extension of the id names a format converted to AAC before it travels.
bool isConverted(const QString& songID);
// The short stable hash of the ids, which the caller has sorted ascending in plain text order.
QString revision(const std::vector<QString>& sortedIDs);
// Plain text order: by code point, never by locale; both ends sort ids this way.
bool plainLess(const QString& a, const QString& b);
void sortPlain(std::vector<QString>& ids);
// Sixteen lowercase hexadecimal digits, ".", then letters and digits: the names audio files travel under.
bool isWireAudioName(const QString& name);
// The delta file of a revision: "delta-<revision>.gz".
QString deltaFilename(const QString& revision);

} // namespace Tolva::WatchWireNames
