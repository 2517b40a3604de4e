#pragma once

#include "Tolva/Settings/SettingsHeader.h"
#include "TolvaCore/Nearby/NearbyEvents.h"
#include "TolvaCore/Shell/MenuCommand.h"
#include "TolvaCore/Shell/PreferenceTree.h"
#include "TolvaCore/Shell/SettingsEnvironment.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace Tolva {

class AppKitBridgeProxy;
class ExternalFolderManager;
class FolderSubscriptionSessions;
class Library;
namespace Scrobbling {
class ScrobblingServices;
}

// The settings tree as this program answers it: the environment its rows ask (the main window's width,
// the feature level, the library folder, folder sources, the plug-in's updater), the figures of the
// settings header, and the settings window. GUI thread.
namespace ProgramSettings {

struct Services {
    std::weak_ptr<Library> library;
    QPointer<QWidget> mainWindow;
    // The desktop plug-in's bridge; none without the plug-in.
    std::function<std::optional<AppKitBridgeProxy>()> bridge;
    // Runs a menu command (Add Remote Folder, Rename Peer, Reimport Library…): the rows that do what a
    // menu item does go the same way.
    std::function<void(MenuCommand command)> perform;
    // Scrobbling's sign-in; none leaves the Last.fm row out.
    QPointer<Scrobbling::ScrobblingServices> scrobbling;
    // The nearby events, whose standings the settings window's rows follow; none: not followed.
    QPointer<Multipeer::NearbyEvents> nearby;
    // The library folder the user chose; none (or gone): its rows name no folder and choose none.
    std::weak_ptr<ExternalFolderManager> folders;
    // Told when a removed folder source's subscription ends; none: not told.
    std::weak_ptr<FolderSubscriptionSessions> folderSubscriptions;
};

std::shared_ptr<SettingsEnvironment> environment(const Services& services);
// Builds the tree once and keeps it resolved in SharedPreferences.
void install(const Services& services);
// Counts the library's figures; runs on any thread.
SettingsHeader::Count figureCounter(const std::weak_ptr<Library>& library);
// The settings window over the installed tree.
QWidget* makeWindow(const Services& services);

} // namespace ProgramSettings
} // namespace Tolva
