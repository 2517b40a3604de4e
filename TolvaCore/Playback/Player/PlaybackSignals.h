#pragma once

#include "TolvaCore/Playback/Engine/ItemDecoder.h"

#include <QString>

// Names and values of the player's usage signals (sent through CoreTelemetry).
namespace Tolva::PlaybackSignals {

const QString& boundaryGap();        // "Playback.BoundaryGap"
const QString& reconcile();          // "Playback.Reconcile"
const QString& itemFailure();        // "Playback.ItemFailure"
const QString& mediaServicesReset(); // "Playback.MediaServicesReset"

// Gaps up to this many seconds between two items are not reported.
inline constexpr double boundaryGapThreshold = 0.02;

QString flag(bool value); // "1" or "0"
// "20-50ms", "50-100ms", "100-300ms", "300-1000ms" or "1000ms+".
QString boundaryGapBucket(double seconds);
// The failure's domain and code, "Tolva.Decode:<n>".
QString decodeErrorCode(DecodeErrorCode code);

} // namespace Tolva::PlaybackSignals
