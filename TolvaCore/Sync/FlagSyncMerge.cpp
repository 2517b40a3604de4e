/*
 * Decides which device's value of a song flag wins and which values a device publishes.
 * mergeRemote folds the payloads into one decision per key and field, and changes compares those
 * decisions with the local rows. localEntries goes the other way, from rows to the entries of a
 * payload. Both directions reach a flag through stateOf and match songs by fuzzy key, so several
 * rows can share one decision.
 */
#include "TolvaCore/Sync/FlagSyncMerge.h"

#include <algorithm>
#include <array>

namespace Tolva::Sync::FlagSyncMerge {

namespace {

constexpr std::array allFlags{SyncedSongFlag::isFavorite, SyncedSongFlag::isHidden, SyncedSongFlag::skipWhenShuffling};

// Compares by code point, where QString compares UTF-16 units: U+1F600 begins with the unit D83D
// and would sort before U+FF5E there, but comes after it here. Composition makes an e with a
// combining accent equal to the single letter.
std::u32string scalars(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C).toStdU32String();
}

// Whether a value set at `at` by `device` replaces one set at `heldAt` by `holder`.
bool isLaterWrite(const QDateTime& at, const QString& device, const QDateTime& heldAt, const QString& holder)
{
    // At equal times device B replaces A but A does not replace B, so the winner is the same in
    // whatever order the payloads are read.
    if (at == heldAt)
        return device != holder && comesBefore(holder, device);
    return at > heldAt;
}

} // namespace

bool comesBefore(const QString& first, const QString& second)
{
    return scalars(first) < scalars(second);
}

const FlagSyncRow::FlagState& stateOf(const FlagSyncRow& row, SyncedSongFlag flag)
{
    switch (flag) {
    case SyncedSongFlag::isHidden:
        return row.hidden;
    case SyncedSongFlag::skipWhenShuffling:
        return row.skipWhenShuffling;
    case SyncedSongFlag::isFavorite:
        break;
    }
    return row.favorite;
}

QHash<FlagMergeKey, MergedFlag> mergeRemote(const std::vector<FlagSyncPayload>& payloads)
{
    QHash<FlagMergeKey, MergedFlag> merged;
    for (const FlagSyncPayload& payload : payloads) {
        // fromJson reads the version without judging it, so this is where other versions drop out.
        if (payload.version != FlagSyncPayload::currentVersion)
            continue;
        for (const FlagSyncPayload::Entry& entry : payload.entries) {
            MergedFlag candidate{entry.value, entry.at, payload.deviceID};
            const auto held = merged.find(FlagMergeKey{entry.key, entry.field});
            if (held == merged.end())
                merged.insert(FlagMergeKey{entry.key, entry.field}, std::move(candidate));
            else if (isLaterWrite(candidate.at, candidate.deviceID, held->at, held->deviceID))
                *held = std::move(candidate);
        }
    }
    return merged;
}

QHash<QString, std::vector<std::size_t>> rowsByFuzzyKey(const std::vector<FlagSyncRow>& rows)
{
    QHash<QString, std::vector<std::size_t>> byKey;
    byKey.reserve(static_cast<qsizetype>(rows.size()));
    // The indices hold only for this very vector in this order.
    for (std::size_t index = 0; index < rows.size(); ++index)
        byKey[rows[index].identity.fuzzyKey()].push_back(index);
    return byKey;
}

std::vector<Change> changes(const QHash<FlagMergeKey, MergedFlag>& merged, const std::vector<FlagSyncRow>& rows)
{
    const QHash<QString, std::vector<std::size_t>> byKey = rowsByFuzzyKey(rows);
    std::vector<Change> result;
    for (auto decision = merged.begin(); decision != merged.end(); ++decision) {
        const std::optional<SyncedSongFlag> flag = syncedSongFlag(decision.key().field);
        const auto matching = byKey.find(decision.key().key);
        // A field name this build does not know, or a song it does not have, is passed over
        // without an error.
        if (!flag || matching == byKey.end())
            continue;
        for (const std::size_t index : *matching) {
            const FlagSyncRow::FlagState& state = stateOf(rows[index], *flag);
            // An equal value is no change even when the decision is newer, so the local stamp
            // stays as it was.
            if (state.value == decision->value)
                continue;
            // A flag without an owner yields to any decision, whatever its time. One stamped here
            // at 100 yields to a decision of 110 but not to one of 90.
            if (!state.owner || isLaterWrite(decision->at, decision->deviceID, state.modifiedAt, *state.owner))
                result.push_back(Change{rows[index].songID, *flag, *decision});
        }
    }
    return result;
}

std::vector<FlagSyncPayload::Entry> localEntries(const std::vector<FlagSyncRow>& rows, const QString& deviceID)
{
    QHash<FlagMergeKey, FlagSyncPayload::Entry> entries;
    for (const FlagSyncRow& row : rows) {
        const QString key = row.identity.fuzzyKey();
        for (const SyncedSongFlag flag : allFlags) {
            const FlagSyncRow::FlagState& state = stateOf(row, flag);
            // A flag stamped here is published even when false, since that is how clearing it
            // reaches the others. An unstamped flag is published only when true.
            if (state.owner ? *state.owner != deviceID : !state.value)
                continue;
            FlagMergeKey mergeKey{key, rawValue(flag)};
            const auto held = entries.find(mergeKey);
            // Songs sharing a key give one entry, the latest; at equal times the earlier row keeps
            // its place.
            if (held != entries.end() && held->at >= state.modifiedAt)
                continue;
            entries.insert(mergeKey, FlagSyncPayload::Entry{key, mergeKey.field, state.value, state.modifiedAt});
        }
    }
    // Sorted on keys converted once, not at every comparison.
    std::vector<std::pair<std::u32string, FlagSyncPayload::Entry>> sortable;
    sortable.reserve(static_cast<std::size_t>(entries.size()));
    for (FlagSyncPayload::Entry& entry : entries)
        sortable.emplace_back(scalars(entry.key) + U'\0' + scalars(entry.field), std::move(entry));
    // QHash order can differ from run to run. Without the sort the same flags could give different
    // bytes, and FlagCloudSync would write them again.
    std::stable_sort(sortable.begin(), sortable.end(),
                     [](const auto& first, const auto& second) { return first.first < second.first; });
    std::vector<FlagSyncPayload::Entry> result;
    result.reserve(sortable.size());
    for (auto& [order, entry] : sortable)
        result.push_back(std::move(entry));
    return result;
}

} // namespace Tolva::Sync::FlagSyncMerge
