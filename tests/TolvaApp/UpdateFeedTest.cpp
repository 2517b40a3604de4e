// The update check against a loopback server: only a feed signed with the configured key is used.
#include "Tolva/Plugin/UpdateFeed.h"

#include "Support/EventLoop.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <openssl/evp.h>

#include <memory>

#include <gtest/gtest.h>

namespace UpdateFeedTesting {
namespace {

using Tolva::UpdateFeed;
using Tolva::UpdateFeedConfig;
using namespace std::chrono_literals;

// An Ed25519 key made for the test.
class SigningKey {
public:
    SigningKey()
    {
        // The smart pointer frees the context on every way out. OpenSSL wants the context
        // initialised for key generation before it makes a key.
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
        EVP_PKEY_keygen_init(context.get());
        // Must start as null, which tells OpenSSL to allocate the key itself; key_ then owns it.
        EVP_PKEY* made = nullptr;
        EVP_PKEY_keygen(context.get(), &made);
        key_.reset(made);
    }

    // Gives the bare 32 bytes of an Ed25519 public key, the form in which the configuration takes
    // it. The length goes in as the size of the buffer and comes back as the bytes written.
    QByteArray publicKey() const
    {
        QByteArray bytes(32, '\0');
        std::size_t length = 32;
        EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(bytes.data()), &length);
        return bytes;
    }

    QByteArray sign(const QByteArray& message) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        // The digest argument stays null because Ed25519 does its own hashing. For the same reason
        // the message is signed in a single call and not fed in pieces; the signature is 64 bytes
        // long.
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get());
        QByteArray signature(64, '\0');
        std::size_t length = 64;
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.constData()), std::size_t(message.size()));
        return signature;
    }

private:
    // The deleter is a plain function pointer, so it has to be given here even while there is no
    // key.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_{nullptr, &EVP_PKEY_free};
};

// Builds the signed envelope: the payload is compact JSON, and the signature covers exactly those
// bytes. The payload travels as Base64 text so that the receiver checks the same bytes that were
// signed; writing the JSON out anew could change them.
QByteArray feed(const SigningKey& key, const QString& stable, const QString& beta = {}, bool breakSignature = false)
{
    QJsonObject channels{{"stable", QJsonObject{{"version", stable}, {"notes", "Stable notes"}}}};
    // Without a beta version the feed has no beta channel at all, rather than an empty one.
    if (!beta.isEmpty())
        channels.insert("beta", QJsonObject{{"version", beta}, {"notes", "Beta notes"}});
    const QByteArray payload = QJsonDocument(QJsonObject{{"channels", channels}}).toJson(QJsonDocument::Compact);
    QByteArray signature = key.sign(payload);
    // Flipping one bit keeps the length and the encoding right, so only the check of the signature
    // itself can fail.
    if (breakSignature)
        signature[0] = char(signature[0] ^ 1);
    return QJsonDocument(QJsonObject{{"payload", QString::fromLatin1(payload.toBase64())},
                                     {"signature", QString::fromLatin1(signature.toBase64())}})
        .toJson(QJsonDocument::Compact);
}

// Answers every request with one canned reply.
class LoopbackServer {
public:
    explicit LoopbackServer(QByteArray reply) : reply_(std::move(reply))
    {
        // No port is named, so the system picks a free one, and address() has to ask for it
        // afterwards.
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            // One signal can stand for several waiting connections, so the loop takes them until
            // none is left.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write(reply_);
                    // Qt closes the socket only after the reply has been written out, so a long
                    // body is not cut short.
                    socket->disconnectFromHost();
                });
            }
        });
    }

    QUrl address() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(server_.serverPort())); }

    static QByteArray answer(int status, const QByteArray& body, const QByteArray& extra = {})
    {
        // Each header in extra must end with its own line break, since the next header follows it
        // directly.
        return "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: application/json\r\nContent-Length: "
               + QByteArray::number(body.size()) + "\r\n" + extra + "Connection: close\r\n\r\n" + body;
    }

private:
    QTcpServer server_;
    QByteArray reply_;
};

