// Pairing: both sides show the code and pair only after their users confirm; declining sends a refusal.
#include "TrustFixture.h"

#include "TolvaCore/Nearby/Trust/PairingCode.h"


using namespace Tolva::Multipeer;
using namespace NearbyTest;
using Event = MultipeerAuditLogger::EventType;

namespace {

// Drives one bouncer by hand through the recording doubles of TrustFixture. A test calls a bouncer
// method, runs the stored action of a recorded prompt in place of a user, then checks three
// places: the status in the list, the messages in `messenger->sent` and the outcomes collected in
// `resolved`. No test here runs an event loop, so each effect has to be complete when the call
// returns. Messages are only recorded, so a test that needs a reply makes the receiving call
// itself.
class MultipeerBouncerTest : public TrustFixture {
protected:
    MultipeerBouncerTest()
    {
        // `context` is the receiver, so the connection ends with it. It is declared last and
        // therefore destroyed first, before `resolved` and `device`, which the lambda uses.
        QObject::connect(&bouncer->events(), &NearbyEvents::pairRequestResolved, &context,
                         [this](const QString& fingerprint, PairRequestOutcome outcome) {
                             // Runs for every outcome in every test, so an outcome reported for
                             // another device, such as the impostor, fails here too.
                             EXPECT_EQ(fingerprint, device.fingerprint);
                             resolved.push_back(rawValue(outcome));
                         });
    }

    // Keeps the order of sending and drops messages to other devices: an empty result means
    // nothing went to this peer, not that nothing was sent.
    std::vector<MessageKind> sentTo(const Peer& peer) const
    {
        std::vector<MessageKind> kinds;
        for (const auto& [kind, fingerprint] : messenger->sent) {
            if (fingerprint == peer.fingerprint)
                kinds.push_back(kind);
        }
        return kinds;
    }

