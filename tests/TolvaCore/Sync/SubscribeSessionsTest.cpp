// Subscriptions to a nearby device: the request, runs with their preview, removed songs kept away until
// readmitted, orphans, a source without a manifest, a device unpaired mid-run and answers nobody asked for.
#include "TolvaCore/Sync/SubscribeSessions.h"

#include "SubscribeFakes.h"
#include "Support/VirtualTime.h"
#include "SyncRunFakes.h"

#include "TolvaCore/Sync/SubscribePlan.h"
#include "TolvaCore/Sync/Subscriptions.h"

#include "TolvaCore/Library/Export/LocalLibraryManifest.h"
#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/LibraryDatabase/SongRecord.h"
#include "TolvaKernel/LibraryDatabase/SongWrites.h"
#include "TolvaKernel/Sync/SongFuzzyIdentity.h"
#include "VeskKitCore/Dispatch/Dispatch.h"

#include <gtest/gtest.h>

namespace SubscribeSessionsCases {

using namespace SyncRunFakes;
using namespace SubscribeFakes;
using Record = SyncRelationshipRecord;

class SubscribeSessionsTest : public testing::Test {
public:
    void SetUp() override
    {
        peer = partner();
        link->peers = {peer};
        link->statuses.insert(peer.fingerprint, Multipeer::Status::paired);
        local->songs = localSongs({QStringLiteral("A"), QStringLiteral("B")});
        storeSongs(*database, local->songs);
        sessions = SubscribeSessions::make({link, subscriptions, local, prompts, nearby});
    }
    void TearDown() override { settle(); }

    void settle() { SubscribeFakes::settle(time); }

    // The relationship stored for the device, as a grant leaves it.
    Record subscribed()
    {
        const std::optional<Record> saved = subscriptions->save(peer);
        settle();
        return *saved;
    }
    Record stored() { return *subscriptions->relationshipFor(peer.uuid); }

    // The device's manifest of songs titled as given.
    static LibraryManifest manifestOf(const QStringList& titles)
    {
        return LocalLibraryManifest::make(remoteSongs(titles), 1, 1, true, QStringLiteral("THERE"));
    }

    // Runs the subscription now; the device answers with the titles given (none: no manifest).
    void runWith(const std::optional<QStringList>& titles)
    {
        ASSERT_TRUE(sessions->syncNow(stored()));
        answerManifest(titles);
    }
    void answerManifest(const std::optional<QStringList>& titles)
    {
        ASSERT_TRUE(link->manifestAsked);
        auto answer = std::exchange(link->manifestAsked, {});
        answer(titles ? std::optional(manifestOf(*titles)) : std::nullopt);
        settle();
    }
    void transferEnded()
    {
        emit nearby->receivingFilesStopped();
        settle();
    }
    void press(const QString& title, bool primary = true)
    {
        const auto alert = prompts->last(title);
        ASSERT_TRUE(alert) << title.toStdString();
        const auto& action = primary ? alert->primaryActions : alert->cancelActions;
        if (action)
            action();
        settle();
    }
    // A song the device sent, imported here as the file worker's importer does.
    void arrives(const QString& title)
    {
        const SongPtr song = localSongs({title}).front();
        local->songs.push_back(song);
        storeSongs(*database, {song});
        delivered(title);
    }
    // The delivery of the local song titled so, as if an earlier run had brought it.
    void delivered(const QString& title)
    {
        database->syncRecords().recordProvenance({QStringLiteral("here-") + title + QStringLiteral(".mp3")}, peer.uuid,
                                                 QDateTime::currentDateTimeUtc());
    }
    QStringList fetchedTitles() const
    {
        QStringList titles;
        for (const QUrl& url : link->fetched)
            titles << url.fileName().section(QLatin1Char('-'), 1).section(QLatin1Char('.'), 0, 0);
        return titles;
    }

