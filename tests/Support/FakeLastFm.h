#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

class QThread;

namespace TestSupport {

// One HTTP/1.1 request: its head (request line and headers) and its body.
struct HttpRequest {
    QByteArray head;
    QByteArray body;
};
// Takes the first complete request off the front of what a connection has sent, if one is there.
std::optional<HttpRequest> takeHttpRequest(QByteArray& buffer);

// Makes a self-signed certificate for 127.0.0.1 and its private key (PEM files) with openssl.
bool makeLoopbackCertificate(const QString& certificateFile, const QString& keyFile);

// A stand-in for the Last.fm web service on loopback HTTPS, under a certificate made for it (the client
// is told to trust that file). It checks each request as the service does (API key, its own computation
// of the signature, the session key) and answers scrobbles from a script. It runs on a thread of its own,
// so that a test may wait on a child program or a journey's driver while it answers; every reading below
// is safe from any thread.
class FakeLastFm {
public:
    struct Play {
        QString track;
        QString artist;
        QString album;
        qint64 timestamp = 0;
        bool operator==(const Play&) const = default;
    };

    // How a scrobble request is answered.
    enum class Answer {
        accept,          // <lfm status="ok">, every play accepted
        ignore,          // <lfm status="ok">, every play answered as ignored
        hold,            // no answer at all while the service lives
        temporaryError,  // error 16, "try again later"
        invalidSession,  // error 9
        serverError,     // HTTP 503 with an HTML page
    };

    FakeLastFm(QString apiKey, QString secret);
    ~FakeLastFm();
    FakeLastFm(const FakeLastFm&) = delete;
    FakeLastFm& operator=(const FakeLastFm&) = delete;

    // False when no certificate could be made or no port taken.
    bool isListening() const { return port_ != 0; }
    QString certificateFile() const;
    QUrl apiAddress() const;   // ".../2.0/"
    QUrl approvalPage() const; // ".../api/auth/": loading it with a token approves the token
    QString sessionKey() const { return QStringLiteral("fake-session-key"); }
    QString userName() const { return QStringLiteral("fake listener"); }

    // The answer to the scrobble request numbered from 1 in the order they came; runs on the service's
    // thread. Every request is accepted until one is set.
    void setScrobbleAnswers(std::function<Answer(int request)> answers);

    std::vector<Play> acceptedPlays() const;
    std::vector<Play> nowPlaying() const;
    int scrobbleRequests() const;
    int rejectedRequests() const; // a wrong key, signature or session
    std::set<QString> approvedTokens() const;
    int sessionsGiven() const;
    // The request lines and bodies as they came, to look for what must never travel in them.
    QByteArray everythingReceived() const;

    struct State;

private:
    QTemporaryDir folder_;
    std::shared_ptr<State> state_;
    std::unique_ptr<QThread> thread_;
    quint16 port_ = 0;
};

} // namespace TestSupport
