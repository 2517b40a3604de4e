// A sync run against a fake device: the pull, one run at a time, time-outs, a pairing that ends
// mid-run, a library that does not read, and what a finished run leaves behind.
#include "TolvaCore/Sync/LibrarySynchronizer.h"

#include "Support/VirtualTime.h"
#include "SyncRunFakes.h"

#include "TolvaCore/Sync/SyncProfileStorage.h"

#include "TolvaKernel/Sync/LibraryManifest.h"
#include "VeskKitCore/Dispatch/Dispatch.h"

#include <gtest/gtest.h>

namespace LibrarySynchronizerCases {

using namespace SyncRunFakes;

// Both sides have A; B is only here and C only there. The device also likes A and keeps it in the
// playlist "Road". A full mirror run therefore fetches C, likes A, makes "Road" and deletes B, and
// the tests below check which of these steps happen.
class LibrarySynchronizerTest : public testing::Test {
public:
    void SetUp() override
    {
        link->paired.insert(QStringLiteral("THERE"));
        profiles = SyncProfileStorage::open(folder.filePath(QStringLiteral("profiles.json")));
        synchronizer = LibrarySynchronizer::make(link, local, profiles);
        local->songs = localSongs({QStringLiteral("A"), QStringLiteral("B")});
        SongList there = remoteSongs({QStringLiteral("A"), QStringLiteral("C")});
        there[0]->setFavorite(true);
        // The playlist holds the device's own song object, so a run has to find the local song
        // that matches it.
        remote = libraryOf(there, {std::make_shared<Playlist>(QStringLiteral("Road"), SongList{there[0]})});
    }
    // Work still queued is run while the members it uses are alive.
    void TearDown() override { settle(); }

    // The plan is made on the background queue and applied on the main one.
    void settle()
    {
        // Each round runs the main queue, then waits for the background one, since a step on one
        // side may queue the next on the other.
        for (int i = 0; i < 4; ++i) {
            time.runPending();
            VeskKitCore::waitForBackgroundWork();
        }
        // Runs what the last background step posted back to the main queue.
        time.runPending();
    }

