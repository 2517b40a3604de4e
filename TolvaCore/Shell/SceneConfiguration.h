#pragma once

#include <QString>

namespace Tolva::SceneConfiguration {

// The window a request to open one gets: an activity type of the application's reverse-domain prefix
// and ".settings", ".about", ".equalizer", ".getinfo" or ".helpweb" (exactly, case included) opens
// "Settings", "About", "Equalizer", "GetInfo" or "HelpWeb"; anything else, or none, the main window,
// "Default Configuration".
QString configurationNameFor(const QString& activityType);

inline constexpr const char* defaultConfiguration = "Default Configuration";

} // namespace Tolva::SceneConfiguration