    TestSupport::VirtualTime time;
    Multipeer::Peer peer;
    std::shared_ptr<LibraryDatabase> database{LibraryDatabase::openInMemory()};
    std::shared_ptr<Multipeer::NearbyEvents> nearby = std::make_shared<Multipeer::NearbyEvents>();
    // As in the program, the subscriptions tell the sessions' events of their saves and removals.
    std::shared_ptr<Subscriptions> subscriptions =
        std::make_shared<Subscriptions>([db = std::weak_ptr(database)] { return db.lock(); }, nullptr, Subscriptions::Writer{}, nearby);
    std::shared_ptr<FakeSubscribeLink> link = std::make_shared<FakeSubscribeLink>();
    std::shared_ptr<FakeLocal> local = std::make_shared<FakeLocal>();
    std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
    std::shared_ptr<SubscribeSessions> sessions;
};

TEST_F(SubscribeSessionsTest, FirstRunIsPreviewedRemovedSongsStayAwayUntilReadmittedAndVanishedOnesAreOrphaned)
{
    subscribed();
    delivered(QStringLiteral("A"));
    const SongPtr removed = remoteSongs({QStringLiteral("D")}).front();
    subscriptions->recordExclusion({{removed, peer.uuid}});
    settle();
    ASSERT_EQ(subscriptions->exclusions(peer.uuid).size(), 1u);

    // A matches the local A by identity; D was removed here; C is new. The first run asks first.
    runWith(QStringList{QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("D")});
    const auto preview = prompts->last(QStringLiteral("Subscribe.Preview.Title"));
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->message, QStringLiteral("Subscribe.Preview.Adds"));
    EXPECT_EQ(preview->messageArguments, QStringList{QStringLiteral("1")});
    EXPECT_TRUE(link->fetched.isEmpty());
    press(QStringLiteral("Subscribe.Preview.Title"));
    EXPECT_EQ(fetchedTitles(), QStringList{QStringLiteral("C")});
    EXPECT_EQ(link->streamingKey, peer.uuid);
    EXPECT_TRUE(sessions->isRunning(peer.uuid));
    arrives(QStringLiteral("C"));
    transferEnded();
    EXPECT_FALSE(sessions->isRunning(peer.uuid));
    EXPECT_FALSE(link->streamingKey);
    ASSERT_TRUE(stored().lastSessionAt);
    EXPECT_EQ(stored().lastSessionSummary, QStringLiteral("1 songs added"));

    // Readmitted, D comes at the next run, without a preview now; A went from the device: orphaned, kept.
    subscriptions->readmit(subscriptions->exclusions(peer.uuid).front());
    link->fetched.clear();
    const std::size_t alerts = prompts->shown.size();
    runWith(QStringList{QStringLiteral("C"), QStringLiteral("D")});
    EXPECT_EQ(prompts->shown.size(), alerts);
    EXPECT_EQ(fetchedTitles(), QStringList{QStringLiteral("D")});
    transferEnded();
    EXPECT_TRUE(local->deleted.empty());
    for (const SyncProvenanceRecord& row : database->syncRecords().provenanceForSource(peer.uuid))
        EXPECT_EQ(row.orphanedAt.has_value(), row.songID == QStringLiteral("here-A.mp3")) << row.songID.toStdString();
}

TEST_F(SubscribeSessionsTest, MirroredDeletionsRemoveOnlyUneditedDeliveriesAndOptionsSetDuringARunStay)
{
    Record relationship = subscribed();
    subscriptions->setOptions(relationship.id, true, false);
    relationship.lastSessionAt = QDateTime::currentDateTimeUtc().addDays(-1);
    subscriptions->recordSession(relationship.id, *relationship.lastSessionAt, std::nullopt);
    delivered(QStringLiteral("A"));
    delivered(QStringLiteral("B"));
    database->fieldVersions().recordFieldVersions(QStringLiteral("here-B.mp3"), {QStringLiteral("title")},
                                                  QDateTime::currentDateTimeUtc(), QStringLiteral("HERE"));
    ASSERT_TRUE(sessions->syncNow(stored()));
    answerManifest(QStringList{QStringLiteral("C")});
    ASSERT_EQ(local->deleted.size(), 1u);
    EXPECT_EQ(local->deleted.front()->title(), QStringLiteral("A"));
    EXPECT_EQ(fetchedTitles(), QStringList{QStringLiteral("C")});
    // The user turns "prefer higher quality" on while the songs come.
    subscriptions->setOptions(relationship.id, true, true);
    transferEnded();
    EXPECT_EQ(stored().lastSessionSummary, QStringLiteral("1 songs added, 1 songs removed"));
    EXPECT_TRUE(stored().preferHigherQuality);
    EXPECT_TRUE(stored().mirrorDeletions);
}

TEST_F(SubscribeSessionsTest, SongsAreMatchedByIdentityNeverByTheIdentifierAnotherDeviceChose)
{
    // The device names a different song exactly as a local one is named.
    LibraryManifest manifest = manifestOf({QStringLiteral("E"), QStringLiteral("A")});
    manifest.songs[0].identifier = QStringLiteral("here-B.mp3");
    SyncPlanInput input;
    input.localManifest = LocalLibraryManifest::make(local->songs, 1, 1, true, QStringLiteral("HERE"));
    input.remoteManifest = manifest;
    const Tolva::SyncPlan plan = planSubscription(input);
    ASSERT_EQ(plan.toFetch.size(), 1);
    EXPECT_EQ(plan.toFetch.front().title, QStringLiteral("E"));
}

TEST_F(SubscribeSessionsTest, ASourceWithoutAManifestIsLeftAloneForAnHour)
{
    subscribed();
    link->peers.front().supportsSyncV2 = true;
    sessions->runDue();
    settle();
    ASSERT_EQ(link->manifestRequests, 1);
    answerManifest(std::nullopt);
    EXPECT_FALSE(sessions->isRunning(peer.uuid));
    EXPECT_FALSE(stored().lastSessionAt);

    // The end's own announcement, and every due check within the hour, leave it alone.
    sessions->runDue();
    settle();
    time.advanceSeconds(59 * 60);
    sessions->runDue();
    settle();
    EXPECT_EQ(link->manifestRequests, 1);
    time.advanceSeconds(2 * 60);
    sessions->runDue();
    settle();
    EXPECT_EQ(link->manifestRequests, 2);
}