TEST(UpdateFeedTest, OnlyASignedFeedNamesANewerVersion)
{
    // The client is given only the public half of key. A feed signed by stranger is sound in
    // itself and must still be refused.
    const SigningKey key;
    const SigningKey stranger;
    struct Case {
        const char* what;
        QByteArray reply;
        QString channel;
        UpdateFeed::Outcome::Kind kind;
        QString version;
        std::optional<UpdateFeed::Error> error;
    };
    using Kind = UpdateFeed::Outcome::Kind;
    // The client runs 7.1 in every case. Version parts are compared as numbers, so 7.10 beats 7.1
    // because 10 is more than 1; read as a decimal, the two would be equal. The oversized body is
    // only spaces, neither signed nor JSON, yet the answer must be tooLarge: the size counts
    // before the content is looked at.
    const Case cases[] = {
        {"valid", LoopbackServer::answer(200, feed(key, "7.2")), "stable", Kind::found, "7.2", std::nullopt},
        {"a tenth minor version is newer", LoopbackServer::answer(200, feed(key, "7.10")), "stable", Kind::found, "7.10", std::nullopt},
        {"older", LoopbackServer::answer(200, feed(key, "7.0")), "stable", Kind::none, {}, std::nullopt},
        {"beta ignored on stable", LoopbackServer::answer(200, feed(key, "7.0", "7.3")), "stable", Kind::none, {}, std::nullopt},
        {"beta channel", LoopbackServer::answer(200, feed(key, "7.0", "7.3")), "beta", Kind::found, "7.3", std::nullopt},
        {"bad signature", LoopbackServer::answer(200, feed(key, "7.2", {}, true)), "stable", Kind::failed, {}, UpdateFeed::Error::badSignature},
        {"another key", LoopbackServer::answer(200, feed(stranger, "7.2")), "stable", Kind::failed, {}, UpdateFeed::Error::badSignature},
        {"oversized", LoopbackServer::answer(200, QByteArray(UpdateFeed::largestFeed + 10, ' ')), "stable", Kind::failed, {},
         UpdateFeed::Error::tooLarge},
        {"HTTP error", LoopbackServer::answer(500, feed(key, "7.2")), "stable", Kind::failed, {}, UpdateFeed::Error::httpStatus},
        {"not a feed", LoopbackServer::answer(200, "<html></html>"), "stable", Kind::failed, {}, UpdateFeed::Error::malformed},
        {"redirect off https", LoopbackServer::answer(302, {}, "Location: http://example.invalid/feed.json\r\n"), "stable", Kind::failed, {},
         UpdateFeed::Error::redirectedOffHttps},
    };
    for (const Case& test : cases) {
        // Every case gets its own server and client, so nothing carries over. The server is
        // declared first and so outlives the client that talks to it.
        LoopbackServer server(test.reply);
        UpdateFeed updates(UpdateFeedConfig{server.address(), key.publicKey(), QStringLiteral("7.1")});
        std::optional<UpdateFeed::Outcome> outcome;
        updates.check(test.channel, [&](const UpdateFeed::Outcome& answer) { outcome = answer; });
        // The answer comes through the event loop, so the test keeps it running for up to ten
        // seconds. This has to be an assertion that ends the test, because the lines below read
        // the outcome and it would be empty.
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return outcome.has_value(); }, 10s)) << test.what;
        EXPECT_EQ(outcome->kind, test.kind) << test.what;
        EXPECT_EQ(outcome->version, test.version) << test.what;
        EXPECT_EQ(outcome->error, test.error) << test.what;
        if (outcome->kind == Kind::found) {
            EXPECT_FALSE(outcome->notes.isEmpty()) << test.what;
        }
    }
}

TEST(UpdateFeedTest, WithoutAKeyOrASecureAddressThereIsNoUpdater)
{
    const SigningKey key;
    // The extra parentheses keep the commas inside the braces from being taken as separate macro
    // arguments.
    EXPECT_TRUE((UpdateFeedConfig{QUrl("https://updates.example/feed.json"), key.publicKey(), "7.1"}.isUsable()));
    EXPECT_FALSE((UpdateFeedConfig{QUrl("https://updates.example/feed.json"), {}, "7.1"}.isUsable()));
    EXPECT_FALSE((UpdateFeedConfig{QUrl(), key.publicKey(), "7.1"}.isUsable()));
    EXPECT_FALSE((UpdateFeedConfig{QUrl("http://updates.example/feed.json"), key.publicKey(), "7.1"}.isUsable()));
    // Plain HTTP is accepted for the loopback address, the form LoopbackServer hands out, but not
    // for the named host above. Nothing is contacted here; only the configuration is judged.
    EXPECT_TRUE((UpdateFeedConfig{QUrl("http://127.0.0.1:8/feed.json"), key.publicKey(), "7.1"}.isUsable()));
}

} // namespace
} // namespace UpdateFeedTesting
