/*
 * Keeps the Last.fm session and sends signed calls with it. Signing in fetches a token, opens the
 * approval page, then asks for a session at intervals until the service grants one or the deadline
 * passes; the key goes to the secret store before the caller is told. The state belongs to the
 * main thread. Callbacks hold the client weakly, and those of the token, the polls and the session
 * request also compare the attempt's number, so that a late answer can't touch a newer sign-in.
 */
#include "TolvaCore/Scrobbling/LastFmClient.h"

#include "TolvaCore/Nearby/Identity/SecretStore.h"
#include "TolvaCore/Scrobbling/LastFmTransport.h"
#include "TolvaCore/Scrobbling/ScrobblingSettings.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/MainScheduler.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QPointer>
#include <QUrlQuery>

namespace Tolva::Scrobbling {

// One sign-in attempt; signIn_ is set exactly while one runs. The token stays empty until the
// service has answered the first request, and the deadline means nothing before then. asking is
// true while a session request is on its way.
struct LastFmClient::SignIn {
    QString token;
    std::chrono::steady_clock::time_point deadline;
    std::function<void(std::optional<SignInError>)> done;
    std::uint64_t generation = 0;
    bool asking = false;
};

const QString& LastFmClient::sessionKeyName()
{
    static const QString name = QStringLiteral("last.fm-sessionKey");
    return name;
}

LastFmClient::LastFmClient(Parts parts, QObject* parent) : QObject(parent), parts_(std::move(parts)) {}

LastFmClient::~LastFmClient() = default;

void LastFmClient::loadSession(std::function<void()> done)
{
    TOLVA_ASSERT_MAIN_THREAD();
    parts_.secrets->read(sessionKeyName(), [self = QPointer<LastFmClient>(this), done = std::move(done)](Nearby::SecretRead read) {
        if (!self)
            return;
        // A key gained by a sign-in while the store was being read wins over the stored one. An
        // empty secret counts as none.
        if (read.secret && !read.secret->isEmpty() && !self->sessionKey_) {
            self->sessionKey_ = QString::fromUtf8(*read.secret);
            emit self->sessionChanged();
        }
        // Runs whether or not a key was found, so the caller can go on in both cases; it is
        // skipped only when the client is gone.
        if (done)
            done();
    });
}

bool LastFmClient::isAuthenticated() const
{
    TOLVA_ASSERT_MAIN_THREAD();
    return sessionKey_.has_value();
}

bool LastFmClient::isSessionKeptInMemoryOnly() const
{
    return sessionKey_ && keptInMemoryOnly_;
}

std::optional<QString> LastFmClient::userName() const
{
    return VeskKitCore::Defaults::stringFor(Settings::userName());
}

void LastFmClient::authenticate(std::function<void(std::optional<SignInError>)> done)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (signIn_) {
        // The second caller is answered at once, before this returns, and the running attempt goes
        // on undisturbed.
        done(SignInError::alreadyRunning);
        return;
    }
    signIn_ = std::make_unique<SignIn>();
    signIn_->done = std::move(done);
    // Every attempt gets a new number, which its callbacks capture and compare.
    signIn_->generation = ++signInGeneration_;
    const Credentials credentials = parts_.credentials();
    const Parameters parameters{{QStringLiteral("method"), QStringLiteral("auth.gettoken")},
                                {QStringLiteral("api_key"), credentials.apiKey},
                                {QStringLiteral("format"), QStringLiteral("json")}};
    qCDebug(Log::scrobbling) << "Sending token request";
    parts_.transport->send(withQuery(credentials.apiAddress, parameters), std::nullopt,
                           [self = QPointer<LastFmClient>(this), generation = signIn_->generation](const Reply& reply) {
                               if (!self || !self->signIn_ || self->signIn_->generation != generation)
                                   return;
                               const std::optional<QString> token = reply.httpStatus == 200 ? readToken(reply.body) : std::nullopt;
                               if (!token) {
                                   qCWarning(Log::scrobbling) << "No sign-in token:" << readReply(reply).message;
                                   return self->finishSignIn(SignInError::noToken);
                               }
                               self->signIn_->token = *token;
                               // The time allowed runs from the token's arrival, so a slow token
                               // request doesn't shorten it. It must be set before schedulePoll(),
                               // which reads it.
                               self->signIn_->deadline = VeskKitCore::Clock::current().monotonicNow() + signInTimeout;
                               const Credentials now = self->parts_.credentials();
                               QUrl page = now.authAddress;
                               QUrlQuery query;
                               // QUrlQuery expects values already encoded and would leave a plus
                               // sign as it is; encoding first turns "a+b" into "a%2Bb", so that
                               // it can't be read as a space.
                               query.addQueryItem(QStringLiteral("api_key"), QString::fromLatin1(QUrl::toPercentEncoding(now.apiKey)));
                               query.addQueryItem(QStringLiteral("token"), QString::fromLatin1(QUrl::toPercentEncoding(*token)));
                               page.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
                               qCDebug(Log::scrobbling) << "Opening the approval page";
                               if (self->parts_.openPage)
                                   self->parts_.openPage(page);
                               self->schedulePoll();
                           });
}

