/*
 * Maps the synced song flags to their stored names and back; a flag added to the enum needs both a
 * case in the switch and a place in the array of candidates.
 */
#include "TolvaKernel/Sync/FlagSyncRow.h"

#include "TolvaKernel/Sync/RawValue.h"

namespace Tolva {

QString rawValue(SyncedSongFlag flag)
{
    switch (flag) {
    case SyncedSongFlag::isFavorite: return QStringLiteral("isFavorite");
    case SyncedSongFlag::isHidden: return QStringLiteral("isHidden");
    case SyncedSongFlag::skipWhenShuffling: return QStringLiteral("skipWhenShuffling");
    }
    return QString();
}

std::optional<SyncedSongFlag> syncedSongFlag(const QString& raw)
{
    return fromRawValue(raw, std::array{SyncedSongFlag::isFavorite, SyncedSongFlag::isHidden, SyncedSongFlag::skipWhenShuffling});
}

} // namespace Tolva
