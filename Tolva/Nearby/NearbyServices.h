#pragma once

#include "VeskKitCore/Notifications/NotificationCenter.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace Tolva {

class Library;
class LocalFileImporter;
class MessageBoxPrompts;

namespace FileServer {
class FileServerSwitch;
}
namespace Multipeer {
class MultipeerManager;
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
    };

    // The identity is kept in the desktop's Secret Service, or in the store given.
    static std::shared_ptr<NearbyServices> start(Parts parts);
    static std::shared_ptr<NearbyServices> start(Parts parts, std::unique_ptr<Nearby::SecretStore> store);
    ~NearbyServices();

    // None until the identity is read, and for good when nearby sharing is off.
    std::shared_ptr<Multipeer::MultipeerManager> manager() const { return manager_; }

    // "Nearby Port": where sessions are taken; 0 or none, the default.
    static quint16 port();

private:
    explicit NearbyServices(Parts parts);
    void begin(std::unique_ptr<Nearby::SecretStore> store);
    void loadIdentity();
    void identityLoaded(const Nearby::DeviceIdentity& identity);

    enum class Identity { notAsked, asking, loaded, refused };
    Identity identity_ = Identity::notAsked;
    VeskKitCore::NotificationObservation sharingSwitch_;

    Parts parts_;
    std::unique_ptr<Nearby::SecretStore> store_;
    std::shared_ptr<MessageBoxPrompts> prompts_;
    std::shared_ptr<Nearby::SleepInhibitor> awake_;
    std::shared_ptr<Multipeer::MultipeerManager> manager_;
};

} // namespace Tolva
