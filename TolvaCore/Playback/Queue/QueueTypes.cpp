/*
 * Turns repeat modes into their stored text and back; unknown text, including a different case
 * such as "All", reads as off, so reading cannot fail.
 */
#include "TolvaCore/Playback/Queue/QueueTypes.h"

namespace Tolva {

QString rawValue(RepeatMode mode)
{
    switch (mode) {
    case RepeatMode::all: return QStringLiteral("all");
    case RepeatMode::one: return QStringLiteral("one");
    case RepeatMode::off: break;
    }
    return QStringLiteral("off");
}

RepeatMode repeatModeFromRaw(const QString& raw)
{
    if (raw == QLatin1String("all"))
        return RepeatMode::all;
    if (raw == QLatin1String("one"))
        return RepeatMode::one;
    return RepeatMode::off;
}

} // namespace Tolva
