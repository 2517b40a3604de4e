#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>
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

// The handler blocks passed as the argument of the handler-setting messages.
struct BridgePreferenceHandler { // (settings key, value)
    std::function<void(const QString&, const QVariant&)> run;
};
struct BridgeIdHandler { // (preference id)
    std::function<void(const QString&)> run;
};
struct BridgeFolderCompletion { // (absolute URL string of the chosen folder, or none)
    std::function<void(std::optional<QString>)> run;
};
struct BridgeMoveHandler { // (from, to) queue positions
    std::function<void(qint64, qint64)> run;
};
struct BridgeMoveManyHandler { // (queue positions, to)
    std::function<void(const QVariantList&, qint64)> run;
};
struct BridgeIndexHandler { // (queue position)
    std::function<void(qint64)> run;
};
struct BridgeIndicesHandler { // (queue positions, largest first)
    std::function<void(const QVariantList&)> run;
};
// The program's update check, handed to the plug-in: (channel, completion with the outcome: "outcome" is
// "found", "none" or "failed"; "version" and "notes" with a found update; "error" with a failure).
struct BridgeUpdateCheck {
    std::function<void(const QString&, std::function<void(const QVariantMap&)>)> run;
};

} // namespace Tolva

Q_DECLARE_METATYPE(Tolva::BridgeAction)
Q_DECLARE_METATYPE(Tolva::BridgeBooleanProvider)
Q_DECLARE_METATYPE(Tolva::BridgeStateProvider)
Q_DECLARE_METATYPE(Tolva::BridgeTextCompletion)
Q_DECLARE_METATYPE(Tolva::BridgePreferenceHandler)
Q_DECLARE_METATYPE(Tolva::BridgeIdHandler)
Q_DECLARE_METATYPE(Tolva::BridgeFolderCompletion)
Q_DECLARE_METATYPE(Tolva::BridgeMoveHandler)
Q_DECLARE_METATYPE(Tolva::BridgeMoveManyHandler)
Q_DECLARE_METATYPE(Tolva::BridgeIndexHandler)
Q_DECLARE_METATYPE(Tolva::BridgeIndicesHandler)
Q_DECLARE_METATYPE(Tolva::BridgeUpdateCheck)
