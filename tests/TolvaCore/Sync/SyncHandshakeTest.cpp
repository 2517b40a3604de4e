// The sync handshake: who may ask, what is answered, which device pulls, and profiles received.
#include "TolvaCore/Sync/SyncHandshake.h"

#include "Support/VirtualTime.h"
#include "SyncRunFakes.h"

#include "TolvaCore/Sync/LibrarySynchronizer.h"
#include "TolvaCore/Sync/SyncProfileStorage.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace SyncHandshakeCases {

using namespace SyncRunFakes;
using Multipeer::MessageKind;

// Wires the real handshake, synchronizer and profile storage to a fake link and a fake local
// library. The partner is the one from partner(), with the identifier "THERE"; this device calls
// itself "HERE" unless a case changes `own`.
class SyncHandshakeTest : public testing::Test {
protected:
    // The table tests call this again at the top of each case, on top of the call made by the test
    // framework, so it has to rebuild whatever remembers a case: a new file name from `stores`,
    // and a link with nothing sent or reported. `local` and `own` carry over, so a case that
    // depends on `own` must set it.
    void SetUp() override
    {
        // Each case a store of its own.
        profiles = SyncProfileStorage::open(folder.filePath(QStringLiteral("profiles-%1.json").arg(++stores)));
        link = std::make_shared<FakeLink>();
        // Built in this order because the synchronizer is given the new link and storage, and the
        // handshake all three. Keeping an older one of them would leave the handshake talking to
        // the previous case's link.
        synchronizer = LibrarySynchronizer::make(link, local, profiles);
        // The identifier goes in as a callable that reads `own` when called, so a test can change
        // it after the handshake is built.
        handshake = std::make_unique<SyncHandshake>(
            SyncHandshake::Parts{link, profiles, synchronizer, [this] { return own; }});
    }
    // Runs what is still queued on the virtual clock while the fixture's members exist; they are
    // destroyed only after this.
    void TearDown() override { time.runPending(); }

    // Delivers a message as if it came from partner(). True is expected for dropped and declined
    // messages too, so it says nothing about acceptance; the tests look at the link, the profiles
    // and the synchronizer for that.
    void receive(MessageKind kind, std::optional<QString> argument = std::nullopt)
    {
        EXPECT_TRUE(handshake->syncMessage(partner(), {kind, std::move(argument)}));
    }

    // Declared first so that it is destroyed last: the storage and synchronizer below go while the
    // virtual clock is still there.
    TestSupport::VirtualTime time;
    QTemporaryDir folder;
    int stores = 0;
    QString own = QStringLiteral("HERE");
    std::shared_ptr<FakeLink> link = std::make_shared<FakeLink>();
    std::shared_ptr<FakeLocal> local = std::make_shared<FakeLocal>();
    std::shared_ptr<SyncProfileStorage> profiles;
    std::shared_ptr<LibrarySynchronizer> synchronizer;
    std::unique_ptr<SyncHandshake> handshake;
};

// Pairing outranks the profile: the first case has the same mirror profile that starts a pull in
// the third, yet it is declined.
TEST_F(SyncHandshakeTest, ASyncRequestIsJudgedByPairingThenByTheProfile)
{
    struct Case {
        const char* name;
        bool paired;
        std::optional<SyncProfile> profile;
        std::vector<MessageKind> answers;
        // Whether this device starts a run of its own on the request.
        bool pulls;
    };
    const Case cases[] = {
        {"not paired, with a profile", false, profileOf(SyncMode::mirror), {MessageKind::syncDeclined}, false},
        {"paired, no profile", true, std::nullopt, {MessageKind::syncDeclined}, false},
        // The asking device is the source: this one pulls from it on accepting.
        {"partner is the source", true, profileOf(SyncMode::mirror), {MessageKind::syncAccepted}, true},
        // This device is the source: the asking one pulls on the acceptance.
        {"this device is the source", true, profileOf(SyncMode::addOnly, SyncSourceScope::library(), QStringLiteral("HERE")),
         {MessageKind::syncAccepted}, false},
        {"two-way", true, profileOf(SyncMode::bidirectionalAdd), {MessageKind::syncAccepted}, true},
    };
    for (const Case& c : cases) {
        SetUp();
        // "THERE" is the identifier of partner(), which the fake link looks up in `paired`.
        link->paired = c.paired ? QSet<QString>{QStringLiteral("THERE")} : QSet<QString>{};
        if (c.profile)
            profiles->update(*c.profile);
        receive(MessageKind::syncRequest);
        // The whole list is compared, so a second answer to one request would fail as well.
        EXPECT_EQ(link->sent, c.answers) << c.name;
        EXPECT_EQ(synchronizer->isRunning(), c.pulls) << c.name;
        // The callback is set only once the link is asked for a manifest, so this shows that the
        // run really reached the partner.
        EXPECT_EQ(static_cast<bool>(link->manifestAsked), c.pulls) << c.name;
    }
}

