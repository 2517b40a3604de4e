/*
 * Fetches a small signed document over the network and decides whether it offers a newer version
 * than the running one. A check starts the request, and watchers on the reply abort it on a bad
 * redirect or too much data, noting the reason in a shared value that the finishing handler reads
 * first. A complete body then goes through decoding, signature check and version comparison in
 * that order, so nothing in the payload is interpreted before its signature has matched. Each
 * result is an outcome of found, none or failed, which can be turned into a map of strings.
 */
#include "Tolva/Plugin/UpdateFeed.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <openssl/evp.h>

#include <memory>

namespace Tolva {

namespace {

bool isSecure(const QUrl& url)
{
    if (url.scheme() == QLatin1String("https"))
        return true;
    // Plain http is accepted only from this machine, where no one sits between; the signature is checked
    // all the same.
    return url.scheme() == QLatin1String("http") && (url.host() == QLatin1String("localhost") || QHostAddress(url.host()).isLoopback());
}

QString errorText(UpdateFeed::Error error)
{
    // Without a default branch, a compiler that warns about switches can point out an Error added
    // without a text.
    switch (error) {
    case UpdateFeed::Error::notSecure: return QStringLiteral("The update feed is not at a secure address.");
    case UpdateFeed::Error::redirectedOffHttps: return QStringLiteral("The update feed redirected to an address that is not secure.");
    case UpdateFeed::Error::tooLarge: return QStringLiteral("The update feed is larger than allowed.");
    case UpdateFeed::Error::httpStatus: return QStringLiteral("The update server answered with an error.");
    case UpdateFeed::Error::network: return QStringLiteral("The update server could not be reached.");
    case UpdateFeed::Error::badSignature: return QStringLiteral("The update feed's signature does not match.");
    case UpdateFeed::Error::malformed: return QStringLiteral("The update feed could not be read.");
    }
    return {};
}

UpdateFeed::Outcome failure(UpdateFeed::Error error)
{
    // A new Outcome already has the kind failed, so setting the error is enough.
    UpdateFeed::Outcome outcome;
    outcome.error = error;
    return outcome;
}

} // namespace

bool UpdateFeedConfig::isUsable() const
{
    // Tested before a request is made. A build without feed settings leaves the address empty and
    // therefore invalid, and a key that decodes to another length is refused as well.
    return address.isValid() && isSecure(address) && publicKey.size() == 32;
}

UpdateFeedConfig UpdateFeedConfig::fromBuild()
{
    UpdateFeedConfig config;
#if defined(TOLVA_UPDATE_FEED_URL) && defined(TOLVA_UPDATE_FEED_KEY)
    config.address = QUrl(QStringLiteral(TOLVA_UPDATE_FEED_URL));
    config.publicKey = QByteArray::fromBase64(QByteArrayLiteral(TOLVA_UPDATE_FEED_KEY));
#endif
    // Set even when the build names no feed.
    config.currentVersion = QStringLiteral(TOLVA_VERSION);
    return config;
}

UpdateFeed::UpdateFeed(UpdateFeedConfig config, QObject* parent)
    : QObject(parent), config_(std::move(config)), network_(new QNetworkAccessManager(this))
{
}

UpdateFeed::~UpdateFeed() = default;

bool UpdateFeed::verify(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey)
{
    // The lengths are those of raw Ed25519 keys and signatures; OpenSSL is told to read 32 bytes
    // of the key, so a shorter array must not get past this line.
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()), 32),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // No digest is named because Ed25519 does its own hashing; OpenSSL expects null here and the
    // message in one piece.
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Compared with 1 because a mismatch gives 0 and other errors may give a negative number,
    // which would count as true if used directly.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()), std::size_t(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()), std::size_t(message.size()))
           == 1;
}

