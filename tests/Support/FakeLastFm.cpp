// A stand-in for the Last.fm service on loopback HTTPS, checking each call's signature as the service does.
#include "FakeLastFm.h"

#include "ChildProcess.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QThread>

#include <optional>

namespace TestSupport {

// Held by both FakeLastFm, on the test's thread, and Server, on its own; once the service runs,
// the fields below the mutex are read and written under it.
struct FakeLastFm::State {
    mutable std::mutex mutex;
    QString apiKey;
    QString secret;
    QString sessionKey;
    QString userName;
    std::function<Answer(int)> answers;
    std::vector<Play> accepted;
    std::vector<Play> nowPlaying;
    int scrobbleRequests = 0;
    // Counts wrong API keys, signatures and session keys, but not unapproved tokens or unknown
    // methods.
    int rejected = 0;
    int nextToken = 1;
    int sessionsGiven = 0;
    // Filled by auth.gettoken. The approval page adds a token to approvedTokens only when it is
    // found here.
    std::set<QString> issuedTokens;
    std::set<QString> approvedTokens;
    QByteArray received;
};

namespace FakeLastFmParts {

using Parameters = QMap<QString, QString>;

struct Response {
    int status = 200;
    QByteArray contentType = "text/xml; charset=utf-8";
    QByteArray body;
};

Response failure(int code, const char* message, int status = 403)
{
    return {status, "text/xml; charset=utf-8",
            QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"failed\"><error code=\"%1\">%2</error></lfm>")
                .arg(code)
                .arg(QString::fromLatin1(message))
                .toUtf8()};
}

// "application/x-www-form-urlencoded" as a web server reads it: "+" is a space, then percent escapes.
Parameters formFields(const QByteArray& text)
{
    // QMap keeps its keys in order, which expectedSignature relies on; a name given twice keeps
    // its last value.
    Parameters fields;
    for (const QByteArray& pair : text.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        // Plus signs are replaced before the escapes are decoded, so that an escaped plus
        // survives: "a%2Bb+c" becomes "a+b c".
        const auto decode = [](QByteArray part) { return QString::fromUtf8(QByteArray::fromPercentEncoding(part.replace('+', ' '))); };
        fields.insert(decode(pair.left(equals)), equals < 0 ? QString() : decode(pair.mid(equals + 1)));
    }
    return fields;
}

// The service's rule, computed here on its own: every parameter but the signature, "format" and
// "callback", in name order, name then value, then the shared secret; MD5 in lower-case hex.
QString expectedSignature(const Parameters& fields, const QString& secret)
{
    QByteArray text;
    // The order is that of the names as text, so "track[10]" comes before "track[2]".
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (it.key() == QLatin1String("api_sig") || it.key() == QLatin1String("format") || it.key() == QLatin1String("callback"))
            continue;
        text += it.key().toUtf8() + it.value().toUtf8();
    }
    // With api_key=K, format=json, method=M and the secret S, the hashed text is
    // "api_keyKmethodMS".
    text += secret.toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex());
}

std::vector<FakeLastFm::Play> playsIn(const Parameters& fields)
{
    std::vector<FakeLastFm::Play> plays;
    // A plain "track" means a single play; otherwise the names carry an index. A missing timestamp
    // reads as 0.
    if (fields.contains(QStringLiteral("track"))) {
        plays.push_back({fields.value(QStringLiteral("track")), fields.value(QStringLiteral("artist")), fields.value(QStringLiteral("album")),
                         fields.value(QStringLiteral("timestamp")).toLongLong()});
        return plays;
    }
    // Reads track[0], track[1] and so on, at most 50, and stops at the first index without a
    // track: with 0, 1 and 3 present, two plays come back.
    for (int index = 0; index < 50; ++index) {
        const auto field = [&](const char* name) { return fields.value(QStringLiteral("%1[%2]").arg(QLatin1String(name)).arg(index)); };
        if (field("track").isEmpty())
            break;
        plays.push_back({field("track"), field("artist"), field("album"), field("timestamp").toLongLong()});
    }
    return plays;
}

