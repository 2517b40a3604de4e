#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>

#include <functional>

namespace Tolva {

// The launch's bookkeeping in the standard settings: launch counters and dates, the values written on
// a first launch, the home-screen values, the sharing identifier, the utility lists offered at first.
// Main thread, once per launch.
struct LaunchBookkeepingInputs {
    QDateTime launchInstant;
    QString shortVersion;
    QColor defaultTint;
    // The device's own model name: a peer name equal to it is dropped so the default name applies.
    QString deviceModelName;
    bool isDesktop = true;
    std::function<QString()> makeIdentifier; // a fresh UUID text; the default makes one
};

namespace LaunchBookkeeping {

// The key of the counter of launches of one version: "launchCount" and the short version.
QString versionCounterKey(const QString& shortVersion);

void run(const LaunchBookkeepingInputs& inputs);

// "syncLikesAndSettings": true unless the user turned it off.
bool syncLikesAndSettings();

} // namespace LaunchBookkeeping
} // namespace Tolva
