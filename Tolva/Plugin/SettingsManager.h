#pragma once

#include "Tolva/Plugin/AppKitBridgeProxy.h"

#include "TolvaCore/Import/ExternalFolderEvents.h"
#include "TolvaCore/Nearby/NearbyEvents.h"
#include "TolvaCore/Shell/PreferenceTree.h"
#include "TolvaCore/Shell/SettingsDescription.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace Tolva {

// The settings window of the desktop plug-in: the program keeps the only settings tree and storage,
// sends the tree's description, stores what the plug-in changes (only what that description allows),
// runs the actions of its rows and shows the two prompts it needs. Main thread: every notification it
// follows is answered there, whichever thread posted it.
class SettingsManager : public QObject {
    Q_OBJECT

public:
    using TreeSource = std::function<PreferenceTree()>;
    using FolderChooser = std::function<void(const QString& folder)>;

    // The tree is built afresh whenever the window may show something new; the description is sent again
    // when `nearby` tell of a device's changed standing, and the shown window refreshed when `folders`
    // tell of another library folder (none: not followed).
    explicit SettingsManager(TreeSource tree = {}, FolderChooser chooseFolder = {},
                             Multipeer::NearbyEvents* nearby = nullptr, const ExternalFolderEvents* folders = nullptr);
    ~SettingsManager() override;

    // False, and nothing bridged, when the object has no settings window.
    bool setup(QObject* instance);
    bool isBridged() const { return bridge_.has_value(); }

    // The menu command: the description, then the window.
    void openSettingsWindow();
    void sendSettings();
    void refreshIfVisible();
    const SettingsDescription& lastSent() const { return description_; }

    // What the plug-in's handlers run.
    void applyPreferenceChange(const QString& key, const QVariant& value);
    void performAction(const QString& id);
    void askForPeerName(const QString& currentName);
    void storePeerName(const std::optional<QString>& answer);
    void chooseLibraryFolder();

    static constexpr const char* peerNameKey = "Peer Name";
    static constexpr const char* updateChannelKey = "macUpdateChannel";

private:
    void resolve();
    void observe();
    void whenStillHere(std::function<void(SettingsManager&)> work);

    TreeSource treeSource_;
    FolderChooser chooseFolder_;
    PreferenceTree tree_;
    SettingsDescription description_;
    std::optional<AppKitBridgeProxy> bridge_;
    QPointer<Multipeer::NearbyEvents> nearby_;
    QPointer<const ExternalFolderEvents> folders_;
};

} // namespace Tolva
