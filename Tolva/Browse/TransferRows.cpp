/*
 * Flattens a hash of file progress into a list of row items, one per file; their order is the
 * hash's iteration order, which Qt leaves unspecified.
 */
#include "Tolva/Browse/TransferRows.h"

namespace Tolva::TransferRows {

std::vector<Item> makeItems(const QHash<QString, Multipeer::FileProgress>& fileProgress)
{
    std::vector<Item> items;
    if (fileProgress.isEmpty())
        return items;
    items.reserve(static_cast<std::size_t>(fileProgress.size()));
    for (auto entry = fileProgress.constBegin(); entry != fileProgress.constEnd(); ++entry) {
        const Multipeer::FileProgress& progress = *entry;
        items.push_back({entry.key(), progress.fraction(), progress.completed, progress.total, std::nullopt, progress.stub});
    }
    return items;
}

} // namespace Tolva::TransferRows
