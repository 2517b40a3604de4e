/*
 * Turns the player's measurements into the fixed names and short text values its usage signals
 * carry. A gap of 0.07 seconds, for instance, becomes "50-100ms".
 */
#include "TolvaCore/Playback/Player/PlaybackSignals.h"

namespace Tolva::PlaybackSignals {

// The string is built on the first call and lives until the program ends, so the returned
// reference stays valid.
#define TOLVA_PLAYBACK_SIGNAL(fn, text)                                                                           \
    const QString& fn()                                                                                          \
    {                                                                                                            \
        static const QString name = QStringLiteral(text);                                                        \
        return name;                                                                                             \
    }
TOLVA_PLAYBACK_SIGNAL(boundaryGap, "Playback.BoundaryGap")
TOLVA_PLAYBACK_SIGNAL(reconcile, "Playback.Reconcile")
TOLVA_PLAYBACK_SIGNAL(itemFailure, "Playback.ItemFailure")
TOLVA_PLAYBACK_SIGNAL(mediaServicesReset, "Playback.MediaServicesReset")
#undef TOLVA_PLAYBACK_SIGNAL

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Each upper bound is exclusive: 0.05 falls into "50-100ms". Nothing is tested from below, so the
// first label is true only for gaps above boundaryGapThreshold.
QString boundaryGapBucket(double seconds)
{
    if (seconds < 0.05)
        return QStringLiteral("20-50ms");
    if (seconds < 0.1)
        return QStringLiteral("50-100ms");
    if (seconds < 0.3)
        return QStringLiteral("100-300ms");
    if (seconds < 1.0)
        return QStringLiteral("300-1000ms");
    return QStringLiteral("1000ms+");
}

// The number is the enumerator's value, so renumbering DecodeErrorCode changes the text.
QString decodeErrorCode(DecodeErrorCode code)
{
    return QStringLiteral("Tolva.Decode:%1").arg(static_cast<int>(code));
}

} // namespace Tolva::PlaybackSignals
