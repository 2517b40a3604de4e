#pragma once

#include <QString>

#include <optional>

namespace Tolva::Multipeer {

// One nearby device. It is known by `fingerprint`, the SHA-256 of the certificate it presented on the TLS
// session, which it cannot choose; `uuid` is the sharing identifier it announces, trusted only once bound
// to that fingerprint.
struct Peer {
    QString displayName;
    QString uuid;
    QString fingerprint;
    QString deviceType;
    bool canUseDownloader = false;
    bool supportsWireFormatV2 = false;
    bool supportsPush = false;
    bool supportsManifest = false;
    bool supportsSyncV2 = false;
};

enum class Status { paired, trusted, blocked, none };

enum class ShareType { browse, download, trust, pair, pairRequested };
QString rawValue(ShareType type);
std::optional<ShareType> shareTypeFromRaw(const QString& raw);

// cancelled: this device's user put away the question before the request went.
enum class PairRequestOutcome { accepted, declined, peerLost, cancelled };
QString rawValue(PairRequestOutcome outcome);
std::optional<PairRequestOutcome> pairRequestOutcomeFromRaw(const QString& raw);

// What a user-state restore carries; sent as a JSON object with exactly these two keys, both required.
struct RestoreUserStateCategories {
    bool favorites = false;
    bool playHistory = false;

    bool operator==(const RestoreUserStateCategories&) const = default;
    QString encoded() const;
    static std::optional<RestoreUserStateCategories> decode(const QString& text);
};

} // namespace Tolva::Multipeer