// Waits one poll interval, or only what is left until the deadline if that is shorter, so the
// time-out comes on time. With 1 second left and a longer interval it waits 1 second; a deadline
// already past gives 0 rather than a negative wait.
void LastFmClient::schedulePoll()
{
    if (!signIn_)
        return;
    const auto now = VeskKitCore::Clock::current().monotonicNow();
    const auto untilDeadline = std::chrono::duration_cast<std::chrono::nanoseconds>(signIn_->deadline - now);
    const auto wait = std::min<std::chrono::nanoseconds>(pollInterval, std::max(untilDeadline, std::chrono::nanoseconds(0)));
    VeskKitCore::MainScheduler::current().postAfter(wait, [self = QPointer<LastFmClient>(this), generation = signIn_->generation] {
        if (!self || !self->signIn_ || self->signIn_->generation != generation)
            return;
        // Checked before asking, so no request starts at or after the deadline. The answer to one
        // still on its way then finds no attempt and is dropped.
        if (VeskKitCore::Clock::current().monotonicNow() >= self->signIn_->deadline) {
            qCDebug(Log::scrobbling) << "Sign-in timed out before the user approved access";
            return self->finishSignIn(SignInError::timedOut);
        }
        self->requestSession();
        // The next poll is set without waiting for the answer; the chain ends when the attempt
        // does, at the check above or at the start of schedulePoll().
        self->schedulePoll();
    });
}

// Coming back to the application may mean that the user has just approved, so this asks at once
// instead of waiting for the next poll. Without a token there is nothing to ask about yet.
void LastFmClient::applicationActivated()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (signIn_ && !signIn_->token.isEmpty())
        requestSession();
}

void LastFmClient::requestSession()
{
    // A poll and an activation can fall together; the flag keeps it to one request at a time, and
    // the reply clears it whatever it says.
    if (!signIn_ || signIn_->asking)
        return;
    signIn_->asking = true;
    const Credentials credentials = parts_.credentials();
    // The token request carries no signature, whereas this one is signed with the API secret and
    // sent as a form body.
    const Parameters parameters = signedParameters({{QStringLiteral("method"), QStringLiteral("auth.getsession")},
                                                    {QStringLiteral("api_key"), credentials.apiKey},
                                                    {QStringLiteral("token"), signIn_->token}},
                                                   credentials.apiSecret);
    parts_.transport->send(credentials.apiAddress, formBody(parameters),
                           [self = QPointer<LastFmClient>(this), generation = signIn_->generation](const Reply& reply) {
                               if (!self || !self->signIn_ || self->signIn_->generation != generation)
                                   return;
                               self->signIn_->asking = false;
                               const std::optional<Session> session = reply.httpStatus == 200 ? readSession(reply.body) : std::nullopt;
                               if (!session)
                                   return; // not approved yet: the next poll asks again
                               qCDebug(Log::scrobbling) << "Session established";
                               self->storeSession(*session);
                           });
}