    const Peer device = peer(QStringLiteral("device"));
    std::vector<QString> resolved;
    QObject context;
};

TEST_F(MultipeerBouncerTest, PairPromptsShowTheCodeOfBothCertificates)
{
    bouncer->confirmShare(ShareType::pair, device);
    ASSERT_EQ(prompts->alerts.size(), 1u);
    EXPECT_EQ(prompts->alerts[0].pairingCode, pairingCode(self.fingerprint, device.fingerprint));
    EXPECT_EQ(prompts->alerts[0].title, QStringLiteral("Multipeer.Ask.Pair.Title"));
    EXPECT_EQ(prompts->alerts[0].displayName, device.displayName);
}

// Two bouncers face each other without a transport. Each message is checked in the sender's
// recorder and then delivered by calling the matching method on the other side.
TEST_F(MultipeerBouncerTest, HandshakeBetweenTwoDevicesPairsBothAfterTheUsersConfirm)
{
    // The other device, with its own lists, facing this one.
    auto otherList = std::make_shared<IdentifierList>();
    // The other side gets its own list, sessions, messenger and prompts, so a status set on one
    // side cannot show up on the other. Only the logger is shared.
    auto otherAuth = std::make_shared<MultipeerAuthorizationManager>(std::make_shared<SessionManager>(), otherList, logger);
    auto otherMessenger = std::make_shared<RecordingMessenger>();
    auto otherPrompts = std::make_shared<RecordingPrompts>();
    auto other = std::make_shared<MultipeerBouncer>(otherAuth, device.fingerprint, otherMessenger, otherPrompts);

    bouncer->confirmShare(ShareType::pair, device);
    ASSERT_EQ(prompts->alerts.size(), 1u);
    // Confirming one's own prompt only sends the request. The status stays none until the other
    // side has answered.
    prompts->alerts[0].primaryActions();
    EXPECT_EQ(sentTo(device), std::vector<MessageKind>{MessageKind::pairRequest});
    EXPECT_EQ(list->status(device.fingerprint), Status::none);

    other->confirmShare(ShareType::pairRequested, self);
    ASSERT_EQ(otherPrompts->alerts.size(), 1u);
    // Each side starts from its own fingerprint, yet both must show the same code, or the users
    // could not compare them.
    EXPECT_EQ(otherPrompts->alerts[0].pairingCode, prompts->alerts[0].pairingCode);
    // The asked side pairs as soon as its user confirms, and its pairConfirmed is what lets the
    // asking side follow.
    otherPrompts->alerts[0].primaryActions();
    EXPECT_EQ(otherList->status(self.fingerprint), Status::paired);
    ASSERT_EQ(otherMessenger->sent.size(), 1u);
    EXPECT_EQ(otherMessenger->sent[0].first, MessageKind::pairConfirmed);

    // Stands for the arrival of pairConfirmed. It is accepted because the request sent above is
    // still outstanding, and it also ends that wait.
    bouncer->handlePairResponse(true, device);
    EXPECT_EQ(list->status(device.fingerprint), Status::paired);
    EXPECT_FALSE(bouncer->awaitsPairResponse(device));
    EXPECT_EQ(resolved, std::vector<QString>{QStringLiteral("accepted")});
    EXPECT_EQ(bouncer->pairedPeers().size(), 1u);
    EXPECT_TRUE(audited(Event::pairingEstablished, QStringLiteral("Paired")));
}

TEST_F(MultipeerBouncerTest, ConfirmationPolicyByStatus)
{
    // `after` is the status while a prompt is still unanswered, since this test runs no prompt
    // action. A prompted row therefore keeps its starting status.
    struct Case {
        const char* name;
        Status status;
        ShareType type;
        bool prompted;
        std::vector<MessageKind> sent;
        Status after;
    };
    // For example, a paired device that asks again gets pairConfirmed without a prompt and stays
    // paired, while a blocked one gets requestDenied without a prompt and stays blocked.
    const Case cases[] = {
        {"trust a stranger", Status::none, ShareType::trust, true, {}, Status::none},
        {"pair a stranger", Status::none, ShareType::pair, true, {}, Status::none},
        {"trust a paired device keeps it paired", Status::paired, ShareType::trust, false, {}, Status::paired},
        {"trust a trusted device", Status::trusted, ShareType::trust, false, {}, Status::trusted},
        {"pair a trusted device asks", Status::trusted, ShareType::pair, true, {}, Status::trusted},
        {"paired device asks again", Status::paired, ShareType::pairRequested, false, {MessageKind::pairConfirmed}, Status::paired},
        {"blocked asks to pair", Status::blocked, ShareType::pairRequested, false, {MessageKind::requestDenied}, Status::blocked},
        {"trust a blocked device", Status::blocked, ShareType::trust, false, {MessageKind::requestDenied}, Status::blocked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts->alerts.clear();
        messenger->sent.clear();
        // All rows use the same device, so the status left by the previous row has to go first.
        // Status none is then simply the cleared state and is not assigned.
        list->clearStatuses(device.fingerprint);
        if (c.status != Status::none)
            list->assign(c.status, device.fingerprint);
        bouncer->confirmShare(c.type, device);
        EXPECT_EQ(prompts->alerts.size(), c.prompted ? 1u : 0u);
        EXPECT_EQ(sentTo(device), c.sent);
        EXPECT_EQ(list->status(device.fingerprint), c.after);
    }
}

TEST_F(MultipeerBouncerTest, DecliningATrustOrPairPromptSendsRequestDenied)
{
    // ShareType::pair is left out because cancelling it withdraws the user's own request, which
    // the next test checks through its outcome.
    for (const ShareType type : {ShareType::trust, ShareType::pairRequested}) {
        prompts->alerts.clear();
        messenger->sent.clear();
        bouncer->confirmShare(type, device);
        ASSERT_EQ(prompts->alerts.size(), 1u);
        prompts->alerts[0].cancelActions();
        EXPECT_EQ(sentTo(device), std::vector<MessageKind>{MessageKind::requestDenied});
        EXPECT_EQ(list->status(device.fingerprint), Status::none);
    }
}

TEST_F(MultipeerBouncerTest, CancellingOwnPairPromptResolvesAsCancelled)
{
    bouncer->confirmShare(ShareType::pair, device);
    ASSERT_EQ(prompts->alerts.size(), 1u);
    // Cancelled before any request was confirmed, so the bouncer must not be left waiting for a
    // response.
    prompts->alerts[0].cancelActions();
    EXPECT_EQ(resolved, std::vector<QString>{QStringLiteral("cancelled")});
    EXPECT_FALSE(bouncer->awaitsPairResponse(device));
    EXPECT_EQ(list->status(device.fingerprint), Status::none);
    // A device's question declined here is no request of this user's.
    resolved.clear();
    prompts->alerts.clear();
    bouncer->confirmShare(ShareType::pairRequested, device);
    ASSERT_EQ(prompts->alerts.size(), 1u);
    prompts->alerts[0].cancelActions();
    EXPECT_TRUE(resolved.empty());
}

TEST_F(MultipeerBouncerTest, UnsolicitedPairConfirmedChangesNothing)
{
    // No request is outstanding, so a confirmation must not raise a stranger or a trusted device
    // to paired, nor lift a block.
    for (const Status status : {Status::none, Status::trusted, Status::blocked}) {
        list->clearStatuses(device.fingerprint);
        if (status != Status::none)
            list->assign(status, device.fingerprint);
        bouncer->handlePairResponse(true, device);
        EXPECT_EQ(list->status(device.fingerprint), status);
    }
    EXPECT_TRUE(resolved.empty());

    // With a device already paired, the confirmation is reported as accepted even without an
    // outstanding request, and the pairing stays.
    list->assign(Status::paired, device.fingerprint);
    bouncer->handlePairResponse(true, device);
    EXPECT_EQ(list->status(device.fingerprint), Status::paired);
    EXPECT_EQ(resolved, std::vector<QString>{QStringLiteral("accepted")});
}

TEST_F(MultipeerBouncerTest, UnpairedMessageOnlyEndsAPairing)
{
    struct Case {
        Status before;
        Status after;
    };
    // Nothing unblocks by message, and a trusted device keeps its trust.
    for (const Case c : {Case{Status::paired, Status::none}, Case{Status::trusted, Status::trusted},
                         Case{Status::blocked, Status::blocked}, Case{Status::none, Status::none}}) {
        list->clearStatuses(device.fingerprint);
        if (c.before != Status::none)
            list->assign(c.before, device.fingerprint);
        bouncer->handleUnpaired(device);
        EXPECT_EQ(list->status(device.fingerprint), c.after);
        // Runs on the status the first message left. In the paired row that is already none, so
        // there it shows that a second ending changes nothing.
        bouncer->handlePairResponse(false, device);
        EXPECT_EQ(list->status(device.fingerprint), c.after);
    }
}

TEST_F(MultipeerBouncerTest, AnImpostorCannotUnpairOrPairUnderABoundIdentifier)
{
    bouncer->markPaired(device);
    // The thief has a fingerprint of its own, so its messages must not reach the pairing held
    // under the device's fingerprint.
    const Peer thief = impostor(device, QStringLiteral("thief"));
    bouncer->handleUnpaired(thief);
    bouncer->handlePairResponse(false, thief);
    EXPECT_EQ(list->status(device.fingerprint), Status::paired);

    // Another device with status none would bring up a prompt here. The thief is refused before
    // the user is asked, so nobody can accept it by mistake.
    bouncer->confirmShare(ShareType::pairRequested, thief);
    EXPECT_TRUE(prompts->alerts.empty());
    EXPECT_EQ(sentTo(thief), std::vector<MessageKind>{MessageKind::requestDenied});
    EXPECT_EQ(list->status(thief.fingerprint), Status::none);
}

TEST_F(MultipeerBouncerTest, RequestDeniedResolvesOnlyAnOutstandingRequest)
{
    bouncer->handleRequestDenied(device);
    EXPECT_TRUE(resolved.empty());
    bouncer->confirmShare(ShareType::pair, device);
    prompts->alerts[0].primaryActions();
    // The refusal closes the outstanding request, so the confirmation that follows comes too late
    // and must not pair.
    bouncer->handleRequestDenied(device);
    EXPECT_EQ(resolved, std::vector<QString>{QStringLiteral("declined")});
    bouncer->handlePairResponse(true, device);
    EXPECT_EQ(list->status(device.fingerprint), Status::none);
}

TEST_F(MultipeerBouncerTest, UserRemovesStatuses)
{
    bouncer->askToRemoveStatus(Status::none, device);
    EXPECT_TRUE(prompts->alerts.empty());

    bouncer->markPaired(device);
    bouncer->askToRemoveStatus(Status::paired, device);
    ASSERT_EQ(prompts->alerts.size(), 1u);
    // The status goes only when the user confirms, and the formerly paired device is told with
    // unpaired.
    prompts->alerts.back().primaryActions();
    EXPECT_EQ(list->status(device.fingerprint), Status::none);
    EXPECT_EQ(sentTo(device), std::vector<MessageKind>{MessageKind::unpaired});
    EXPECT_TRUE(bouncer->pairedPeers().empty());

    list->assign(Status::blocked, device.fingerprint);
    EXPECT_EQ(bouncer->status(device), Status::blocked);
    bouncer->askToRemoveStatus(Status::blocked, device);
    // `back()` is needed because the prompt for the paired status is still the first entry in
    // `alerts`.
    prompts->alerts.back().primaryActions();
    EXPECT_EQ(list->status(device.fingerprint), Status::none);
    EXPECT_TRUE(bouncer->blockedPeers().empty());
}

TEST_F(MultipeerBouncerTest, StatusCachesHoldEachDeviceOnce)
{
    // Looking a status up again must not add the device to the trusted peers a second time.
    bouncer->trust(device);
    bouncer->status(device);
    bouncer->status(device);
    EXPECT_EQ(bouncer->trustedPeers().size(), 1u);
}

TEST_F(MultipeerBouncerTest, ActionsOfAGoneBouncerDoNothing)
{
    bouncer->confirmShare(ShareType::pair, device);
    AlertDefinition alert = prompts->alerts[0];
    // Drops the fixture's reference while the copied alert still holds its actions. If those kept
    // the bouncer alive, the primary action would send a pairRequest and the last check would
    // fail.
    bouncer.reset();
    alert.primaryActions();
    alert.cancelActions();
    EXPECT_TRUE(messenger->sent.empty());
}

} // namespace
