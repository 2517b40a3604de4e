#include "TolvaKernel/Sync/FlagSyncRow.h"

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
    for (const SyncedSongFlag flag : {SyncedSongFlag::isFavorite, SyncedSongFlag::isHidden, SyncedSongFlag::skipWhenShuffling}) {
        if (raw == rawValue(flag))
            return flag;
    }
    return std::nullopt;
}

} // namespace Tolva
