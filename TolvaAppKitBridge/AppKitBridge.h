/*
 * Declares the object through which the program drives the desktop windows, and holds their shared
 * state. Calls put data and handlers into the two models; the windows are built on those models,
 * and what the user does there goes back through the stored handlers. Window services and updates
 * are held by value, while the windows and the tray menu are pointers that stay null until needed.
 */
#pragma once

#include "TolvaAppKitBridge/SettingsModel.h"
#include "TolvaAppKitBridge/TrayMenu.h"
#include "TolvaAppKitBridge/UpNextModel.h"
#include "TolvaAppKitBridge/Updates.h"
#include "TolvaAppKitBridge/WindowServices.h"

#include <QDateTime>
#include <QObject>
#include <QVariant>
#include <QtPlugin>

#include <memory>

namespace TolvaBridge {
// Keeps the window headers out of everything that includes this one. Code that uses the pointers
// returned below, beyond passing them on, must include the full headers itself.
class SettingsWindow;
class UpNextPanel;
} // namespace TolvaBridge

// The plug-in's principal class. The program finds it through QPluginLoader and calls it only by name:
// invokable methods taking QVariant arguments, and six read-only properties. A missing or mistyped value
// is never an error: the operation uses its default or does nothing. Windows are made on first use and
// kept for the process. Main thread only.
class AppKitBridge : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.tolva.AppKitBridge/1.0")
    Q_PROPERTY(bool isSettingsWindowVisible READ isSettingsWindowVisible)
    Q_PROPERTY(bool isUpNextPanelVisible READ isUpNextPanelVisible)
    Q_PROPERTY(bool isUpdaterAvailable READ isUpdaterAvailable)
    Q_PROPERTY(QVariant lastUpdateCheckDate READ lastUpdateCheckDate)
    Q_PROPERTY(QVariant latestVersionString READ latestVersionString)
    Q_PROPERTY(bool hasAvailableUpdate READ hasAvailableUpdate)

public:
    AppKitBridge();
    ~AppKitBridge() override;

    // Not tied to the 1.0 in the interface ID above: both are fixed text and change separately.
    Q_INVOKABLE QString bridgeVersion() const { return QStringLiteral("7.1"); }

    // Window services.
    Q_INVOKABLE void configureMainWindowEffectForSceneIdentifier(const QVariant& sceneIdentifier);
    // The request is read as a map; the same holds for the grow and restore calls below.
    Q_INVOKABLE void startWindowMouseTracking(const QVariant& request);
    Q_INVOKABLE void stopWindowMouseTracking();
    Q_INVOKABLE void growMainWindow(const QVariant& request);
    Q_INVOKABLE void restoreMainWindow(const QVariant& request);

    // The up-next panel.
    bool isUpNextPanelVisible();
    Q_INVOKABLE void showUpNextPanel();
    Q_INVOKABLE void hideUpNextPanel();
    Q_INVOKABLE void toggleUpNextPanel();
    Q_INVOKABLE void updateUpNext(const QVariant& sections);
    Q_INVOKABLE void setUpNextPlaceholderArtwork(const QVariant& data);
    // Each handler setter expects exactly its own type from BridgeCallables.h: the QVariant is
    // matched by meta type, with no conversion.
    Q_INVOKABLE void setUpNextMoveHandler(const QVariant& handler);
    Q_INVOKABLE void setUpNextMoveMultipleHandler(const QVariant& handler);
    Q_INVOKABLE void setUpNextRemoveHandler(const QVariant& handler);
    Q_INVOKABLE void setUpNextRemoveManyHandler(const QVariant& handler);
    Q_INVOKABLE void setUpNextPlayHandler(const QVariant& handler);
    Q_INVOKABLE void setUpNextClearHandler(const QVariant& handler);

    // The settings window.
    bool isSettingsWindowVisible() const;
    Q_INVOKABLE void showSettingsWindow();
    Q_INVOKABLE void hideSettingsWindow();
    // Takes the whole description each time, not a difference: sections missing from it disappear.
    Q_INVOKABLE void updateSettings(const QVariant& description);
    Q_INVOKABLE void setPreferenceChangeHandler(const QVariant& handler);
    Q_INVOKABLE void setActionHandler(const QVariant& handler);
    // Expects a map with title, message, placeholder, defaultValue and completion.
    Q_INVOKABLE void showTextInputAlertWithParams(const QVariant& request);
    Q_INVOKABLE void showFolderPickerWithCompletion(const QVariant& handler);
    Q_INVOKABLE void performCloseOnKeyWindow();

    // The tray menu and small window commands.
    Q_INVOKABLE void configureDockMenu(const QVariant& description);
    // Does nothing, but stays invokable so that a call by name still finds a method.
    Q_INVOKABLE void configureMenuAlternates() {}
    Q_INVOKABLE void configureGetInfoWindowWithTitle(const QVariant& description);
    // Expects a bool, then the window's title without Qt's [*] marker.
    Q_INVOKABLE void setDocumentEdited(const QVariant& edited, const QVariant& windowTitle);
    Q_INVOKABLE void showInfoAlert(const QVariant& request);

    // Updates.
    bool isUpdaterAvailable() const { return updates_.isAvailable(); }
    Q_INVOKABLE void setUpdateCheckHandler(const QVariant& handler);
    Q_INVOKABLE void startUpdater() {}
    // The sender is accepted but ignored.
    Q_INVOKABLE void checkForUpdates(const QVariant& sender);
    Q_INVOKABLE void setUpdateChannel(const QVariant& channel);
    QVariant lastUpdateCheckDate() const;
    QVariant latestVersionString() const;
    bool hasAvailableUpdate() const { return updates_.hasUpdate(); }

    // What tests and the picture program look at.
    TolvaBridge::SettingsModel& settingsModel() { return settingsModel_; }
    // Refers to the bridge's own object, so it is valid only as long as the bridge.
    TolvaBridge::UpNextModel& upNextModel() { return upNextModel_; }
    // Null until the settings window is first shown; ownership stays with the bridge.
    TolvaBridge::SettingsWindow* settingsWindow() const { return settingsWindow_.get(); }
    TolvaBridge::UpNextPanel* upNextPanel() const { return upNextPanel_.get(); }
    // Null until configureDockMenu() has received a description that yields a menu.
    TolvaBridge::TrayMenu* trayMenu() const { return trayMenu_.get(); }
    const QString& mainSceneIdentifier() const { return mainSceneIdentifier_; }

private:
    // These two build their object if it is absent. Where a mere question is asked, test the
    // pointers instead, as the visibility getters do.
    TolvaBridge::SettingsWindow& settingsWindowMade();
    TolvaBridge::UpNextPanel& upNextPanelMade();

    QString mainSceneIdentifier_;
    TolvaBridge::WindowGeometry geometry_;
    TolvaBridge::MouseTracking tracking_;
    // The models are declared before the windows built on them. Members are destroyed in reverse
    // order, so the windows go first and don't outlive their models; keep this order.
    TolvaBridge::UpNextModel upNextModel_;
    TolvaBridge::SettingsModel settingsModel_;
    TolvaBridge::Updates updates_;
    std::unique_ptr<TolvaBridge::SettingsWindow> settingsWindow_;
    std::unique_ptr<TolvaBridge::UpNextPanel> upNextPanel_;
    std::unique_ptr<TolvaBridge::TrayMenu> trayMenu_;
};
