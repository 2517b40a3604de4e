#pragma once

#include <QSet>
#include <QString>

namespace Tolva::Sync {

// Whether a mirror run may delete the local songs the other side lacks. A wrong or partial view of
// either side would otherwise empty the library, so the numbers must look sane: the other side has
// songs, and either few deletions (under 10) or at most half the local songs with the other side holding
// at least a quarter as many. Before any count, nothing is deleted when a listing failed or the library
// folder is missing, whatever the numbers. No state: any thread.
namespace DeleteSafeguard {

struct Inputs {
    qint64 toRemove = 0;     // D: local songs the other side lacks
    qint64 remoteSongs = 0;  // R
    qint64 localSongs = 0;   // L, hidden songs included
    bool listingFailed = false;
    bool libraryFolderMissing = false;
};

enum class Decision { nothingToDo, listingFailed, libraryFolderMissing, remoteEmpty, disproportionate, allowed };

Decision decide(const Inputs& inputs);
// The status line of a decision; "SAFEGUARD: " and why for a refusal; empty when nothing is to do.
QString statusLine(Decision decision, const Inputs& inputs);

// A run scoped to one playlist mirrors only that playlist: of the songs the other side lacks, only
// those of the local copy of the playlist count, and the local side is that copy.
QSet<QString> withinScope(const QSet<QString>& toRemove, const QSet<QString>& localScope);

} // namespace DeleteSafeguard

} // namespace Tolva::Sync
