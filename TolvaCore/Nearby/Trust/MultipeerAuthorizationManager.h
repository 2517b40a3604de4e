#pragma once

#include "TolvaCore/Nearby/Trust/BrowsingSession.h"
#include "TolvaCore/Nearby/Trust/Multipeer.h"

#include <memory>
#include <variant>

namespace Tolva::Multipeer {

class IdentifierList;
class MultipeerAuditLogger;
class SessionManager;

struct AuthorizationDecision {
    enum class Kind { granted, denied, promptRequired };
    Kind kind = Kind::denied;
    QString reason; // empty for promptRequired

    bool operator==(const AuthorizationDecision&) const = default;
};

// What a nearby device may do, from the trust lists and its browsing session; every answer is audited.
// Devices are judged by the fingerprint of the certificate they presented. Any thread: the lists, the
// registry and the log guard themselves.
class MultipeerAuthorizationManager {
public:
    MultipeerAuthorizationManager(std::shared_ptr<SessionManager> sessionManager, std::shared_ptr<IdentifierList> idList,
                                  std::shared_ptr<MultipeerAuditLogger> auditLogger);

    // Whether a device may be heard at all: a sharing identifier bound to another certificate is refused.
    bool admit(const Peer& peer);

    AuthorizationDecision authorizeBrowse(const Peer& peer);
    AuthorizationDecision authorizeDownload(const Peer& peer);
    AuthorizationDecision authorizeSync(const Peer& peer);

    void grantDownloadPermission(BrowsingSession& session);
    // Makes the device trusted; a paired device stays paired. Ends its browsing session.
    void grantTrust(const Peer& peer);
    void markPaired(const Peer& peer);
    bool verifyBidirectionalPairing(const Peer& peer);
    // Drops the pairing alone: a trusted or blocked device keeps its status.
    void unpair(const Peer& peer);

    SessionManager& sessionManager() { return *sessionManager_; }
    IdentifierList& idList() { return *idList_; }
    MultipeerAuditLogger& auditLogger() { return *auditLogger_; }

private:
    AuthorizationDecision decide(const Peer& peer, const QString& label, AuthorizationDecision decision);
    std::optional<AuthorizationDecision> byStatus(const Peer& peer);
    void bindIdentifier(const Peer& peer);

    std::shared_ptr<SessionManager> sessionManager_;
    std::shared_ptr<IdentifierList> idList_;
    std::shared_ptr<MultipeerAuditLogger> auditLogger_;
};

} // namespace Tolva::Multipeer