int UpdateFeed::compareVersions(const QString& a, const QString& b)
{
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    // Parts are compared as numbers from the left, and a missing part counts as 0: "7.1" equals
    // "7.1.0" and is older than "7.1.1". A part that is not a number also counts as 0.
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qint64 x = i < left.size() ? left[i].toLongLong() : 0;
        const qint64 y = i < right.size() ? right[i].toLongLong() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

UpdateFeed::Outcome UpdateFeed::read(const QByteArray& document, const QByteArray& publicKey, const QString& channel,
                                     const QString& currentVersion)
{
    // Input that is not JSON gives an empty object, so both fields come out empty and the check
    // below catches it as malformed.
    const QJsonObject envelope = QJsonDocument::fromJson(document).object();
    const QByteArray payload = QByteArray::fromBase64(envelope.value(QStringLiteral("payload")).toString().toLatin1());
    const QByteArray signature = QByteArray::fromBase64(envelope.value(QStringLiteral("signature")).toString().toLatin1());
    if (payload.isEmpty() || signature.isEmpty())
        return failure(Error::malformed);
    // The signature covers the decoded payload bytes, not their base64 text.
    if (!verify(payload, signature, publicKey))
        return failure(Error::badSignature);
    const QJsonObject channels = QJsonDocument::fromJson(payload).object().value(QStringLiteral("channels")).toObject();
    // Stable is considered on every channel, and any name other than "beta" gets stable alone.
    QStringList names{QStringLiteral("stable")};
    if (channel == QLatin1String("beta"))
        names << QStringLiteral("beta");
    Outcome outcome;
    outcome.kind = Outcome::Kind::none;
    QString newest = currentVersion;
    for (const QString& name : names) {
        const QJsonObject entry = channels.value(name).toObject();
        const QString version = entry.value(QStringLiteral("version")).toString();
        // The bar starts at the running version and rises with each hit. Running 7.9 with stable
        // 7.10 and beta 7.11, a beta user is offered 7.11; if beta is also 7.10 the tie is passed
        // over and stable's notes stay. A missing channel has an empty version and is skipped.
        if (version.isEmpty() || compareVersions(version, newest) <= 0)
            continue;
        newest = version;
        outcome = {Outcome::Kind::found, version, entry.value(QStringLiteral("notes")).toString(), std::nullopt};
    }
    return outcome;
}

QVariantMap UpdateFeed::toMap(const Outcome& outcome)
{
    switch (outcome.kind) {
    case Outcome::Kind::found:
        return {{QStringLiteral("outcome"), QStringLiteral("found")}, {QStringLiteral("version"), outcome.version},
                {QStringLiteral("notes"), outcome.notes}};
    case Outcome::Kind::none:
        return {{QStringLiteral("outcome"), QStringLiteral("none")}};
    case Outcome::Kind::failed:
        break;
    }
    // A failure without an error still has the "error" key, with an empty text.
    return {{QStringLiteral("outcome"), QStringLiteral("failed")},
            {QStringLiteral("error"), outcome.error ? errorText(*outcome.error) : QString()}};
}

void UpdateFeed::check(const QString& channel, Completion done)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Here the completion runs before check returns; for a request that is sent, it runs later
    // from the event loop.
    if (!config_.isUsable())
        return done(failure(Error::notSecure));
    QNetworkRequest request(config_.address);
    // Under this policy Qt follows a redirect only after redirectAllowed is emitted, which gives
    // the handler below its say on every hop.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(30'000);
    QNetworkReply* reply = network_->get(request);
    // Shared, because the handlers outlive this call. Aborting also finishes the reply with an
    // error of its own, and this value keeps the real reason.
    auto error = std::make_shared<std::optional<Error>>();
    connect(reply, &QNetworkReply::redirected, reply, [reply, error](const QUrl& target) {
        // Stricter than the rule for the first address: a redirect to plain http is refused even
        // on loopback.
        if (target.scheme() == QLatin1String("https")) {
            emit reply->redirectAllowed();
        } else {
            *error = Error::redirectedOffHttps;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, error](qint64 received, qint64 total) {
        // The total is -1 while the server has not told the size, so the bytes received are
        // checked too.
        if (received > largestFeed || total > largestFeed) {
            *error = Error::tooLarge;
            reply->abort();
        }
    });
    // Bound to this object, so a feed destroyed during the fetch does not call the completion.
    connect(reply, &QNetworkReply::finished, this, [this, reply, error, channel, done = std::move(done)] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        Outcome outcome;
        // The order decides which reason is reported. Our own abort comes first; then the status,
        // since a 404 sets the reply's error as well and would otherwise read as a network
        // failure. A status of 0 means that no HTTP answer came. Reading one byte beyond the limit
        // tells a body of exactly 1,048,576 bytes, which passes, from a longer one.
        if (*error)
            outcome = failure(**error);
        else if (status != 0 && status != 200)
            outcome = failure(Error::httpStatus);
        else if (reply->error() != QNetworkReply::NoError)
            outcome = failure(Error::network);
        else if (const QByteArray body = reply->read(largestFeed + 1); body.size() > largestFeed)
            outcome = failure(Error::tooLarge);
        else
            outcome = read(body, config_.publicKey, channel, config_.currentVersion);
        if (outcome.error)
            qCWarning(Log::app).noquote() << QStringLiteral("UpdateFeed: ") + errorText(*outcome.error);
        done(outcome);
    });
}

} // namespace Tolva