// The service on its thread: one HTTP/1.1 exchange per connection.
class Server final : public QObject {
public:
    explicit Server(std::shared_ptr<FakeLastFm::State> state) : state_(std::move(state)) {}

    // Has to run on the service's thread, so that the listening socket and those it accepts work
    // there. Returns the port the system chose, or 0 when the key file cannot be opened or
    // listening fails.
    quint16 listen(const QString& certificate, const QString& key)
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificateChain(QSslCertificate::fromPath(certificate));
        QFile keyFile(key);
        if (!keyFile.open(QIODevice::ReadOnly))
            return 0;
        configuration.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa));
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server_.setSslConfiguration(configuration);
        // A connection joins the pending queue of a QSslServer after its TLS handshake, so the
        // sockets taken here are already encrypted.
        connect(&server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QIODevice::readyRead, this, [this, socket] { read(socket); });
                // The buffer is keyed by the socket's address, so it has to go with the socket, or
                // a later one at that address would inherit its bytes. deleteLater, because the
                // socket is still emitting this signal.
                connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
                    buffers_.remove(socket);
                    socket->deleteLater();
                });
            }
        });
        return server_.listen(QHostAddress::LocalHost, 0) ? server_.serverPort() : 0;
    }

private:
    void read(QTcpSocket* socket)
    {
        // A request may arrive in several pieces; they gather here until takeHttpRequest finds it
        // whole. The reference must not be used after the remove below.
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        const std::optional<HttpRequest> request = takeHttpRequest(buffer);
        if (!request)
            return;
        buffers_.remove(socket);
        const QList<QByteArray> requestLine = request->head.left(request->head.indexOf('\r')).split(' ');
        const std::optional<Response> response = answer(requestLine.value(0), requestLine.value(1), request->body, request->head);
        if (!response)
            return; // held: the connection stays open, unanswered
        socket->write("HTTP/1.1 " + QByteArray::number(response->status) + " X\r\nContent-Type: " + response->contentType
                      + "\r\nContent-Length: " + QByteArray::number(response->body.size()) + "\r\nConnection: close\r\n\r\n"
                      + response->body);
        // Closes only after the answer is written out; the disconnected handler then frees the
        // socket.
        socket->disconnectFromHost();
    }

    // The checks go in a fixed order: path, API key, token request, signature, session request,
    // session key, method. A request gets the error of the first one it fails. An empty result
    // means that it is held.
    std::optional<Response> answer(const QByteArray& verb, const QByteArray& target, const QByteArray& body, const QByteArray& head)
    {
        std::unique_lock lock(state_->mutex);
        state_->received += head + "\n" + body + "\n";
        const qsizetype question = target.indexOf('?');
        const QByteArray path = question < 0 ? target : target.left(question);
        const QByteArray query = question < 0 ? QByteArray() : target.mid(question + 1);
        if (path == "/api/auth/") {
            const QString token = formFields(query).value(QStringLiteral("token"));
            if (!state_->issuedTokens.count(token))
                return Response{404, "text/html", "<html><body>Unknown token</body></html>"};
            state_->approvedTokens.insert(token);
            return Response{200, "text/html", "<html><body>Access granted</body></html>"};
        }
        if (path != "/2.0/")
            return Response{404, "text/html", "<html><body>Not found</body></html>"};
        const Parameters fields = formFields(verb == "POST" ? body : query);
        const QString method = fields.value(QStringLiteral("method"));
        if (fields.value(QStringLiteral("api_key")) != state_->apiKey) {
            ++state_->rejected;
            return failure(10, "Invalid API key");
        }
        // Handled before the signature check, so a token is given without a signature and whatever
        // the verb.
        if (method == QLatin1String("auth.gettoken")) {
            const QString token = QStringLiteral("token-%1").arg(state_->nextToken++);
            state_->issuedTokens.insert(token);
            return Response{200, "application/json", QJsonDocument(QJsonObject{{QStringLiteral("token"), token}}).toJson()};
        }
        // Every other method is signed and, being a write or a session, POSTed.
        if (verb != "POST" || fields.value(QStringLiteral("api_sig")) != expectedSignature(fields, state_->secret)) {
            ++state_->rejected;
            return failure(13, "Invalid method signature supplied");
        }
        if (method == QLatin1String("auth.getsession")) {
            // The approval is not used up, so the same token can get a session again.
            if (!state_->approvedTokens.count(fields.value(QStringLiteral("token"))))
                return failure(14, "This token has not been authorized");
            ++state_->sessionsGiven;
            return Response{200, "text/xml; charset=utf-8",
                            QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"ok\"><session><name>%1</name>"
                                           "<key>%2</key><subscriber>0</subscriber></session></lfm>")
                                .arg(state_->userName.toHtmlEscaped(), state_->sessionKey)
                                .toUtf8()};
        }
        if (fields.value(QStringLiteral("sk")) != state_->sessionKey) {
            ++state_->rejected;
            return failure(9, "Invalid session key - Please re-authenticate");
        }
        if (method == QLatin1String("track.updateNowPlaying")) {
            const std::vector<FakeLastFm::Play> plays = playsIn(fields);
            state_->nowPlaying.insert(state_->nowPlaying.end(), plays.begin(), plays.end());
            return Response{200, "text/xml; charset=utf-8", "<lfm status=\"ok\"><nowplaying/></lfm>"};
        }
        if (method != QLatin1String("track.scrobble"))
            return failure(3, "Invalid method");
        // Counted under the lock, so each request gets its own number, starting at 1. Requests
        // refused above do not count.
        const int number = ++state_->scrobbleRequests;
        // A copy, because setScrobbleAnswers may replace the function while it runs unlocked
        // below.
        const auto answers = state_->answers;
        lock.unlock(); // the script is the test's code
        // A script that asks acceptedPlays or another accessor would otherwise lock a mutex its
        // own thread already holds. Without a script the scrobble is accepted.
        const FakeLastFm::Answer kind = answers ? answers(number) : FakeLastFm::Answer::accept;
        lock.lock();
        const std::vector<FakeLastFm::Play> plays = playsIn(fields);
        const auto count = QByteArray::number(static_cast<qsizetype>(plays.size()));
        switch (kind) {
        case FakeLastFm::Answer::accept:
            // Only this answer stores the plays, so acceptedPlays never includes those of an
            // ignored, held or failed request.
            state_->accepted.insert(state_->accepted.end(), plays.begin(), plays.end());
            return Response{200, "text/xml; charset=utf-8", "<lfm status=\"ok\"><scrobbles accepted=\"" + count + "\" ignored=\"0\"/></lfm>"};
        case FakeLastFm::Answer::ignore:
            return Response{200, "text/xml; charset=utf-8", "<lfm status=\"ok\"><scrobbles accepted=\"0\" ignored=\"" + count + "\"/></lfm>"};
        case FakeLastFm::Answer::hold:
            return std::nullopt;
        case FakeLastFm::Answer::temporaryError:
            return failure(16, "There was a temporary error processing your request", 200);
        case FakeLastFm::Answer::invalidSession:
            return failure(9, "Invalid session key - Please re-authenticate");
        case FakeLastFm::Answer::serverError:
            return Response{503, "text/html", "<html><body>Service Unavailable</body></html>"};
        }
        return std::nullopt;
    }

    std::shared_ptr<FakeLastFm::State> state_;
    // A child of this object, so moveToThread takes it along to the service's thread.
    QSslServer server_{this};
    QHash<QTcpSocket*, QByteArray> buffers_;
};

} // namespace FakeLastFmParts