// The attempt is still open while the store writes, so done hears of success only once it is known
// whether the key was kept. A failed write still ends in a working session.
void LastFmClient::storeSession(const Session& session)
{
    parts_.secrets->write(sessionKeyName(), session.key.toUtf8(),
                          [self = QPointer<LastFmClient>(this), session](std::optional<Nearby::SecretStoreError> error) {
                              if (!self)
                                  return;
                              // Without a Secret Service the key lasts for this run only; never a clear-text copy.
                              self->keptInMemoryOnly_ = error.has_value();
                              if (error)
                                  qCWarning(Log::scrobbling) << "The Secret Service did not keep the Last.fm session; it lasts until quit";
                              self->sessionKey_ = session.key;
                              // The key and the name are set before the signal, so a receiver that
                              // reads them finds the new session. The caller of authenticate()
                              // hears last.
                              VeskKitCore::Defaults::setString(session.userName, Settings::userName());
                              emit self->sessionChanged();
                              self->finishSignIn(std::nullopt);
                          });
}

void LastFmClient::finishSignIn(std::optional<SignInError> error)
{
    if (!signIn_)
        return;
    // The attempt is moved out before the callback runs: signIn_ is then empty, so done may start
    // a new sign-in without getting alreadyRunning, and done itself stays alive until it returns.
    const std::unique_ptr<SignIn> finished = std::move(signIn_);
    if (finished->done)
        finished->done(error);
}

void LastFmClient::signOut()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The key leaves memory first, so send() refuses from this moment on, however long the store
    // takes to remove its copy.
    forgetSession();
    parts_.secrets->remove(sessionKeyName(), [](std::optional<Nearby::SecretStoreError> error) {
        if (error)
            qCWarning(Log::scrobbling) << "The Secret Service kept the Last.fm session after sign-out";
    });
}

void LastFmClient::forgetSession()
{
    // Noted before the reset, so that signing out twice gives one signal. The name is cleared in
    // either case.
    const bool wasSignedIn = sessionKey_.has_value();
    sessionKey_.reset();
    keptInMemoryOnly_ = false;
    VeskKitCore::Defaults::setString(std::nullopt, Settings::userName());
    if (wasSignedIn)
        emit sessionChanged();
}

void LastFmClient::send(Parameters parameters, std::function<void(ReplyReading)> done)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!sessionKey_) {
        // The caller gets its answer before send() returns, and nothing reaches the transport.
        done({ReplyClass::failed, 0, QStringLiteral("No session key"), 0});
        return;
    }
    const Credentials credentials = parts_.credentials();
    parameters[QStringLiteral("api_key")] = credentials.apiKey;
    // Both keys must be in place before signing, since the signature is made from the parameters
    // handed to it. They replace entries of the same name from the caller.
    parameters[QStringLiteral("sk")] = *sessionKey_;
    const QByteArray body = formBody(signedParameters(std::move(parameters), credentials.apiSecret));
    parts_.transport->send(credentials.apiAddress, body,
                           [self = QPointer<LastFmClient>(this), done = std::move(done), sent = *sessionKey_](const Reply& reply) {
                               const ReplyReading reading = readReply(reply);
                               // A key replaced meanwhile by a new sign-in is not the one refused.
                               if (self && reading.kind == ReplyClass::invalidSession && self->sessionKey_ == sent) {
                                   qCWarning(Log::scrobbling) << "The service refused the session key; signing out";
                                   self->signOut();
                                   emit self->sessionRejected();
                               }
                               // Reached even when the client is gone, unlike the sign-in
                               // callbacks. After a refusal the session has already been forgotten
                               // by the time done runs.
                               done(reading);
                           });
}

} // namespace Tolva::Scrobbling
