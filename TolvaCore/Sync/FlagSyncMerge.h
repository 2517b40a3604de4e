#pragma once

#include "TolvaCore/Sync/FlagSyncPayload.h"

#include "TolvaKernel/Sync/FlagSyncRow.h"

#include <QHash>

#include <vector>

namespace Tolva::Sync {

// The rules by which devices settle the song flags they mirror: last writer wins per song (by fuzzy key)
// and flag, on the time of each value's stamp; equal times go to the greater device identifier. No
// state, no input or output: any thread.
namespace FlagSyncMerge {

// One local song flag to overwrite with a decision.
struct Change {
    QString songID;
    SyncedSongFlag flag = SyncedSongFlag::isFavorite;
    MergedFlag decision;
    bool operator==(const Change& other) const = default;
};

// Whether `first` comes before `second` in the order of their Unicode scalar values after canonical
// composition: byte order for the upper-case identifiers devices use.
bool comesBefore(const QString& first, const QString& second);

// The winning value per key among other devices' payloads; payloads of another version than the
// current one are left out. Field names are carried as they come.
QHash<FlagMergeKey, MergedFlag> mergeRemote(const std::vector<FlagSyncPayload>& payloads);

// Indices into `rows` per fuzzy key, in input order.
QHash<QString, std::vector<std::size_t>> rowsByFuzzyKey(const std::vector<FlagSyncRow>& rows);

// The local flags the decisions overwrite: those with another value that were never stamped here, or
// whose stamp is older (or as old, from a smaller device identifier). Every song sharing a key alike.
std::vector<Change> changes(const QHash<FlagMergeKey, MergedFlag>& merged, const std::vector<FlagSyncRow>& rows);

// What this device publishes: the flags it stamped last, and true flags never stamped (at the song's
// date added); per key and flag the latest, sorted by key, then field.
std::vector<FlagSyncPayload::Entry> localEntries(const std::vector<FlagSyncRow>& rows, const QString& deviceID);

// The row's state of one flag.
const FlagSyncRow::FlagState& stateOf(const FlagSyncRow& row, SyncedSongFlag flag);

} // namespace FlagSyncMerge

} // namespace Tolva::Sync