// Leaves the buffer as it was until a whole request is there, so the caller can append more and
// ask again.
std::optional<HttpRequest> takeHttpRequest(QByteArray& buffer)
{
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    HttpRequest request{buffer.left(headEnd), {}};
    // Stays 0 without a Content-Length header, so such a request ends at its blank line. The
    // header's name with its colon is 15 characters, hence mid(15).
    qsizetype length = 0;
    for (const QByteArray& line : request.head.split('\n'))
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    // The 4 is the length of the "\r\n\r\n" after the head. With a head of 80 bytes and a body of
    // 20, the buffer needs 104 bytes.
    if (buffer.size() < headEnd + 4 + length)
        return std::nullopt;
    request.body = buffer.mid(headEnd + 4, length);
    buffer.remove(0, headEnd + 4 + length);
    return request;
}

bool makeLoopbackCertificate(const QString& certificateFile, const QString& keyFile)
{
    // Self-signed, for one day, with the key left unencrypted so that Server::listen can load it
    // without a passphrase. The address is in subjectAltName because TLS clients look there for
    // the host they connected to.
    return runProgram(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                       QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                       QStringLiteral("-keyout"), keyFile, QStringLiteral("-out"), certificateFile});
}

FakeLastFm::FakeLastFm(QString apiKey, QString secret) : state_(std::make_shared<State>()), thread_(std::make_unique<QThread>())
{
    state_->apiKey = std::move(apiKey);
    state_->secret = std::move(secret);
    state_->sessionKey = sessionKey();
    state_->userName = userName();
#if defined(__SANITIZE_THREAD__)
    // TLS served on another thread is opaque to the thread sanitizer: no service, and its tests skip.
    return;
#endif
    const QString key = folder_.filePath(QStringLiteral("service.key"));
    if (!makeLoopbackCertificate(certificateFile(), key) || !QSslSocket::supportsSsl())
        return;
    auto* server = new FakeLastFmParts::Server(state_);
    server->moveToThread(thread_.get());
    thread_->start();
    // Blocks until listen has returned, so port_ is set before the constructor ends. The thread
    // must already be running, or this would wait for ever.
    QMetaObject::invokeMethod(server, [this, server, key] { port_ = server->listen(certificateFile(), key); }, Qt::BlockingQueuedConnection);
    // Goes on its own thread when the service goes.
    QObject::connect(thread_.get(), &QThread::finished, server, &QObject::deleteLater);
}

