#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace Tolva {

// Where the signed update feed lives and the Ed25519 key that signs it. Both come from the build; without
// them there is no updater. The feed is read only over https (plain http only on this machine's loopback).
struct UpdateFeedConfig {
    QUrl address;
    QByteArray publicKey; // the 32 raw bytes of the key
    QString currentVersion;

    bool isUsable() const;
    static UpdateFeedConfig fromBuild();
};

// The update check the user asks for: fetches the feed (at most 1 MiB, no redirect off https), uses it only
// when its signature verifies against the configured key, and answers the newest version of the channel
// with its notes. Nothing is downloaded beyond the feed and nothing is run. Main thread; the fetch never
// blocks it.
class UpdateFeed : public QObject {
    Q_OBJECT

public:
    enum class Error { notSecure, redirectedOffHttps, tooLarge, httpStatus, network, badSignature, malformed };
    struct Outcome {
        enum class Kind { found, none, failed };
        Kind kind = Kind::failed;
        QString version;
        QString notes;
        std::optional<Error> error;
    };
    using Completion = std::function<void(const Outcome&)>;

    static constexpr qint64 largestFeed = 1024 * 1024;

    explicit UpdateFeed(UpdateFeedConfig config, QObject* parent = nullptr);
    ~UpdateFeed() override;

    void check(const QString& channel, Completion done);

    // The feed document: {"payload": base64 of the signed JSON, "signature": base64 of its Ed25519
    // signature}; the payload: {"channels": {"stable": {"version", "notes"}, "beta": {...}}}.
    static Outcome read(const QByteArray& document, const QByteArray& publicKey, const QString& channel, const QString& currentVersion);
    static bool verify(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey);
    // Negative, zero or positive as a is older than, the same as or newer than b ("7.10" is newer than "7.9").
    static int compareVersions(const QString& a, const QString& b);
    static QVariantMap toMap(const Outcome& outcome);

private:
    UpdateFeedConfig config_;
    QNetworkAccessManager* network_;
};

} // namespace Tolva