TEST_F(SubscribeSessionsTest, ADeviceThatNeverAnswersIsGivenUpAndItsLateManifestIgnored)
{
    subscribed();
    ASSERT_TRUE(sessions->syncNow(stored()));
    auto late = link->manifestAsked;
    time.advanceSeconds(SubscribeSessions::manifestTimeoutSeconds - 1);
    EXPECT_TRUE(sessions->isRunning(peer.uuid));
    time.advanceSeconds(2);
    settle();
    EXPECT_FALSE(sessions->isRunning(peer.uuid));
    late(manifestOf({QStringLiteral("C")}));
    settle();
    EXPECT_TRUE(prompts->shown.empty());
    EXPECT_TRUE(link->fetched.isEmpty());
}

TEST_F(SubscribeSessionsTest, ADeviceUnpairedDuringARunChangesNothing)
{
    struct Case {
        const char* name;
        bool duringPreview; // else while its manifest is awaited
    };
    for (const Case& each : {Case{"awaiting the manifest", false}, Case{"on the preview", true}}) {
        SCOPED_TRACE(each.name);
        subscribed();
        delivered(QStringLiteral("A"));
        link->statuses.insert(peer.fingerprint, Multipeer::Status::paired);
        prompts->shown.clear();
        ASSERT_TRUE(sessions->syncNow(stored()));
        if (!each.duringPreview)
            link->statuses.insert(peer.fingerprint, Multipeer::Status::none);
        answerManifest(QStringList{QStringLiteral("C")});
        if (each.duringPreview) {
            link->statuses.insert(peer.fingerprint, Multipeer::Status::none);
            press(QStringLiteral("Subscribe.Preview.Title"));
        } else {
            EXPECT_FALSE(prompts->last(QStringLiteral("Subscribe.Preview.Title")));
        }
        EXPECT_TRUE(link->fetched.isEmpty());
        EXPECT_FALSE(sessions->isRunning(peer.uuid));
        EXPECT_FALSE(stored().lastSessionAt);
        EXPECT_FALSE(database->syncRecords().provenanceForSource(peer.uuid).front().orphanedAt);
    }
    // Not trusted here, a run does not even ask.
    const int asked = link->manifestRequests;
    EXPECT_TRUE(sessions->syncNow(stored()));
    EXPECT_EQ(link->manifestRequests, asked);
}

TEST_F(SubscribeSessionsTest, AnswersNobodyAwaitsAreDropped)
{
    // A grant after the user stopped waiting records nothing.
    sessions->subscribe(peer);
    press(QStringLiteral("Subscribe.Confirm.Title"));
    ASSERT_TRUE(link->subscribeAsked);
    press(SubscribeSessions::waitingTitle());
    std::exchange(link->subscribeAsked, {})(true);
    settle();
    EXPECT_FALSE(subscriptions->relationshipFor(peer.uuid));

    // A manifest for a run the user cancelled changes nothing, though it arrives.
    subscribed();
    ASSERT_TRUE(sessions->syncNow(stored()));
    auto late = link->manifestAsked;
    answerManifest(QStringList{QStringLiteral("C")});
    press(QStringLiteral("Subscribe.Preview.Title"), false);
    EXPECT_FALSE(sessions->isRunning(peer.uuid));
    late(manifestOf({QStringLiteral("C")}));
    settle();
    EXPECT_TRUE(link->fetched.isEmpty());
    EXPECT_FALSE(stored().lastSessionAt);
}

TEST_F(SubscribeSessionsTest, AGrantStoresTheSubscriptionAndRunsItAtOnceAnUntrustedDeviceIsTrustedFirst)
{
    link->statuses.insert(peer.fingerprint, Multipeer::Status::none);
    sessions->subscribe(peer);
    EXPECT_EQ(link->trustAsked, QStringList{peer.fingerprint});
    EXPECT_FALSE(link->subscribeAsked);
    // The user compared the codes and trusted the device: the request follows.
    link->statuses.insert(peer.fingerprint, Multipeer::Status::trusted);
    emit nearby->peerStatusChanged();
    settle();
    ASSERT_TRUE(link->subscribeAsked);
    std::exchange(link->subscribeAsked, {})(true);
    settle();
    EXPECT_TRUE(prompts->dismissed.contains(SubscribeSessions::waitingTitle()));
    const std::optional<Record> saved = subscriptions->relationshipFor(peer.uuid);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->state, Record::State::active);
    EXPECT_EQ(saved->displayName, peer.displayName);
    EXPECT_TRUE(sessions->isRunning(peer.uuid));
    EXPECT_EQ(link->manifestRequests, 1);
}

} // namespace SubscribeSessionsCases
