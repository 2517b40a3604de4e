// Device trust: decisions by status and session, pairing codes alike on both sides, unpairing ends the session.
#include "TrustFixture.h"

#include "TolvaCore/Nearby/Trust/PairingCode.h"

using namespace Tolva::Multipeer;
using namespace NearbyTest;
using Kind = AuthorizationDecision::Kind;
using Event = MultipeerAuditLogger::EventType;
using Operation = BrowsingSession::Operation;

namespace {

class AuthorizationTest : public TrustFixture {
protected:
    const Peer device = peer(QStringLiteral("device"));

    // Registers a session holding exactly the given operations and returns the same object, so a
    // test can change or invalidate it while the registry still has it.
    std::shared_ptr<BrowsingSession> openSession(const std::vector<Operation>& operations)
    {
        auto session = std::make_shared<BrowsingSession>(device, BrowsingSession::SessionTrustLevel::temporary);
        for (const Operation op : operations)
            session->grant(op);
        sessions->registerSession(session);
        return session;
    }
};

TEST_F(AuthorizationTest, DecisionsByStatusAndSession)
{
    // An empty status or session means that none is set up for the case. Decisions are compared
    // whole, reason text included, not just by kind.
    struct Case {
        const char* name;
        std::optional<Status> status;
        std::optional<std::vector<Operation>> session;
        AuthorizationDecision browse;
        AuthorizationDecision download;
        AuthorizationDecision sync;
    };
    const AuthorizationDecision prompt{Kind::promptRequired, {}};
    const AuthorizationDecision blocked{Kind::denied, QStringLiteral("Peer is blocked")};
    const AuthorizationDecision noSync{Kind::denied, QStringLiteral("Sync requires pairing")};
    // A block outweighs a session that holds both permissions. Sync looks at pairing alone, so a
    // trusted device and a blocked one get the same "Sync requires pairing" answer. A session with
    // browse but no download permission turns the stranger's refusal to download into a prompt.
    const Case cases[] = {
        {"stranger", {}, {}, prompt, {Kind::denied, QStringLiteral("No active session or trust relationship")}, noSync},
        {"blocked", Status::blocked, std::vector{Operation::browse, Operation::downloadFiles}, blocked, blocked, noSync},
        {"paired", Status::paired, {}, {Kind::granted, QStringLiteral("Peer is paired")},
         {Kind::granted, QStringLiteral("Peer is paired")}, {Kind::granted, QStringLiteral("Peer is paired")}},
        {"trusted", Status::trusted, {}, {Kind::granted, QStringLiteral("Peer is trusted")},
         {Kind::granted, QStringLiteral("Peer is trusted")}, noSync},
        {"browsing", {}, std::vector{Operation::browse, Operation::viewArtwork},
         {Kind::granted, QStringLiteral("Active session with browse permission")}, prompt, noSync},
        {"allowed to download", {}, std::vector{Operation::browse, Operation::downloadFiles},
         {Kind::granted, QStringLiteral("Active session with browse permission")},
         {Kind::granted, QStringLiteral("Session has download permission")}, noSync},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one device, so the status and session left by the previous case are
        // cleared before the next is set up.
        list->clearStatuses(device.fingerprint);
        sessions->end(device.fingerprint);
        if (c.status)
            list->assign(*c.status, device.fingerprint);
        if (c.session)
            openSession(*c.session);
        EXPECT_EQ(auth->authorizeBrowse(device), c.browse);
        EXPECT_EQ(auth->authorizeDownload(device), c.download);
        EXPECT_EQ(auth->authorizeSync(device), c.sync);
    }
    // Audit entries read as the operation, a colon and the reason. A prompt is logged as "User
    // prompt required" although the decision itself carries an empty reason.
    EXPECT_TRUE(audited(Event::authorizationPromptRequired, QStringLiteral("browse_library: User prompt required")));
    EXPECT_TRUE(audited(Event::authorizationDenied, QStringLiteral("download_files: Peer is blocked")));
    EXPECT_TRUE(audited(Event::authorizationGranted, QStringLiteral("sync_library: Peer is paired")));
}

TEST_F(AuthorizationTest, AnInvalidatedSessionGrantsNothing)
{
    const auto session = openSession({Operation::browse, Operation::downloadFiles});
    // The session stays registered but no longer counts, so the answers are those a stranger gets:
    // a prompt to browse, a refusal to download.
    session->invalidate();
    EXPECT_EQ(auth->authorizeBrowse(device).kind, Kind::promptRequired);
    EXPECT_EQ(auth->authorizeDownload(device).kind, Kind::denied);
}

TEST_F(AuthorizationTest, TrustReplacesTheSessionAndKeepsAPairing)
{
    openSession({Operation::browse});
    auth->grantTrust(device);
    // With the session gone, the browse permission below has to come from the trusted status,
    // which its reason text confirms.
    EXPECT_EQ(sessions->session(device.fingerprint), nullptr);
    EXPECT_EQ(auth->authorizeBrowse(device), (AuthorizationDecision{Kind::granted, QStringLiteral("Peer is trusted")}));
    EXPECT_TRUE(audited(Event::trustGranted, QStringLiteral("Peer trusted")));

    const Peer paired = peer(QStringLiteral("paired"));
    auth->markPaired(paired);
    // Trusting a paired device must not lower it to trusted, since it would then lose sync, which
    // trust alone does not give.
    auth->grantTrust(paired);
    EXPECT_EQ(list->status(paired.fingerprint), Status::paired);
    EXPECT_EQ(auth->authorizeSync(paired).kind, Kind::granted);
}

TEST_F(AuthorizationTest, DownloadPermissionIsGrantedToTheSessionAndAudited)
{
    const auto session = openSession({Operation::browse});
    // The browse session alone would give a prompt for downloads; the permission is added to that
    // same registered session, and the audit names it by its session text.
    auth->grantDownloadPermission(*session);
    EXPECT_EQ(auth->authorizeDownload(device).kind, Kind::granted);
    EXPECT_TRUE(audited(Event::permissionGranted, QStringLiteral("Session %1: downloadFiles").arg(session->sessionText())));
}

TEST_F(AuthorizationTest, UnpairDropsOnlyThePairingAndEndsTheSession)
{
    auth->markPaired(device);
    // Gives unpair both a pairing and an open session to take away.
    openSession({Operation::browse});
    auth->unpair(device);
    EXPECT_EQ(list->status(device.fingerprint), Status::none);
    EXPECT_EQ(sessions->session(device.fingerprint), nullptr);
    EXPECT_TRUE(audited(Event::pairingEnded, QStringLiteral("Unpaired")));

    // Unpairing a blocked device must leave the block in place; clearing every status here would
    // let it back in.
    list->assign(Status::blocked, device.fingerprint);
    auth->unpair(device);
    EXPECT_EQ(list->status(device.fingerprint), Status::blocked);
}

TEST_F(AuthorizationTest, AnIdentifierAnnouncedWithAnotherCertificateIsRefusedAndAudited)
{
    // Pairing binds the device's uuid to its fingerprint, which is what the second certificate is
    // then measured against.
    auth->markPaired(device);
    const Peer thief = impostor(device, QStringLiteral("thief"));
    EXPECT_FALSE(auth->admit(thief));
    EXPECT_EQ(auth->authorizeBrowse(thief).kind, Kind::denied);
    EXPECT_EQ(auth->authorizeDownload(thief).kind, Kind::denied);
    EXPECT_EQ(auth->authorizeSync(thief).kind, Kind::denied);
    // Neither call may take effect for the refused certificate: it gets no status, and the uuid
    // stays bound to the first device.
    auth->markPaired(thief);
    auth->grantTrust(thief);
    EXPECT_EQ(list->status(thief.fingerprint), Status::none);
    EXPECT_EQ(list->boundFingerprint(device.uuid), device.fingerprint);
    bool refused = false;
    for (const auto& entry : audit())
        refused |= entry.eventType == Event::identityRefused && entry.peerFingerprint == thief.fingerprint;
    EXPECT_TRUE(refused);
    // Refusing the second certificate does not shut out the device that the uuid is bound to.
    EXPECT_TRUE(auth->admit(device));
}

TEST(PairingCodeTest, SixDigitsAlikeOnBothSidesAndDifferentForAnotherCertificate)
{
    const QString a = peer(QStringLiteral("a")).fingerprint;
    const QString b = peer(QStringLiteral("b")).fingerprint;
    const QString c = peer(QStringLiteral("c")).fingerprint;
    const QString code = pairingCode(a, b);
    ASSERT_EQ(code.size(), 6);
    for (const QChar ch : code)
        EXPECT_TRUE(ch.isDigit());
    // Each device puts its own fingerprint first, so the code must not depend on the order, or the
    // two screens would show different digits.
    EXPECT_EQ(pairingCode(b, a), code);
    // Six digits allow at most 1,000,000 codes, so two certificates can share one; the check
    // speaks for these three test peers, not for every pair.
    EXPECT_NE(pairingCode(a, c), code);
    // A text that is no fingerprint gives an empty code instead of six digits that would look
    // valid.
    EXPECT_TRUE(pairingCode(a, QStringLiteral("nil")).isEmpty());
}

} // namespace
