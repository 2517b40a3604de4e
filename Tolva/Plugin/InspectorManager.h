#pragma once

#include "Tolva/Plugin/AppKitBridgeProxy.h"
#include "Tolva/Plugin/SettingsManager.h"
#include "Tolva/Plugin/UpNextManager.h"
#include "Tolva/Plugin/UpdateFeed.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QPluginLoader;

namespace Tolva {

// What the dock menu shows and does; the program supplies it.
struct DockMenuSource {
    std::function<QVariantMap()> state; // see InspectorManager::dockState
    std::function<void()> playPause;
    std::function<void()> previous;
    std::function<void()> next;
    std::function<void()> shuffleAll;
    std::function<void()> search;
};

// Finds the desktop plug-in in the program's own plug-in folder, loads it once, admits its principal
// object and wires it in. Without it (absent, refused, failing to load, or not answering the admission
// message) the program runs unchanged. Main thread.
class InspectorManager : public QObject {
    Q_OBJECT

public:
    enum class Outcome { bound, absent, refused, loadFailed, notAdmitted };

    // The settings window and the up-next panel the plug-in shows, wired when it is bound.
    struct Panels {
        std::unique_ptr<SettingsManager> settings;
        std::unique_ptr<UpNextManager> upNext;
        // The update check the plug-in offers; none without a feed address and key.
        std::optional<UpdateFeedConfig> updateFeed;
    };

    explicit InspectorManager(Panels panels = {});
    ~InspectorManager() override;

    // Binds the plug-in found in the folder (the built-in one by default).
    Outcome setup(const DockMenuSource& dock, const QString& folder = {});
    // For tests and later screens: binds an object already made.
    Outcome bind(QObject* instance, const DockMenuSource& dock);

    const std::optional<AppKitBridgeProxy>& bridge() const { return bridge_; }
    SettingsManager* settings() const { return panels_.settings.get(); }
    UpNextManager* upNext() const { return panels_.upNext.get(); }
    // The settings command: nothing without the plug-in's settings window.
    void openSettings();

    // The dock menu description sent to the plug-in: titles, the state provider and five handlers.
    static QVariantMap dockMenuDescription(const DockMenuSource& dock);
    // The main window's scene, as the plug-in finds it among the program's windows.
    static constexpr const char* mainSceneIdentifier = "org.tolva.Tolva.main";

    // The dock's state: "hasSong", "songTitle" and "artistName" with a song, and "playPauseTitle".
    struct NowPlaying {
        bool hasSong = false;
        QString title;
        QString albumArtist;
        QString artist;
        bool playing = false;
    };
    static QVariantMap dockState(const NowPlaying& nowPlaying);

private:
    void offerUpdateCheck();

    Panels panels_;
    std::unique_ptr<QPluginLoader> loader_;
    std::optional<AppKitBridgeProxy> bridge_;
    UpdateFeed* updateFeed_ = nullptr;
};

} // namespace Tolva
