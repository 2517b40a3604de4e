#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace Tolva {

// The callables that travel to the desktop plug-in inside dictionaries. The plug-in recognises each by
// its exact type; a value of another type counts as absent.
struct BridgeAction {
    std::function<void()> run;
};
struct BridgeBooleanProvider {
    std::function<bool()> run;
};
struct BridgeStateProvider {
    std::function<QVariantMap()> run;
};
struct BridgeTextCompletion {
    std::function<void(std::optional<QString>)> run;
};

} // namespace Tolva

Q_DECLARE_METATYPE(Tolva::BridgeAction)
Q_DECLARE_METATYPE(Tolva::BridgeBooleanProvider)
Q_DECLARE_METATYPE(Tolva::BridgeStateProvider)
Q_DECLARE_METATYPE(Tolva::BridgeTextCompletion)
