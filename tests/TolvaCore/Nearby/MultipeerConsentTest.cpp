// Browsing consent: strangers are asked with the code, an answered question closes, declining refuses.
#include "TolvaCore/Nearby/Trust/BrowsingSession.h"
#include "TolvaCore/Nearby/Trust/MultipeerConsent.h"

#include "TrustFixture.h"

using namespace Tolva::Multipeer;

namespace {

// Checks how requests to browse, subscribe and restore are answered: from the device's status,
// from an open session, or by asking the user. An allowed browse runs the callback given in
// `browse`, which adds the fingerprint to `shared`; refusals and the other answers end up in
// `messenger->sent`. The consent object uses the fixture's own auth, bouncer, messenger and
// prompts, so a status set through the list or the bouncer takes effect on the next request, and
// everything sent or asked lands in the same recorders.
class MultipeerConsentTest : public NearbyTest::TrustFixture {
protected:
    void browse(const Peer& p)
    {
        consent->confirmBrowse(p, [this](const Peer& allowed) { shared.push_back(allowed.fingerprint); });
    }
    // Builds the expected record instead of filtering the real one. Tests compare it with the
    // whole of `messenger->sent`, so one extra message to anyone fails them, and older messages
    // have to be cleared first.
    std::vector<std::pair<MessageKind, QString>> sentTo(const Peer& p, MessageKind kind) const
    {
        return {{kind, p.fingerprint}};
    }

    // Built after the base class, whose members it takes as arguments.
    std::shared_ptr<MultipeerConsent> consent =
        std::make_shared<MultipeerConsent>(auth, bouncer, self.fingerprint, messenger, prompts);
    std::vector<QString> shared;
    const Peer kitchen = NearbyTest::peer(QStringLiteral("Kitchen"));
};

TEST_F(MultipeerConsentTest, ADeviceWithoutStatusIsAskedWithTheCodeAndMayBrowseOnce)
{
    browse(kitchen);
    ASSERT_EQ(prompts->alerts.size(), 1u);
    const AlertDefinition& alert = prompts->alerts[0];
    EXPECT_EQ(alert.title, QStringLiteral("Multipeer.Ask.Browse.Title"));
    EXPECT_EQ(alert.displayName, QStringLiteral("Kitchen"));
    EXPECT_EQ(alert.pairingCode.size(), 6);
    EXPECT_EQ(alert.primaryTitle, QStringLiteral("Multipeer.Ask.Browse.ShareOnce"));
    ASSERT_EQ(alert.otherButtons.size(), 1u);
    EXPECT_EQ(alert.otherButtons[0].title, QStringLiteral("Multipeer.Trust.Begin"));
    EXPECT_EQ(alert.cancelTitle, QStringLiteral("Decline"));
    EXPECT_TRUE(shared.empty());

    // Sharing once runs the callback and opens a temporary session. The permission lives in that
    // session alone: it covers browsing and artwork but not downloads, and the list still says
    // none.
    alert.primaryActions();
    EXPECT_EQ(shared, std::vector<QString>{kitchen.fingerprint});
    const auto session = sessions->session(kitchen.fingerprint);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->level(), BrowsingSession::SessionTrustLevel::temporary);
    EXPECT_TRUE(session->allows(BrowsingSession::Operation::browse));
    EXPECT_TRUE(session->allows(BrowsingSession::Operation::viewArtwork));
    EXPECT_FALSE(session->allows(BrowsingSession::Operation::downloadFiles));
    EXPECT_EQ(list->status(kitchen.fingerprint), Status::none);

    browse(kitchen); // the session answers the second request
    EXPECT_EQ(prompts->alerts.size(), 1u);
    EXPECT_EQ(shared.size(), 2u);
}

// A device asked to browse and, while its question was open, became paired or trusted here (the user just
// agreed to it): the question is moot, so it closes and the library goes, once; other devices' questions stay.
TEST_F(MultipeerConsentTest, AnOpenBrowseQuestionClosesAndTheLibraryGoesOnceTheDeviceIsPairedOrTrusted)
{
    const Peer other = NearbyTest::peer(QStringLiteral("Other"));
    for (const Status status : {Status::paired, Status::trusted}) {
        shared.clear();
        prompts->dismissed.clear();
        // The status number in the name gives each pass a new device. The one from the first pass
        // already has a status and would not be asked.
        const Peer asking = NearbyTest::peer(QStringLiteral("Asking %1").arg(int(status)));
        browse(asking);
        browse(other);
        // A notification without a change for the asking device must leave its question open.
        consent->statusChanged();
        EXPECT_TRUE(shared.empty()) << "nothing changed yet";
        list->assign(status, asking.fingerprint);
        consent->statusChanged();
        // The repeated call shows that the question is gone after the first: `shared` must hold
        // one entry, not two.
        consent->statusChanged();
        EXPECT_EQ(shared, std::vector<QString>{asking.fingerprint});
        // Exactly one dismissal, matched by title and fingerprint, so the question of `other` has
        // to stay open.
        EXPECT_EQ(prompts->dismissed,
                  (std::vector<std::pair<QString, QString>>{{QStringLiteral("Multipeer.Ask.Browse.Title"), asking.fingerprint}}));
    }
}

