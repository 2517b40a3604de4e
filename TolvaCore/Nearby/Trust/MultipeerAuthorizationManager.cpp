/*
 * Answers whether a nearby device may browse, download or sync, and writes each of those answers
 * to the audit log through decide. Browse and download ask byStatus first, which refuses a
 * mismatched identifier and settles devices with a status, so a browsing session counts only for a
 * device with none. Sync looks at the pairing alone. Lists and sessions are looked up by
 * fingerprint; the uuid is looked up just to check or make a binding. Granting trust and pairing
 * both pass admit before they change a list.
 */
#include "TolvaCore/Nearby/Trust/MultipeerAuthorizationManager.h"

#include "TolvaCore/Nearby/Trust/IdentifierList.h"
#include "TolvaCore/Nearby/Trust/MultipeerAuditLogger.h"
#include "TolvaCore/Nearby/Trust/SessionManager.h"

#include "VeskKitCore/Logging/LogCategories.h"

namespace Tolva::Multipeer {
namespace {

using Kind = AuthorizationDecision::Kind;
using EventType = MultipeerAuditLogger::EventType;

AuthorizationDecision granted(const QString& reason) { return {Kind::granted, reason}; }
AuthorizationDecision denied(const QString& reason) { return {Kind::denied, reason}; }
AuthorizationDecision promptRequired() { return {Kind::promptRequired, {}}; }

} // namespace

MultipeerAuthorizationManager::MultipeerAuthorizationManager(std::shared_ptr<SessionManager> sessionManager,
                                                             std::shared_ptr<IdentifierList> idList,
                                                             std::shared_ptr<MultipeerAuditLogger> auditLogger)
    : sessionManager_(std::move(sessionManager)), idList_(std::move(idList)), auditLogger_(std::move(auditLogger))
{
}

bool MultipeerAuthorizationManager::admit(const Peer& peer)
{
    const QString bound = idList_->boundFingerprint(peer.uuid);
    // An identifier with no binding passes, so a first contact can be heard. With U bound to AA, a
    // peer showing U and AA passes, while U with BB is refused.
    if (bound.isEmpty() || bound == peer.fingerprint)
        return true;
    qCWarning(Log::sync).noquote() << "Refused a device announcing an identifier bound to another certificate";
    // This entry is separate from the decision's own: a browse request refused here leaves
    // identityRefused first and then authorizationDenied.
    auditLogger_->log(EventType::identityRefused, peer,
                      QStringLiteral("Identifier bound to another certificate: %1").arg(bound));
    return false;
}

AuthorizationDecision MultipeerAuthorizationManager::decide(const Peer& peer, const QString& label,
                                                            AuthorizationDecision decision)
{
    const EventType type = decision.kind == Kind::granted  ? EventType::authorizationGranted
                           : decision.kind == Kind::denied ? EventType::authorizationDenied
                                                           : EventType::authorizationPromptRequired;
    // A prompt carries no reason, so a fixed text stands in. The log then reads, for example,
    // "browse_library: Peer is paired" or "browse_library: User prompt required".
    const QString text = decision.kind == Kind::promptRequired ? QStringLiteral("User prompt required") : decision.reason;
    auditLogger_->log(type, peer, label + QStringLiteral(": ") + text);
    return decision;
}

// An empty result means the lists settle nothing and the caller must look at the session.
std::optional<AuthorizationDecision> MultipeerAuthorizationManager::byStatus(const Peer& peer)
{
    // Must come before the status lookup, which sees the fingerprint alone: a paired certificate
    // announcing another device's identifier would otherwise be granted.
    if (!admit(peer))
        return denied(QStringLiteral("Identifier bound to another certificate"));
    switch (idList_->status(peer.fingerprint)) {
    case Status::blocked:
        return denied(QStringLiteral("Peer is blocked"));
    case Status::paired:
        return granted(QStringLiteral("Peer is paired"));
    case Status::trusted:
        return granted(QStringLiteral("Peer is trusted"));
    case Status::none:
        break;
    }
    return std::nullopt;
}

AuthorizationDecision MultipeerAuthorizationManager::authorizeBrowse(const Peer& peer)
{
    const QString label = QStringLiteral("browse_library");
    if (std::optional<AuthorizationDecision> decision = byStatus(peer))
        return decide(peer, label, *decision);
    // Reached only with no status, so blocking a device overrules a session that is still running.
    const auto session = sessionManager_->session(peer.fingerprint);
    if (session && session->allows(BrowsingSession::Operation::browse))
        return decide(peer, label, granted(QStringLiteral("Active session with browse permission")));
    return decide(peer, label, promptRequired());
}

AuthorizationDecision MultipeerAuthorizationManager::authorizeDownload(const Peer& peer)
{
    const QString label = QStringLiteral("download_files");
    if (std::optional<AuthorizationDecision> decision = byStatus(peer))
        return decide(peer, label, *decision);
    const auto session = sessionManager_->session(peer.fingerprint);
    if (session && session->allows(BrowsingSession::Operation::downloadFiles))
        return decide(peer, label, granted(QStringLiteral("Session has download permission")));
    // A temporary session without the download right leads to a question. Once
    // grantDownloadPermission has added the right, the check above answers and the user is not
    // asked again during that session.
    if (session && session->level() == BrowsingSession::SessionTrustLevel::temporary)
        return decide(peer, label, promptRequired());
    return decide(peer, label, denied(QStringLiteral("No active session or trust relationship")));
}

AuthorizationDecision MultipeerAuthorizationManager::authorizeSync(const Peer& peer)
{
    const QString label = QStringLiteral("sync_library");
    // Trust and sessions do not count here: a trusted device that may browse and download is still
    // denied sync.
    if (admit(peer) && idList_->status(peer.fingerprint) == Status::paired)
        return decide(peer, label, granted(QStringLiteral("Peer is paired")));
    return decide(peer, label, denied(QStringLiteral("Sync requires pairing")));
}

void MultipeerAuthorizationManager::grantDownloadPermission(BrowsingSession& session)
{
    // Nothing is logged when the session reports no grant, so a permissionGranted entry stands for
    // a grant that took effect.
    if (!session.grant(BrowsingSession::Operation::downloadFiles))
        return;
    auditLogger_->log(EventType::permissionGranted, session.peer(),
                      QStringLiteral("Session %1: downloadFiles").arg(session.sessionText()));
}

void MultipeerAuthorizationManager::bindIdentifier(const Peer& peer)
{
    // Without this test, devices that announce no identifier would all compete for one binding
    // under the empty key.
    if (!peer.uuid.isEmpty())
        idList_->bind(peer.uuid, peer.fingerprint);
}

void MultipeerAuthorizationManager::grantTrust(const Peer& peer)
{
    if (!admit(peer))
        return;
    // Assigning trusted to a paired device would put its sync right at risk, since authorizeSync
    // accepts paired alone.
    if (idList_->status(peer.fingerprint) != Status::paired)
        idList_->assign(Status::trusted, peer.fingerprint);
    // From here on admit refuses this identifier when it comes with another certificate.
    bindIdentifier(peer);
    auditLogger_->log(EventType::trustGranted, peer, QStringLiteral("Peer trusted"));
    // The session is no longer needed: byStatus now answers before a session is looked up.
    sessionManager_->end(peer.fingerprint);
}

// Returns nothing when admit refuses, so a caller that must know has to read the status
// afterwards. The present status is not tested, a block included; callers that must keep a block
// check for it first.
void MultipeerAuthorizationManager::markPaired(const Peer& peer)
{
    if (!admit(peer))
        return;
    idList_->assign(Status::paired, peer.fingerprint);
    bindIdentifier(peer);
    auditLogger_->log(EventType::pairingEstablished, peer, QStringLiteral("Paired"));
}

// The answer comes from this device's list alone; nothing is asked of the peer.
bool MultipeerAuthorizationManager::verifyBidirectionalPairing(const Peer& peer)
{
    if (idList_->status(peer.fingerprint) == Status::paired) {
        qCDebug(Log::sync).noquote() << "Bidirectional pairing verified for" << peer.displayName;
        return true;
    }
    qCDebug(Log::sync) << "Bidirectional pairing check failed: Local device doesn't have peer as paired";
    return false;
}

void MultipeerAuthorizationManager::unpair(const Peer& peer)
{
    // A device that was not paired keeps its session and leaves no entry, so a repeated call does
    // nothing.
    if (!idList_->remove(Status::paired, peer.fingerprint))
        return;
    sessionManager_->end(peer.fingerprint);
    auditLogger_->log(EventType::pairingEnded, peer, QStringLiteral("Unpaired"));
}

} // namespace Tolva::Multipeer
