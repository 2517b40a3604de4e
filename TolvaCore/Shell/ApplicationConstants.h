#pragma once

#include "VeskKitCore/Defaults/Defaults.h"

#include <QString>

#include <optional>
#include <vector>

namespace Tolva {

// Process-wide values many screens and services read. Each is computed once on first use (safe under
// concurrent first access) and never changes afterwards.
namespace ApplicationConstants {

// The application's name, short version and build, from the running application's metadata;
// "Tolva", "0.0" and "0" when it has none.
const QString& appName();
const QString& appShortVersion();
const QString& appBuildNumber();

enum class BuildType { debug, alpha, production };
// Exact, case-sensitive.
std::optional<BuildType> buildTypeFromRaw(const QString& raw);
QString rawValue(BuildType type);
// What this build is; fixed when it is built.
BuildType currentBuildType();

// The feature level of a short version: 2 below 6.3 (and for anything unparsable), 3 for 6.3 and later
// 6.x, 4 for 7.0, 5 for 7.1 and later.
int majorVersionOf(const QString& shortVersion);
// The level of this build.
int appMajorVersion();

// The settings mirrored to the cloud store together with likes, in the order the mirror expects.
const std::vector<VeskKitCore::Defaults::Key>& syncedDefaultsKeys();

struct HelloIconOption {
    QString symbol;
    QString name;
};
const std::vector<HelloIconOption>& helloIconOptions();
// The option whose symbol is stored under "helloIconSymbol", else the first.
HelloIconOption currentHelloIcon();

} // namespace ApplicationConstants
} // namespace Tolva