FakeLastFm::~FakeLastFm()
{
    thread_->quit();
    // A QThread must not be destroyed while its thread still runs. For a thread that was never
    // started this returns at once.
    thread_->wait();
}

QString FakeLastFm::certificateFile() const
{
    return folder_.filePath(QStringLiteral("service.pem"));
}

QUrl FakeLastFm::apiAddress() const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1/2.0/").arg(port_));
}

QUrl FakeLastFm::approvalPage() const
{
    // Server::answer compares the path with its last slash, and expects the token as a query
    // parameter after it.
    return QUrl(QStringLiteral("https://127.0.0.1:%1/api/auth/").arg(port_));
}

// The function runs on the service's thread. Its argument goes on counting from the service's
// start, whatever was set before; an empty function brings back accepting.
void FakeLastFm::setScrobbleAnswers(std::function<Answer(int)> answers)
{
    std::lock_guard lock(state_->mutex);
    state_->answers = std::move(answers);
}

std::vector<FakeLastFm::Play> FakeLastFm::acceptedPlays() const
{
    // Returns a copy made under the lock, since the service's thread may add plays at any moment.
    // The accessors below do the same.
    std::lock_guard lock(state_->mutex);
    return state_->accepted;
}

std::vector<FakeLastFm::Play> FakeLastFm::nowPlaying() const
{
    std::lock_guard lock(state_->mutex);
    return state_->nowPlaying;
}

int FakeLastFm::scrobbleRequests() const
{
    std::lock_guard lock(state_->mutex);
    return state_->scrobbleRequests;
}

int FakeLastFm::rejectedRequests() const
{
    std::lock_guard lock(state_->mutex);
    return state_->rejected;
}

std::set<QString> FakeLastFm::approvedTokens() const
{
    std::lock_guard lock(state_->mutex);
    return state_->approvedTokens;
}

int FakeLastFm::sessionsGiven() const
{
    std::lock_guard lock(state_->mutex);
    return state_->sessionsGiven;
}

// The requests as they were before TLS encryption, refused ones included. Form values are still
// percent-escaped, so a search has to use the escaped form.
QByteArray FakeLastFm::everythingReceived() const
{
    std::lock_guard lock(state_->mutex);
    return state_->received;
}

} // namespace TestSupport
