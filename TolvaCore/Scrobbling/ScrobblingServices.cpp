/*
 * Builds the scrobbling objects in the order they depend on each other, wires their signals and
 * takes them down again. The stored queue and the saved session load independently, and whichever
 * is ready last sets off the first submission. Each sign-in reaches the scrobbler through
 * sessionChanged, while a rejected session or a failed sign-in becomes an alert. Callbacks that
 * may outlive this object hold it through a QPointer.
 */
#include "TolvaCore/Scrobbling/ScrobblingServices.h"

#include "TolvaCore/Foundation/AlertPresenting.h"
#include "TolvaCore/Nearby/Identity/KeychainSecretStore.h"
#include "TolvaCore/Scrobbling/LastFmClient.h"
#include "TolvaCore/Scrobbling/LastFmTransport.h"
#include "TolvaCore/Scrobbling/ScrobbleQueue.h"
#include "TolvaCore/Scrobbling/Scrobbler.h"
#include "TolvaCore/Scrobbling/ScrobblingSettings.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QPointer>
#include <QStandardPaths>

namespace Tolva::Scrobbling {

// The scrobbler keeps references to the client and the queue, so both must exist before it is
// made.
ScrobblingServices::ScrobblingServices(Parts parts, QObject* parent)
    : QObject(parent), presentAlert_(std::move(parts.presentAlert)), queue_(std::make_unique<ScrobbleQueue>(parts.queueFile))
{
    TOLVA_ASSERT_MAIN_THREAD();
    client_ = std::make_unique<LastFmClient>(LastFmClient::Parts{std::move(parts.transport), std::move(parts.secrets),
                                                                 &Settings::credentials, std::move(parts.openPage)});
    scrobbler_ = std::make_unique<Scrobbler>(*client_, *queue_, std::move(parts.currentSong));
    // The scrobbler connected to this signal in its own constructor, so it submits waiting plays
    // first and starts observing second. Observing is not switched off at sign-out; scrobble() and
    // updateNowPlaying() check the session themselves.
    connect(client_.get(), &LastFmClient::sessionChanged, this, [this] {
        if (client_->isAuthenticated())
            scrobbler_->startObserving();
    });
    connect(client_.get(), &LastFmClient::sessionRejected, this, &ScrobblingServices::presentDisconnected);
    // submit() does nothing until the queue is loaded, so a session restored earlier needs this
    // second push.
    queue_->load([self = QPointer<ScrobblingServices>(this)] {
        if (self)
            self->scrobbler_->submit();
    });
    // Comes after the connections, so that the sessionChanged of a restored session is not missed.
    if (client_->userName())
        client_->loadSession();
}

ScrobblingServices::~ScrobblingServices()
{
    // The plays written last reach the disk before the program ends.
    scrobbler_.reset();
    // The scrobbler went first because it refers to the client and the queue. The queue has to
    // outlive both here so that it can still be flushed.
    client_.reset();
    queue_->flush();
}

std::unique_ptr<ScrobblingServices> ScrobblingServices::start(ScrobblingConnection connection, std::function<SongPtr()> currentSong,
                                                              std::function<void(const QUrl&)> openPage,
                                                              std::function<void(const AlertDescription&)> presentAlert)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Only empty parts are filled in, each on its own: a host may give its own transport and still
    // use the default secret store.
    if (!connection.transport)
        connection.transport = std::make_shared<CurlLastFmTransport>();
    if (!connection.secrets)
        connection.secrets = std::make_shared<Nearby::KeychainSecretStore>();
    return std::make_unique<ScrobblingServices>(Parts{std::move(connection.transport), std::move(connection.secrets),
                                                      folder + QStringLiteral("/scrobbles.json"), std::move(currentSong),
                                                      std::move(openPage),
                                                      std::move(presentAlert)});
}

void ScrobblingServices::signIn(std::function<void(bool)> done)
{
    // An attempt already running raises no alert, yet this caller's done still gets false, because
    // any error counts as not signed in.
    client_->authenticate([self = QPointer<ScrobblingServices>(this), done = std::move(done)](std::optional<SignInError> error) {
        // A sign-in the user started and that failed is told; one already under way just goes on.
        if (self && error && *error != SignInError::alreadyRunning)
            self->presentSignInFailure(*error);
        // Called even when this object is gone, with false, so a caller waiting for the answer is
        // not left hanging.
        if (done)
            done(self && !error && self->client_->isAuthenticated());
    });
}

void ScrobblingServices::presentSignInFailure(SignInError error)
{
    if (!presentAlert_)
        return;
    const auto text = [](const char* key, const char* table) {
        return VeskKitCore::localizedString(QString::fromLatin1(key), QString::fromLatin1(table));
    };
    // Only a timeout has a text of its own; any other error that gets here is shown as no answer.
    presentAlert_({text("Connection.LastFM.SignInFailed.Title", "Settings"),
                   text(error == SignInError::timedOut ? "Connection.LastFM.SignInFailed.TimedOut" : "Connection.LastFM.SignInFailed.NoAnswer",
                        "Settings"),
                   {{text("OK", "Localizable"), AlertDescription::Button::Style::cancel, {}}}});
}

void ScrobblingServices::applicationActivated()
{
    scrobbler_->applicationActivated();
}

void ScrobblingServices::presentDisconnected()
{
    if (!presentAlert_)
        return;
    const auto text = [](const char* key, const char* table) {
        return VeskKitCore::localizedString(QString::fromLatin1(key), QString::fromLatin1(table));
    };
    AlertDescription alert{text("Connection.LastFM.Disconnected.Title", "Settings"),
                           text("Connection.LastFM.Disconnected.Message", "Settings"),
                           {{text("Reconnect", "Localizable"), AlertDescription::Button::Style::standard,
                             [self = QPointer<ScrobblingServices>(this)] {
                                 // The alert may still be open after this object is gone; the
                                 // button then does nothing.
                                 if (self)
                                     self->signIn();
                             }},
                            {text("Cancel", "Localizable"), AlertDescription::Button::Style::cancel, {}}}};
    presentAlert_(alert);
}

} // namespace Tolva::Scrobbling
