#pragma once

#include "TolvaCore/Nearby/Trust/Multipeer.h"

#include <QDateTime>
#include <QUuid>

#include <mutex>
#include <optional>
#include <set>

namespace Tolva::Multipeer {

// The short-lived right a device that is neither paired nor trusted gets when the user lets it browse
// once. Once invalidated it never grants anything again. Any thread: one lock guards the mutable parts.
class BrowsingSession {
public:
    enum class Operation { browse, viewArtwork, downloadFiles, sync };
    enum class SessionTrustLevel { temporary, trusted, paired };

    BrowsingSession(Peer peer, SessionTrustLevel level);

    const Peer& peer() const noexcept { return peer_; }
    SessionTrustLevel level() const noexcept { return level_; }
    const QDateTime& createdAt() const noexcept { return createdAt_; }
    const QUuid& sessionID() const noexcept { return sessionID_; }
    // The identifier as audit entries show it: upper-case, no braces.
    QString sessionText() const;

    std::set<Operation> allowedOperations() const;
    bool allows(Operation operation) const;
    bool isValid() const;

    // Adds the operation to a valid session; an invalid one stays empty.
    bool grant(Operation operation);
    void invalidate();

private:
    const Peer peer_;
    const SessionTrustLevel level_;
    const QDateTime createdAt_;
    const QUuid sessionID_;
    mutable std::mutex mutex_;
    std::set<Operation> allowed_;
    bool valid_ = true;
};

QString rawValue(BrowsingSession::Operation operation);
std::optional<BrowsingSession::Operation> operationFromRaw(const QString& raw);
QString caseName(BrowsingSession::SessionTrustLevel level);

} // namespace Tolva::Multipeer