// An acceptance counts only while a request from this device is open, and it uses that request up.
TEST_F(SyncHandshakeTest, AnswersNobodyAskedForAreDropped)
{
    // Pairing and a profile with the partner as source are both in place, so the missing request
    // is the only reason left for dropping the two answers.
    link->paired.insert(QStringLiteral("THERE"));
    profiles->update(profileOf(SyncMode::mirror));
    receive(MessageKind::syncAccepted);
    receive(MessageKind::syncDeclined);
    EXPECT_FALSE(synchronizer->isRunning());
    EXPECT_TRUE(link->reports.empty());

    // Asked by "sync now" as the source: the acceptance only reports, the partner pulls.
    profiles->update(profileOf(SyncMode::mirror, SyncSourceScope::library(), QStringLiteral("HERE")));
    // With "HERE" as the source there is nothing to pull here, so the partner is sent a request
    // and the result is `asked` instead of `running`.
    EXPECT_EQ(handshake->syncNow(partner()), SyncHandshake::SyncNow::asked);
    EXPECT_EQ(link->sent, std::vector<MessageKind>{MessageKind::syncRequest});
    receive(MessageKind::syncAccepted);
    EXPECT_FALSE(synchronizer->isRunning());
    // Once only: a second acceptance is unasked.
    link->reports.clear();
    // The reports were cleared just before, so one found now could come only from this second
    // acceptance.
    receive(MessageKind::syncAccepted);
    EXPECT_TRUE(link->reports.empty());

    // The partner is the source: "sync now" pulls at once.
    profiles->update(profileOf(SyncMode::mirror));
    EXPECT_EQ(handshake->syncNow(partner()), SyncHandshake::SyncNow::running);
    EXPECT_TRUE(link->manifestAsked);
}

// Only a device kept in step is sent the likes and plays its runs merge.
TEST_F(SyncHandshakeTest, ADeviceIsSyncedWithOnlyWhenPairedAndWithAProfile)
{
    // Walks through the combinations on one handshake: neither, profile only, both, then pairing
    // only. The answer has to follow the present state each time.
    EXPECT_FALSE(handshake->syncsWith(partner()));
    profiles->update(profileOf(SyncMode::addOnly));
    EXPECT_FALSE(handshake->syncsWith(partner())) << "not paired";
    link->paired.insert(QStringLiteral("THERE"));
    EXPECT_TRUE(handshake->syncsWith(partner()));
    profiles->removeProfile(QStringLiteral("THERE"));
    EXPECT_FALSE(handshake->syncsWith(partner()));
}

TEST_F(SyncHandshakeTest, AProfileIsKeptOnlyFromAPairedDeviceAndWhenItBindsHere)
{
    // Writes a profile as the sending device would: `peerUUID` is the receiver as the sender knows
    // it, and `source` names a device by its identifier, not by its role.
    const auto sent = [](const QString& peerUUID, const QString& source) {
        SyncProfile profile = SyncProfile::create(QUuid::createUuid(), peerUUID, QStringLiteral("Desk"), SyncMode::mirror,
                                                  SyncSourceScope::library(), source, false, QDateTime::currentDateTimeUtc());
        return QString::fromUtf8(QJsonDocument(profile.toJson()).toJson(QJsonDocument::Compact));
    };
    struct Case {
        const char* name;
        bool paired;
        QString own;
        QString argument;
        bool kept;
    };
    const Case cases[] = {
        {"sender is the source", true, QStringLiteral("HERE"), sent(QStringLiteral("HERE"), QStringLiteral("THERE")), true},
        {"this device is the source", true, QStringLiteral("HERE"), sent(QStringLiteral("HERE"), QStringLiteral("HERE")), true},
        {"a third device is the source", true, QStringLiteral("HERE"), sent(QStringLiteral("HERE"), QStringLiteral("ELSE")), false},
        {"for another device", true, QStringLiteral("HERE"), sent(QStringLiteral("ELSE"), QStringLiteral("THERE")), false},
        {"no identifier here yet", true, QString(), sent(QString(), QStringLiteral("THERE")), false},
        {"not paired", false, QStringLiteral("HERE"), sent(QStringLiteral("HERE"), QStringLiteral("THERE")), false},
        {"not a profile", true, QStringLiteral("HERE"), QStringLiteral("{\"mode\": 3}"), false},
    };
    for (const Case& c : cases) {
        SetUp();
        // Set after SetUp(), which leaves `own` as the previous case had it.
        own = c.own;
        link->paired = c.paired ? QSet<QString>{QStringLiteral("THERE")} : QSet<QString>{};
        receive(MessageKind::syncProfileUpdate, c.argument);
        // Looked up under the sender's identifier although the profile was sent with "HERE" as its
        // peer, so it is found only if it was turned round on arrival.
        const auto kept = profiles->profileFor(QStringLiteral("THERE"));
        ASSERT_EQ(kept.has_value(), c.kept) << c.name;
        // Mirrored: its peer is the sender, its source the device it named.
        if (kept) {
            // The sent profile says "Desk"; the kept one takes the name of the partner that
            // delivered it.
            EXPECT_EQ(kept->peerDisplayName, QStringLiteral("Kitchen")) << c.name;
        }
    }
}

// A push without a request needs both pairing and the two-way mode; lacking either one is enough
// to refuse it.
TEST_F(SyncHandshakeTest, OnlyATwoWayPartnerPushesWithoutAsking)
{
    struct Case {
        const char* name;
        bool paired;
        SyncMode mode;
        bool accepted;
    };
    const Case cases[] = {
        {"two-way, paired", true, SyncMode::bidirectionalAdd, true},
        {"two-way, not paired", false, SyncMode::bidirectionalAdd, false},
        {"add-only, paired", true, SyncMode::addOnly, false},
    };
    for (const Case& c : cases) {
        SetUp();
        link->paired = c.paired ? QSet<QString>{QStringLiteral("THERE")} : QSet<QString>{};
        profiles->update(profileOf(c.mode));
        EXPECT_EQ(handshake->acceptsSyncPush(partner()), c.accepted) << c.name;
    }
    // A fresh link and storage, so neither pairing nor a profile exists.
    SetUp();
    EXPECT_FALSE(handshake->acceptsSyncPush(partner()));
}

} // namespace SyncHandshakeCases