TEST_F(MultipeerConsentTest, TheTrustButtonTrustsTheDeviceBeforeTheLibraryGoes)
{
    browse(kitchen);
    ASSERT_EQ(prompts->alerts.size(), 1u);
    // Trust is kept as a status in the list, so no temporary session is opened beside it, unlike
    // sharing once.
    prompts->alerts[0].otherButtons[0].action();
    EXPECT_EQ(list->status(kitchen.fingerprint), Status::trusted);
    EXPECT_FALSE(sessions->session(kitchen.fingerprint));
    EXPECT_EQ(shared, std::vector<QString>{kitchen.fingerprint});
}

TEST_F(MultipeerConsentTest, DecliningOrABlockRefusesTheLibrary)
{
    browse(kitchen);
    prompts->alerts[0].cancelActions();
    EXPECT_TRUE(shared.empty());
    EXPECT_EQ(messenger->sent, sentTo(kitchen, MessageKind::requestDenied));
    EXPECT_FALSE(sessions->session(kitchen.fingerprint));

    const Peer blocked = NearbyTest::peer(QStringLiteral("Blocked"));
    list->assign(Status::blocked, blocked.fingerprint);
    messenger->sent.clear();
    browse(blocked);
    // Still the one prompt from the kitchen: a blocked device is refused without asking the user.
    EXPECT_EQ(prompts->alerts.size(), 1u);
    EXPECT_EQ(messenger->sent, sentTo(blocked, MessageKind::requestDenied));

    const Peer paired = NearbyTest::peer(QStringLiteral("Paired"));
    bouncer->markPaired(paired);
    // A paired device gets the library at once, so the prompt count stays at one here as well.
    browse(paired);
    EXPECT_EQ(shared, std::vector<QString>{paired.fingerprint});
    EXPECT_EQ(prompts->alerts.size(), 1u);
}

TEST_F(MultipeerConsentTest, SubscribingAndRestoringAreAnsweredByStatusOrAskedAndAllowingTrusts)
{
    // `userAllows` matters only in rows without a status, where it picks the button that is
    // pressed. `subscribe` chooses between a subscribe request and a restore.
    struct Case {
        std::optional<Status> status; // none: asked
        bool userAllows = false;
        bool subscribe = true;
        MessageKind answer;
        Status after;
    };
    // For example, the row {nullopt, true, false} asks about a restore, the user allows it,
    // restoreGranted is sent and the device ends up trusted. With `userAllows` false it gets
    // restoreDeclined and keeps status none.
    const Case cases[] = {
        {Status::paired, false, true, MessageKind::subscribeGranted, Status::paired},
        {Status::trusted, false, false, MessageKind::restoreGranted, Status::trusted},
        {Status::blocked, false, true, MessageKind::subscribeDeclined, Status::blocked},
        {Status::blocked, false, false, MessageKind::restoreDeclined, Status::blocked},
        {std::nullopt, true, true, MessageKind::subscribeGranted, Status::trusted},
        {std::nullopt, false, true, MessageKind::subscribeDeclined, Status::none},
        {std::nullopt, true, false, MessageKind::restoreGranted, Status::trusted},
        {std::nullopt, false, false, MessageKind::restoreDeclined, Status::none},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new device for each row, so no status carries over. `n` is already raised when a
        // failure prints it: "device 0" is reported as 1.
        const Peer p = NearbyTest::peer(QStringLiteral("device %1").arg(n++));
        // An empty optional equals no status, so rows without one skip both branches and the
        // device stays unknown.
        if (c.status == Status::paired)
            bouncer->markPaired(p);
        else if (c.status)
            list->assign(*c.status, p.fingerprint);
        messenger->sent.clear();
        prompts->alerts.clear();
        if (c.subscribe)
            consent->handleSubscribeRequest(p);
        else
            consent->askRestore(p);
        // Has to stop the test on failure, because the block below reads `alerts[0]`.
        ASSERT_EQ(prompts->alerts.size(), c.status ? 0u : 1u) << n;
        if (!c.status) {
            EXPECT_EQ(prompts->alerts[0].pairingCode.size(), 6) << n;
            // Allowing trusts the device from then on, and its button says so.
            EXPECT_EQ(prompts->alerts[0].primaryTitle, QStringLiteral("Multipeer.Ask.AllowAndTrust")) << n;
            (c.userAllows ? prompts->alerts[0].primaryActions : prompts->alerts[0].cancelActions)();
        }
        // Compares the whole record, so each request gets exactly one answer, whether it came from
        // the status or from the user.
        EXPECT_EQ(messenger->sent, sentTo(p, c.answer)) << n;
        EXPECT_EQ(list->status(p.fingerprint), c.after) << n;
    }
}

} // namespace
