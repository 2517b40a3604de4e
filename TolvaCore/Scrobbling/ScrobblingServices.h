#pragma once

#include "TolvaCore/Scrobbling/LastFmClient.h"

#include "TolvaModel/Entities/EntityPointers.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

namespace Tolva {
struct AlertDescription;
}
namespace Tolva::Nearby {
class SecretStore;
}

namespace Tolva::Scrobbling {

class LastFmClient;
class LastFmTransport;
class ScrobbleQueue;
class Scrobbler;

// Scrobbling as the program runs it: the client, the kept queue and the scrobbler, made at launch right
// after the play queue. The Secret Service is read at launch only when someone signed in before, so a
// user who never signs in is never asked for the keyring. Main thread.
// How the program reaches the service and keeps the session; an empty part is the program's own (curl
// with the system's certificates, the desktop's Secret Service). A host that runs the program against a
// stand-in service gives its own.
struct ScrobblingConnection {
    std::shared_ptr<LastFmTransport> transport;
    std::shared_ptr<Nearby::SecretStore> secrets;
};

class ScrobblingServices final : public QObject {
    Q_OBJECT
public:
    struct Parts {
        std::shared_ptr<LastFmTransport> transport;
        std::shared_ptr<Nearby::SecretStore> secrets;
        QString queueFile;
        std::function<SongPtr()> currentSong;
        std::function<void(const QUrl&)> openPage;
        std::function<void(const AlertDescription&)> presentAlert;
    };
    explicit ScrobblingServices(Parts parts, QObject* parent = nullptr);
    ~ScrobblingServices() override;

    // The program's parts: the connection's, and the data folder's queue file.
    static std::unique_ptr<ScrobblingServices> start(ScrobblingConnection connection, std::function<SongPtr()> currentSong,
                                                     std::function<void(const QUrl&)> openPage,
                                                     std::function<void(const AlertDescription&)> presentAlert);

    LastFmClient& client() { return *client_; }
    Scrobbler& scrobbler() { return *scrobbler_; }
    ScrobbleQueue& queue() { return *queue_; }

    // Starts the sign-in; once signed in the scrobbler observes playback.
    void signIn(std::function<void(bool signedIn)> done = {});
    void applicationActivated();

private:
    void presentDisconnected();
    void presentSignInFailure(SignInError error);

    std::function<void(const AlertDescription&)> presentAlert_;
    std::unique_ptr<ScrobbleQueue> queue_;
    std::unique_ptr<LastFmClient> client_;
    std::unique_ptr<Scrobbler> scrobbler_;
};

} // namespace Tolva::Scrobbling