    TestSupport::VirtualTime time;
    QTemporaryDir folder;
    std::shared_ptr<FakeLink> link = std::make_shared<FakeLink>();
    std::shared_ptr<FakeLocal> local = std::make_shared<FakeLocal>();
    std::shared_ptr<SyncProfileStorage> profiles;
    std::shared_ptr<LibrarySynchronizer> synchronizer;
    std::shared_ptr<const PortableLibrary> remote;
};

TEST_F(LibrarySynchronizerTest, APullAsksForTheManifestThenTheLibraryAndAppliesThePlan)
{
    SyncProfile profile = profileOf(SyncMode::mirror);
    profiles->update(profile);
    // No answer comes by itself: the fake link keeps the callbacks, and the test calls them when
    // the device is meant to reply.
    ASSERT_EQ(synchronizer->pullAndRun(partner(), {SyncRequest::Kind::profile, false, profile, {}}),
              LibrarySynchronizer::Start::started);
    // An assertion, because calling an empty std::function would throw.
    ASSERT_TRUE(link->manifestAsked);
    EXPECT_FALSE(link->libraryAsked);
    // A device without a manifest to offer is still asked for its library.
    link->manifestAsked(std::nullopt);
    ASSERT_TRUE(link->libraryAsked);
    link->libraryAsked(remote, false);
    settle();

    EXPECT_FALSE(synchronizer->isRunning());
    EXPECT_EQ(fileNamesOf(link->fetched), QStringList{QStringLiteral("there-C.mp3")});
    EXPECT_TRUE(local->songs[0]->isFavorite());
    ASSERT_EQ(local->playlists.size(), 1u);
    // The playlist must hold the local A, not the device's object of the same title.
    EXPECT_EQ(local->playlists[0]->songs(), SongList{local->songs[0]});
    EXPECT_EQ(local->deleted, SongList{local->songs[1]});
    EXPECT_EQ(link->phases().back(), SyncPhase::complete);
    const auto stamped = profiles->profileFor(QStringLiteral("THERE"));
    ASSERT_TRUE(stamped && stamped->lastSyncDate);
    // A and C; the deleted B is not counted.
    EXPECT_EQ(stamped->lastSyncSongCount, 2);

    // An idle second run: nothing more to fetch, the playlist is not made twice, nothing more deleted.
    local->songs = {local->songs[0], song(QStringLiteral("here-C.mp3"), QStringLiteral("C"))};
    // The fakes' records are emptied so that the checks below see the second run alone. The local
    // songs are now what the first run should have left: A and the fetched C.
    local->deleted.clear();
    link->fetched.clear();
    // run() is handed the library directly, so no manifest or library is asked for.
    ASSERT_EQ(synchronizer->run(partner(), {SyncRequest::Kind::profile, false, profile, {}}, remote),
              LibrarySynchronizer::Start::started);
    settle();
    EXPECT_TRUE(link->fetched.isEmpty());
    EXPECT_TRUE(local->deleted.empty());
    EXPECT_EQ(local->playlists.size(), 1u);
    EXPECT_EQ(link->phases().back(), SyncPhase::complete);
}

TEST_F(LibrarySynchronizerTest, OneRunAtATimeAndOnlyWithAPairedDevice)
{
    const SyncRequest oneWay{SyncRequest::Kind::oneWay, false, std::nullopt, {}};
    // The manifest is left unanswered, which keeps this run open while the next two calls are
    // turned away, whichever way they start.
    ASSERT_EQ(synchronizer->pullAndRun(partner(), oneWay), LibrarySynchronizer::Start::started);
    EXPECT_EQ(synchronizer->pullAndRun(partner(), oneWay), LibrarySynchronizer::Start::busy);
    EXPECT_EQ(synchronizer->run(partner(), oneWay, remote), LibrarySynchronizer::Start::busy);
    link->manifestAsked(std::nullopt);
    link->libraryAsked(remote, false);
    settle();
    EXPECT_FALSE(synchronizer->isRunning());

    link->paired.clear();
    link->reports.clear();
    const SyncRequest profile{SyncRequest::Kind::profile, false, profileOf(SyncMode::addOnly), {}};
    EXPECT_EQ(synchronizer->pullAndRun(partner(), profile), LibrarySynchronizer::Start::notPaired);
    // A refused start is also reported to the link, as a single failed phase with none before it.
    EXPECT_EQ(link->phases(), std::vector<SyncPhase>{SyncPhase::failed});
    EXPECT_FALSE(synchronizer->isRunning());
}

TEST_F(LibrarySynchronizerTest, ARestoreNeedsTrustOnlyWhereASyncNeedsPairing)
{
    // The device is trusted but not paired: too little for a one-way sync, enough for a restore.
    link->paired.clear();
    link->trusted.insert(QStringLiteral("THERE"));
    const SyncRequest oneWay{SyncRequest::Kind::oneWay, false, std::nullopt, {}};
    EXPECT_EQ(synchronizer->run(partner(), oneWay, remote), LibrarySynchronizer::Start::notPaired);
    const SyncRequest restore{SyncRequest::Kind::restore, false, std::nullopt, {}};
    ASSERT_EQ(synchronizer->run(partner(), restore, remote), LibrarySynchronizer::Start::started);
    settle();
    EXPECT_EQ(fileNamesOf(link->fetched), QStringList{QStringLiteral("there-C.mp3")});

    link->fetched.clear();
    link->trusted.clear(); // trust ended while the plan was made: nothing is fetched
    // With neither pairing nor trust, the restore is refused at the start.
    ASSERT_EQ(synchronizer->run(partner(), restore, remote), LibrarySynchronizer::Start::notPaired);
    link->trusted.insert(QStringLiteral("THERE"));
    ASSERT_EQ(synchronizer->run(partner(), restore, remote), LibrarySynchronizer::Start::started);
    // The run has started but its plan is not applied before settle(), so trust must be looked at
    // again right before fetching.
    link->trusted.clear();
    settle();
    EXPECT_TRUE(link->fetched.isEmpty());
    EXPECT_FALSE(synchronizer->isRunning());
}

TEST_F(LibrarySynchronizerTest, ASilentDeviceFailsTheRunAfterItsTimeOut)
{
    struct Case {
        const char* name;
        bool answerManifest;
    };
    // The first case stops at the manifest, the second answers it and stops at the library, so
    // both waits are covered.
    for (const Case c : {Case{"no manifest", false}, Case{"no library", true}}) {
        link->reports.clear();
        // Callbacks left from the case before would make the checks for a late answer call into an
        // old run.
        link->manifestAsked = {};
        link->libraryAsked = {};
        ASSERT_EQ(synchronizer->pullAndRun(partner(), {SyncRequest::Kind::oneWay, false, std::nullopt, {}}),
                  LibrarySynchronizer::Start::started)
            << c.name;
        if (c.answerManifest)
            link->manifestAsked(std::nullopt);
        // One second short of the limit the run still waits; two more put it one second past, and
        // it has failed.
        time.advanceSeconds(LibrarySynchronizer::requestTimeoutSeconds - 1);
        EXPECT_TRUE(synchronizer->isRunning()) << c.name;
        time.advanceSeconds(2);
        EXPECT_FALSE(synchronizer->isRunning()) << c.name;
        EXPECT_EQ(link->phases().back(), SyncPhase::failed) << c.name;
        // What comes late changes nothing.
        if (link->libraryAsked)
            link->libraryAsked(remote, false);
        // Gives a late library the chance to be planned and applied, which must not happen once
        // the run has failed. In the first case none was asked for, so nothing arrives late.
        settle();
        EXPECT_TRUE(link->fetched.isEmpty()) << c.name;
    }
    // The link is told to give up once per timed-out run, and there were two.
    EXPECT_EQ(link->abandoned, 2);
}

TEST_F(LibrarySynchronizerTest, NothingMovesWhenThePairingOrTheLibraryGoesMidRun)
{
    struct Case {
        const char* name;
        // Before the run starts, or while its plan is made.
        std::function<void(LibrarySynchronizerTest&)> before;
        // Called after run() returned but before settle(), so the run is under way and nothing has
        // been applied.
        std::function<void(LibrarySynchronizerTest&)> during;
    };
    const auto nothing = [](LibrarySynchronizerTest&) {};
    const Case cases[] = {
        {"unpaired while planning", nothing, [](LibrarySynchronizerTest& t) { t.link->paired.clear(); }},
        {"the library does not read", [](LibrarySynchronizerTest& t) { t.local->unreadable = true; }, nothing},
        {"the device disconnects", nothing, [](LibrarySynchronizerTest& t) { t.synchronizer->peerDisconnected(partner()); }},
    };
    for (const Case& c : cases) {
        // The first case clears the pairing and the second makes the library unreadable, so both
        // are put back for each case.
        link->paired = {QStringLiteral("THERE")};
        local->unreadable = false;
        link->reports.clear();
        c.before(*this);
        // An unreadable library shows up when the plan is made, so even that run starts and fails
        // later.
        ASSERT_EQ(synchronizer->run(partner(), {SyncRequest::Kind::oneWay, false, std::nullopt, {}}, remote),
                  LibrarySynchronizer::Start::started);
        c.during(*this);
        settle();
        EXPECT_FALSE(synchronizer->isRunning()) << c.name;
        EXPECT_TRUE(link->fetched.isEmpty()) << c.name;
        EXPECT_TRUE(local->deleted.empty()) << c.name;
        // A is liked on the device, so this shows that flags are held back as well as files and
        // deletions.
        EXPECT_FALSE(local->songs[0]->isFavorite()) << c.name;
        EXPECT_EQ(link->phases().back(), SyncPhase::failed) << c.name;
    }
}

TEST_F(LibrarySynchronizerTest, PushedSongsJoinTheBaselineOnceTheDeviceConfirms)
{
    SyncProfile profile = profileOf(SyncMode::bidirectionalAdd);
    profiles->update(profile);
    ASSERT_EQ(synchronizer->run(partner(), {SyncRequest::Kind::profile, false, profile, {}}, remote),
              LibrarySynchronizer::Start::started);
    settle();
    // B is the song the device lacks; the mode adds in both directions, so it is sent and nothing
    // is deleted.
    EXPECT_EQ(fileNamesOf(link->pushed), QStringList{QStringLiteral("here-B.mp3")});
    // Sending is no proof of arrival: the finished run has written a baseline, but B stays out of
    // it and waits as a pending push.
    EXPECT_FALSE(profiles->profileFor(QStringLiteral("THERE"))->syncBaseline->contains(QStringLiteral("here-B.mp3")));
    // The confirmation moves the waiting name into the stored baseline and empties the pending
    // list.
    synchronizer->pushConfirmed(partner());
    EXPECT_TRUE(profiles->profileFor(QStringLiteral("THERE"))->syncBaseline->contains(QStringLiteral("here-B.mp3")));
    EXPECT_TRUE(synchronizer->pendingPush(QStringLiteral("THERE")).isEmpty());
}

// Choosing mirror asks the user first with what it would trash: a preview plans without acting or
// reporting, and gives the run's place back.
TEST_F(LibrarySynchronizerTest, APreviewHandsOverThePlanAndDoesNothing)
{
    SyncProfile profile = profileOf(SyncMode::mirror);
    profiles->update(profile);
    std::optional<SyncPlan> previewed;
    // Counted so that a second call of the callback would show, not just a missing one.
    int answers = 0;
    const auto done = [&](std::optional<SyncPlan> plan, const QString&) {
        ++answers;
        previewed = std::move(plan);
    };
    ASSERT_EQ(synchronizer->preview(partner(), {SyncRequest::Kind::profile, false, profile, {}}, done),
              LibrarySynchronizer::Start::started);
    // A preview takes the same single place as a run, so a run cannot start until it has answered.
    EXPECT_EQ(synchronizer->pullAndRun(partner(), {SyncRequest::Kind::profile, false, profile, {}}),
              LibrarySynchronizer::Start::busy);
    link->manifestAsked(std::nullopt);
    link->libraryAsked(remote, false);
    settle();

    ASSERT_EQ(answers, 1);
    ASSERT_TRUE(previewed);
    // The plan is the one a mirror run would carry out: C is lacking here and B would be deleted.
    EXPECT_EQ(previewed->lacking, 1);
    EXPECT_EQ(titlesOf(previewed->deletions), QStringList{QStringLiteral("B")});
    EXPECT_TRUE(link->reports.empty());
    EXPECT_TRUE(link->fetched.isEmpty());
    EXPECT_TRUE(local->deleted.empty());
    EXPECT_TRUE(local->playlists.empty());
    EXPECT_FALSE(local->songs[0]->isFavorite());
    // The stored profile is untouched, so a preview does not pass for a sync that took place.
    EXPECT_FALSE(profiles->profileFor(QStringLiteral("THERE"))->lastSyncDate);
    EXPECT_FALSE(synchronizer->isRunning());
}

TEST_F(LibrarySynchronizerTest, APreviewThatCannotBeMadeSaysWhyToItsCallerOnly)
{
    const SyncRequest request{SyncRequest::Kind::profile, false, profileOf(SyncMode::mirror), {}};
    QString failure;
    std::optional<SyncPlan> previewed;
    const auto done = [&](std::optional<SyncPlan> plan, const QString& why) {
        previewed = std::move(plan);
        failure = why;
    };
    ASSERT_EQ(synchronizer->preview(partner(), request, done), LibrarySynchronizer::Start::started);
    link->manifestAsked(std::nullopt);
    // No library, and the flag set that says the device declined; the caller gets that as text in
    // place of a plan.
    link->libraryAsked(nullptr, true);
    settle();
    EXPECT_FALSE(previewed);
    EXPECT_EQ(failure, QStringLiteral("Library request declined"));
    EXPECT_TRUE(link->reports.empty());
    EXPECT_FALSE(synchronizer->isRunning());

    link->paired.clear();
    // Unlike pullAndRun(), which reports a failed phase for an unpaired device, a preview answers
    // with its return value and leaves the link's reports empty.
    EXPECT_EQ(synchronizer->preview(partner(), request, done), LibrarySynchronizer::Start::notPaired);
    EXPECT_TRUE(link->reports.empty());
}

} // namespace LibrarySynchronizerCases
