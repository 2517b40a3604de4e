#pragma once

#include <QMap>
#include <QString>

#include <functional>

namespace Tolva {

// The hook through which the player reports diagnostic signals ("Playback.BoundaryGap",
// "Playback.Reconcile", "Playback.ItemFailure", "Playback.MediaServicesReset"). The program installs
// no handler, so signals go nowhere unless an embedder sets one.
namespace CoreTelemetry {

using Parameters = QMap<QString, QString>;
using Handler = std::function<void(const QString& signal, const Parameters& parameters)>;

// Callable from any thread; a read never overlaps a write.
Handler handler();
void setHandler(Handler handler); // an empty handler clears it

// Calls the handler when one is set (outside the hook's lock, so a handler may replace itself).
void signal(const QString& name, const Parameters& parameters = {});

} // namespace CoreTelemetry
} // namespace Tolva
