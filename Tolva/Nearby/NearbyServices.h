#pragma once

#include "TolvaCore/Nearby/NearbyEvents.h"
#include "TolvaCore/Sync/SyncProfileEvents.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace Tolva {

class ImageManager;
class Library;
class LocalFileImporter;
class MessageBoxPrompts;
class PlaylistsHelper;

namespace FileServer {
class FileServerSwitch;
}
namespace Multipeer {
class MultipeerManager;
}
namespace Sync {
class LibrarySynchronizer;
class PeerRestoreLink;
class SubscribeSessions;
class Subscriptions;
class SyncHandshake;
class SyncProfileStorage;
}
namespace Nearby {
struct DeviceIdentity;
class SecretStore;
class SleepInhibitor;
}

// Brings nearby sharing up once "Enable Multipeer" is on (at launch, or when it is turned on): reads (or
// on the first run makes and stores) this device's identity from the Secret Service, then makes the
// manager with the program's parts and starts it, listening on the port of "Nearby Port". While sharing
// is off the Secret Service is not touched. Without a Secret Service, or with an identity that cannot be
// read (the keyring's prompt cancelled), nearby sharing stays off, the window's notices say why once, and
// the Secret Service is not asked again until the next launch. Main thread.
class NearbyServices : public std::enable_shared_from_this<NearbyServices> {
public:
    struct Parts {
        std::weak_ptr<Library> library;
        std::weak_ptr<LocalFileImporter> importer;
        std::weak_ptr<FileServer::FileServerSwitch> fileServer;
        std::function<QWidget*()> window; // parent of the questions
        std::weak_ptr<PlaylistsHelper> playlists; // where a sync's playlists are made and extended
        std::weak_ptr<ImageManager> images;       // answers devices' artwork requests and keeps what they send
    };

    // The identity is kept in the desktop's Secret Service, or in the store given.
    static std::shared_ptr<NearbyServices> start(Parts parts);
    static std::shared_ptr<NearbyServices> start(Parts parts, std::unique_ptr<Nearby::SecretStore> store);
    ~NearbyServices();

    // None until the identity is read, and for good when nearby sharing is off.
    std::shared_ptr<Multipeer::MultipeerManager> manager() const { return manager_; }
    // What the manager tells once it runs: made with the services, so that the screens built before the
    // identity is read can follow it. The manager's own `events()` is this object.
    Multipeer::NearbyEvents& events() const { return *events_; }
    // The same, for a part that tells it from another thread or outlives these services.
    std::weak_ptr<Multipeer::NearbyEvents> eventsHandle() const { return events_; }
    // The sync profiles' events, made with the services since the storage is opened later.
    Sync::SyncProfileEvents& profileEvents() const { return *profileEvents_; }

    // Library synchronisation with paired devices: none until nearby sharing runs and the sync profiles
    // are read. The sync screens start a sync through `handshake()->syncNow(peer)`.
    std::shared_ptr<Sync::SyncHandshake> syncHandshake() const { return handshake_; }
    std::shared_ptr<Sync::SyncProfileStorage> syncProfiles() const { return profiles_; }
    std::shared_ptr<Sync::LibrarySynchronizer> synchronizer() const { return synchronizer_; }
    // Restore and subscribe requests to devices.
    std::shared_ptr<Sync::PeerRestoreLink> restoreLink() const { return restore_; }
    // Where questions about devices are shown; they close when their device goes.
    std::shared_ptr<MessageBoxPrompts> prompts() const { return prompts_; }
    // Subscriptions to devices: the request and the runs, started and stopped with the rest of sync.
    std::shared_ptr<Sync::SubscribeSessions> subscribeSessions() const { return subscribe_; }
    std::shared_ptr<Sync::Subscriptions> subscriptions() const { return subscriptions_; }

    // "Nearby Port": where sessions are taken; 0 or none, the default.
    static quint16 port();
    // The file of this library's song at a URL a device named: only a file inside the library folder and
    // outside its staging folders. A subscription names a song by its place there, "/Tolva/Documents/"
    // and the song's identifier. Any thread.
    static std::optional<QString> songFile(const QUrl& url);

private:
    explicit NearbyServices(Parts parts);
    void begin(std::unique_ptr<Nearby::SecretStore> store);
    void loadIdentity();
    void identityLoaded(const Nearby::DeviceIdentity& identity);
    // Reads the sync profiles off the main thread, then answers the sync handshake.
    void startSync();

    enum class Identity { notAsked, asking, loaded, refused };
    Identity identity_ = Identity::notAsked;
    QObject sharingSwitch_; // the context of the sharing switch's following

    Parts parts_;
    std::shared_ptr<Multipeer::NearbyEvents> events_;
    std::shared_ptr<Sync::SyncProfileEvents> profileEvents_;
    std::unique_ptr<Nearby::SecretStore> store_;
    std::shared_ptr<MessageBoxPrompts> prompts_;
    std::shared_ptr<Nearby::SleepInhibitor> awake_;
    std::shared_ptr<Multipeer::MultipeerManager> manager_;
    std::shared_ptr<Sync::SyncProfileStorage> profiles_;
    std::shared_ptr<Sync::LibrarySynchronizer> synchronizer_;
    std::shared_ptr<Sync::SyncHandshake> handshake_;
    std::shared_ptr<Sync::PeerRestoreLink> restore_;
    std::shared_ptr<Sync::Subscriptions> subscriptions_;
    std::shared_ptr<Sync::SubscribeSessions> subscribe_;
};

} // namespace Tolva
