#pragma once

#include "TolvaCore/Scrobbling/LastFmProtocol.h"

#include <QObject>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Tolva::Nearby {
class SecretStore;
}

namespace Tolva::Scrobbling {

class LastFmTransport;

// Where the service lives and how this program is known to it; settings, read afresh for each request.
struct Credentials {
    QString apiKey;
    QString apiSecret;
    QUrl apiAddress;  // ".../2.0/"
    QUrl authAddress; // the web page where the user approves this program
};

enum class SignInError {
    noToken,         // the service gave no request token
    timedOut,        // the user did not approve within the time allowed
    alreadyRunning,  // a sign-in is under way
};

// The one client of the Last.fm web service: signs requests, keeps the user's session key (in memory and
// in the Secret Service, never in settings or a log) and runs the sign-in through the service's web page.
// Main thread: every call, the session and the sign-in; replies reach it there.
class LastFmClient final : public QObject {
    Q_OBJECT
public:
    static const QString& sessionKeyName(); // "last.fm-sessionKey", the Secret Service entry

    struct Parts {
        std::shared_ptr<LastFmTransport> transport;
        std::shared_ptr<Nearby::SecretStore> secrets;
        std::function<Credentials()> credentials;
        std::function<void(const QUrl&)> openPage; // the user's browser
    };
    explicit LastFmClient(Parts parts, QObject* parent = nullptr);
    ~LastFmClient() override;

    // Reads the stored session key; `done` runs once it is known.
    void loadSession(std::function<void()> done = {});
    bool isAuthenticated() const;
    // Signed in, but the Secret Service could not keep the key: it lasts until the program ends.
    bool isSessionKeptInMemoryOnly() const;
    std::optional<QString> userName() const;

    // Asks for a token, opens the approval page and asks for a session every 5 s and whenever the program
    // becomes active again, for at most 180 s. `done` runs once, with no error when signed in.
    void authenticate(std::function<void(std::optional<SignInError>)> done);
    void signOut();
    // The program became active: a sign-in under way asks at once.
    void applicationActivated();

    // Signs and POSTs a write method's parameters; without a session nothing is sent and the answer is
    // `failed`. An answer that the session is no longer valid signs out (the queue is the caller's).
    void send(Parameters parameters, std::function<void(ReplyReading)> done);

    static constexpr std::chrono::seconds pollInterval{5};
    static constexpr std::chrono::seconds signInTimeout{180};

signals:
    void sessionChanged();
    // The service refused the session key: the user has been signed out and should sign in again.
    void sessionRejected();

private:
    struct SignIn;
    void requestSession();
    void schedulePoll();
    void finishSignIn(std::optional<SignInError> error);
    void storeSession(const Session& session);
    void forgetSession();

    Parts parts_;
    std::optional<QString> sessionKey_;
    bool keptInMemoryOnly_ = false;
    std::unique_ptr<SignIn> signIn_;
    std::uint64_t signInGeneration_ = 0; // tells a reply of an earlier sign-in from the current one's
};

} // namespace Tolva::Scrobbling
