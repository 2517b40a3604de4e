// Library updates: gated when too soon or unchanged, one per pass, ended by a watchdog, likes never lost.
#include "LibraryWritesFixture.h"

#include "TolvaCore/Library/LibraryStateForTests.h"
#include "TolvaCore/Library/Tally/KeptTally.h"
#include "TolvaCore/References/SongRefManager.h"

#include <thread>

namespace LibraryWritesTesting {
namespace {

using Kind = LibraryRemovalDecision::Kind;

// Each test begins with a library that has already run one update, then steers the next one
// through the test clock, the change fingerprint and the container held by updateHelper. With a
// container in place the update ends during settle(). With the container reset it gets no result
// and stays open until deliver() or the watchdog ends it, which lets a test look at the library in
// the middle of an update.
class LibraryUpdatesTest : public LibraryWritesTest {
protected:
    void SetUp() override { makeLibrary(); }

    // Leaves the 5-second gate behind and moves the fingerprint, so the next request may start.
    void allowNextUpdate()
    {
        time.advanceSeconds(6);
        // Both steps are needed: enough time without a moved fingerprint, or a moved fingerprint
        // too soon, still leaves the request skipped.
        library->bumpChangeFingerprint();
    }

    void requestAndRun()
    {
        library->updates().setNeedsUpdate();
        settle();
    }

    void runUpdateWith(const LibraryUpdateContainer& container)
    {
        // Set before the request, because the update that settle() runs takes its result from
        // here.
        updateHelper->container = container;
        allowNextUpdate();
        requestAndRun();
    }

    // Gives the asset URLs of the first `count` ids. Neither step is checked, so `count` must not
    // exceed the number of ids and each of those ids must belong to a stored song.
    std::vector<QUrl> urlsOf(const std::vector<QString>& ids, std::size_t count)
    {
        std::vector<QUrl> urls;
        for (std::size_t index = 0; index < count; ++index)
            urls.push_back(library->lookups().songForId(ids[index])->assetUrl());
        return urls;
    }
};

// Building the library alone accounts for this update. Later tests that compare the counter with a
// plain number include it: 2 there means one further update, 3 means two.
TEST_F(LibraryUpdatesTest, TheFirstUpdateRanAndFinished)
{
    EXPECT_EQ(updateHelper->updates.load(), 1);
    EXPECT_FALSE(library->isUpdating());
    EXPECT_TRUE(library->updates().lastUpdateCompletionTime().has_value());
    EXPECT_EQ(updateHelper->resets.load(), 1);
}

// A request starts an update only when enough time has passed and the fingerprint has moved. After
// 3 s with a change it is skipped, after 6 s with a change it starts, and after 6 s without one it
// is skipped.
TEST_F(LibraryUpdatesTest, GatesSkipRequestsTooSoonOrWithoutChange)
{
    struct Case {
        double secondsAfterLastUpdate;
        bool fingerprintMoved;
        bool starts;
    };
    const Case cases[] = {{3, true, false}, {6, true, true}, {6, false, false}};
    for (const Case& scenario : cases) {
        // Counted afresh for each case, because the closing request of the case before also runs
        // an update.
        const int before = updateHelper->updates.load();
        time.advanceSeconds(scenario.secondsAfterLastUpdate);
        if (scenario.fingerprintMoved)
            library->bumpChangeFingerprint();
        requestAndRun();
        EXPECT_EQ(updateHelper->updates.load() - before, scenario.starts ? 1 : 0)
            << scenario.secondsAfterLastUpdate << " s, moved " << scenario.fingerprintMoved;
        // Ten seconds and a moved fingerprint open both gates, so an update runs whatever the case
        // did, and the next case measures its seconds from that completion.
        time.advanceSeconds(10); // the next case starts from an old completion
        library->bumpChangeFingerprint();
        requestAndRun();
    }
}

// Both requests arrive before settle() runs any work, so they fold into one update. The total is
// 2: the one from the set-up and this one.
TEST_F(LibraryUpdatesTest, TwoRequestsInOnePassStartOneUpdate)
{
    allowNextUpdate();
    library->updates().setNeedsUpdate();
    library->updates().setNeedsUpdate();
    settle();
    EXPECT_EQ(updateHelper->updates.load(), 2);
}

// Only one second has passed and the fingerprint has not moved, so a plain request would be
// skipped here. The first argument alone turns on both the full and the file rescan and clears the
// artwork once.
TEST_F(LibraryUpdatesTest, AUserRequestPassesBothGatesAndItsFlagsLastOneUpdate)
{
    // Without a result the update stays open, so its flags can be read before the end of the
    // update drops them.
    updateHelper->container.reset();
    time.advanceSeconds(1);
    library->updates().requestUpdate(true, false, false, false);
    settle();
    EXPECT_EQ(updateHelper->updates.load(), 2);
    EXPECT_TRUE(updateHelper->userRequests().fullRescan);
    EXPECT_TRUE(updateHelper->userRequests().fileRescan);
    EXPECT_EQ(artwork->clears.load(), 1);

    // Ending the update clears the flags; otherwise the next automatic update would repeat the
    // full rescan.
    updateHelper->deliver(streamed(0));
    settle();
    EXPECT_FALSE(library->isUpdating());
    EXPECT_FALSE(updateHelper->userRequests().fullRescan);
}

// Follows an update that never hears back: a batch extends its deadline, the watchdog ends it, a
// late result is dropped, and a new update can still start.
TEST_F(LibraryUpdatesTest, AnUpdateWithoutResultEndsAfterTheWatchdogAndLateResultsAreIgnored)
{
    updateHelper->container.reset();
    allowNextUpdate();
    requestAndRun();
    ASSERT_TRUE(library->isUpdating());

    // A streamed batch is a sign of life and moves the deadline.
    time.advanceSeconds(1000);
    // Even an empty batch counts. The next check comes 1000 s plus the watchdog time less 10 s
    // after the start, well past the first deadline, so the update can only still be running
    // because the deadline was counted again from here.
    library->updates().persistChangesTo({});
    time.advanceSeconds(LibraryUpdates::updateWatchdogSeconds - 10);
    EXPECT_TRUE(library->isUpdating());
    // Now 10 s past the moved deadline.
    time.advanceSeconds(20);
    EXPECT_FALSE(library->isUpdating());

    // The update this result belongs to is over, so its song must not be written: the row count
    // stays 0.
    updateHelper->deliver(importing({importedSong(QStringLiteral("late.mp3"))}));
    settle();
    EXPECT_EQ(rowCount(), 0);

    updateHelper->container = streamed(0);
    allowNextUpdate();
    requestAndRun();
    // Three in all: the set-up's, the one the watchdog ended and this one. An update ended by the
    // watchdog does not block those after it.
    EXPECT_EQ(updateHelper->updates.load(), 3);
    EXPECT_FALSE(library->isUpdating());
}

// A like stored while an update runs reaches the lists once the update ends, even an update ended by its
// watchdog, which runs no lists of its own.
TEST_F(LibraryUpdatesTest, ALikeStoredDuringAnUpdateReachesTheListsWhenItEnds)
{
    const auto ids = storeSongs(1);
    const SongPtr song = library->lookups().songForId(ids[0]);
    // Declared before `listening`, whose callback holds a reference to it, so that it is destroyed
    // after the handle.
    std::vector<KeptTally::Noted> heard;
    auto listening = KeptTally::of(library)->listen(
        [&](KeptTally::Noted noted, const std::optional<LibraryChangePayload>&) { heard.push_back(noted); });
    updateHelper->container.reset();
    allowNextUpdate();
    requestAndRun();
    ASSERT_TRUE(library->isUpdating());
    // Drops whatever was noted while the update started, so that only the like can fill the list
    // from here on.
    heard.clear();

    library->mutations().didModifySong(song, LibraryEntityModificationReason::favorite);
    settle();
    // While the update runs the note is held back, not lost.
    EXPECT_TRUE(heard.empty());
    time.advanceSeconds(LibraryUpdates::updateWatchdogSeconds + 10);
    settle();
    ASSERT_FALSE(library->isUpdating());
    // Exactly one note, of the user data kind: the held like is handed on once, although no result
    // ever arrived.
    EXPECT_EQ(heard, std::vector<KeptTally::Noted>{KeptTally::Noted::userData});
}

// No time passes after the request, so it is the failed start itself that ends the update, not the
// watchdog.
TEST_F(LibraryUpdatesTest, AnUpdateThatCannotStartEndsAtOnce)
{
    updateHelper->failToStart = true;
    allowNextUpdate();
    requestAndRun();
    EXPECT_FALSE(library->isUpdating());
}

// An empty container is a result, unlike a reset one, so the update does finish. Finding no songs
// at all must not be read as an order to remove the three stored ones.
TEST_F(LibraryUpdatesTest, EmptySourcesNeverEmptyALibrary)
{
    storeSongs(3);
    runUpdateWith({});
    EXPECT_EQ(rowCount(), 3);
    EXPECT_FALSE(library->isUpdating());
}

// Goes through a whole import: both rows are stored, the last announcement asks for a full
// refresh, and the last progress reported is the convergence phase at 1.0.
TEST_F(LibraryUpdatesTest, ImportedSongsAreWrittenAndAnnounced)
{
    runUpdateWith(importing({importedSong(QStringLiteral("a.mp3")), importedSong(QStringLiteral("b.mp3"))}));
    EXPECT_EQ(rowCount(), 2);
    ASSERT_FALSE(announcements.empty());
    EXPECT_EQ(announcements.back().changeKind(), LibraryChangePayload::ChangeKind::fullRefresh);
    EXPECT_EQ(updateHelper->progress.back(), std::make_pair(LibraryUpdatePhase::convergence, 1.0));
}

// A streamed result of no songs leaves both the rows and the convergence fingerprint as they were,
// yet still closes the update.
TEST_F(LibraryUpdatesTest, AStreamedUpdateWithoutSongsChangesNothingAndFinishes)
{
    storeSongs(2);
    const auto fingerprint = library->updates().lastConvergenceFingerprint();
    runUpdateWith(streamed(0));
    EXPECT_EQ(rowCount(), 2);
    EXPECT_EQ(library->updates().lastConvergenceFingerprint(), fingerprint);
    EXPECT_FALSE(library->isUpdating());
}

// No stored song is at the one URL to keep, so all 50 would go. A backup is asked for once in each
// case, and its outcome decides: success and skipped let the removal go on, while failed leaves
// all 50 rows.
TEST_F(LibraryUpdatesTest, AnIntentionalChangeToAnEmptyFolderBacksUpThenEmptiesTheLibrary)
{
    struct Case {
        LibraryBackingUp::Outcome::Kind backup;
        qint64 rowsLeft;
    };
    const Case cases[] = {{LibraryBackingUp::Outcome::Kind::success, 0},
                          {LibraryBackingUp::Outcome::Kind::skipped, 0},
                          {LibraryBackingUp::Outcome::Kind::failed, 50}};
    for (const Case& scenario : cases) {
        // Each case needs exactly 50 rows, whatever the one before left behind.
        LibraryTesting::onDatabaseQueue(*library, [&] { database()->writes().deleteAllSongs(); });
        const auto ids = storeSongs(50);
        backups->outcome.kind = scenario.backup;
        const int backupsBefore = backups->count();
        updateHelper->container = keeping({QUrl::fromLocalFile(QStringLiteral("/elsewhere/x.mp3"))});
        allowNextUpdate();
        library->updates().requestUpdate(false, true, false, true);
        settle();
        EXPECT_EQ(backups->count() - backupsBefore, 1);
        EXPECT_EQ(rowCount(), scenario.rowsLeft) << static_cast<int>(scenario.backup);
        EXPECT_FALSE(library->isUpdating());
    }
}

// Makes the same request as the folder change above, but with the folder lost. Five songs are too
// few for the all-songs rule, so only the lost folder can have kept them. The refusal comes before
// the backup step, so no backup is asked for.
TEST_F(LibraryUpdatesTest, NothingIsRemovedWhileTheLibraryFolderIsOutOfReach)
{
    storeSongs(5);
    loseLibraryFolder();
    updateHelper->container = keeping({QUrl::fromLocalFile(QStringLiteral("/x.mp3"))});
    allowNextUpdate();
    library->updates().requestUpdate(false, true, false, true);
    settle();
    EXPECT_EQ(rowCount(), 5);
    EXPECT_EQ(backups->count(), 0);
}

// Calls the reconcile step directly, without an update around it. More than 10 removals that are
// also more than half of the songs need a backup first: 11 of 20 does, 10 of 15 and 11 of 22 do
// not. Losing all of more than 10 songs is refused outright unless the folder change was
// intentional, and then the backup decides.
TEST_F(LibraryUpdatesTest, ReconcileKeepsWhatTheSafeguardProtects)
{
    struct Case {
        int songs;
        int kept;
        bool intentional;
        LibraryBackingUp::Outcome::Kind backup;
        std::size_t expected;
        int backupsAsked;
    };
    using BackupKind = LibraryBackingUp::Outcome::Kind;
    const Case cases[] = {
        {10, 0, false, BackupKind::success, 0, 0},  // below the all-songs rule
        {11, 0, false, BackupKind::success, 11, 0}, // everything gone: a folder failure
        {11, 0, true, BackupKind::success, 0, 1},
        {11, 0, true, BackupKind::skipped, 0, 1},
        {11, 0, true, BackupKind::failed, 11, 1},
        {20, 9, false, BackupKind::success, 9, 1},  // 11 of 20
        {20, 9, false, BackupKind::failed, 20, 1},
        {15, 5, false, BackupKind::success, 5, 0},  // 10 removals only
        {22, 11, false, BackupKind::success, 11, 0}, // not more than half
    };
    for (const Case& scenario : cases) {
        LibraryTesting::onDatabaseQueue(*library, [&] { database()->writes().deleteAllSongs(); });
        LibraryTesting::bumpEntityVersion(*library);
        const auto ids = storeSongs(scenario.songs);
        // No update runs here to carry the user's flags, so they are placed in the helper, once
        // per case, before the call.
        updateHelper->setUserRequests(intentionalFolderChange(scenario.intentional));
        backups->outcome.kind = scenario.backup;
        const int before = backups->count();
        // None: every song stays.
        const std::vector<QUrl> kept = urlsOf(ids, static_cast<std::size_t>(scenario.kept));
        const std::optional<SongList> result = library->updates().reconcileKeeping(kept);
        for (const SongPtr& song : result.value_or(SongList()))
            EXPECT_NE(std::find(kept.begin(), kept.end(), song->assetUrl()), kept.end()) << song->identifier().toStdString();
        // No list in the result means that nothing was removed, so it counts as all the songs of
        // the case. An empty list is different: it means that none was kept.
        EXPECT_EQ(result ? result->size() : static_cast<std::size_t>(scenario.songs), scenario.expected) << scenario.songs << " songs, " << scenario.kept << " kept";
        EXPECT_EQ(backups->count() - before, scenario.backupsAsked) << scenario.songs << " songs, " << scenario.kept;
    }
}

// The first two numbers are the removed and total songs that depend on the folder, the last two
// the same for the whole library. In the last call 0 of 3 and 2 of 5 means that both removed songs
// come from the system library.
TEST_F(LibraryUpdatesTest, RemovalDecisionsCarryTheirReasons)
{
    EXPECT_EQ(library->safeguard().removalDecision(11, 20, 11, 20),
              LibraryRemovalDecision::backUpFirst(QStringLiteral("Large removal detected (11/20 songs)")));
    EXPECT_EQ(library->safeguard().removalDecision(11, 11, 11, 11).kind, Kind::refuse);
    EXPECT_EQ(library->safeguard().removalDecision(10, 15, 10, 15), LibraryRemovalDecision::proceed());
    EXPECT_EQ(library->safeguard().removalDecision(0, 3, 0, 3), LibraryRemovalDecision::proceed());
    loseLibraryFolder();
    // One song of three is far below the limits for a backup, yet with the folder lost it is
    // refused.
    EXPECT_EQ(library->safeguard().removalDecision(1, 3, 1, 3).kind, Kind::refuse);
    // Only system-library songs go: the folder does not matter.
    EXPECT_EQ(library->safeguard().removalDecision(0, 3, 2, 5), LibraryRemovalDecision::proceed());
}

// With the database closed the stored songs cannot be read. An empty list instead of the error
// would look like a library that has nothing left to keep.
TEST_F(LibraryUpdatesTest, AFailedReadIsAnErrorNeverAnEmptyLibrary)
{
    storeSongs(3);
    library->closeDatabaseForRestore();
    EXPECT_THROW(library->updates().reconcileKeeping({}), LibraryError);
}

// The last check guards against a fingerprint that ignores its input: leaving one song out must
// change it.
TEST_F(LibraryUpdatesTest, TheConvergenceFingerprintIgnoresOrder)
{
    const SongList songs{importedSong(QStringLiteral("a.mp3")), importedSong(QStringLiteral("b.mp3"))};
    const SongList reversed{songs[1], songs[0]};
    EXPECT_EQ(LibraryUpdates::convergenceFingerprint(songs), LibraryUpdates::convergenceFingerprint(reversed));
    EXPECT_NE(LibraryUpdates::convergenceFingerprint(songs), LibraryUpdates::convergenceFingerprint({songs[0]}));
}

// The same object with the same URL is measured twice, so the title has to be part of the
// fingerprint. Without it an update would miss tags edited in place.
TEST_F(LibraryUpdatesTest, ASongReTaggedInPlaceChangesTheConvergenceFingerprint)
{
    const auto song = importedSong(QStringLiteral("a.mp3"));
    const std::int64_t before = LibraryUpdates::convergenceFingerprint({song});
    song->setTitle(QStringLiteral("Renamed by another tagger"));
    EXPECT_NE(LibraryUpdates::convergenceFingerprint({song}), before);
}

// The second import brings the same URL with another title. The set of URLs is unchanged, so a
// rebuild decided by URLs alone would not happen and the generation would stand still.
TEST_F(LibraryUpdatesTest, ARetaggedSongKeepingItsURLRebuildsTheReferences)
{
    runUpdateWith(importing({importedSong(QStringLiteral("a.mp3"))}));
    const auto retagged = importedSong(QStringLiteral("a.mp3"));
    retagged->setTitle(QStringLiteral("New title"));
    const auto rebuildsBefore = library->songRefs()->generation();
    runUpdateWith(importing({retagged}));
    // The rebuild resolves on the background queue and finishes on the main queue.
    for (int round = 0; round < 200 && library->songRefs()->generation() == rebuildsBefore; ++round) {
        // The background queue needs real time, which the test clock does not give it. The loop
        // stops as soon as the generation moves and gives up after 200 rounds of 5 ms, about a
        // second of waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        settle();
    }
    EXPECT_GT(library->songRefs()->generation(), rebuildsBefore);
}

// The second batch comes one second after the first, inside the two-second pause. Both are written
// and both report completion without an error, but only the first has been announced by then.
TEST_F(LibraryUpdatesTest, StreamedBatchesAreAnnouncedAtMostEveryTwoSeconds)
{
    const auto first = importedSong(QStringLiteral("one.mp3"));
    const auto second = importedSong(QStringLiteral("two.mp3"));
    std::vector<std::optional<LibraryError>> completions;
    const auto record = [&](const std::optional<LibraryError>& failure) { completions.push_back(failure); };
    announcements.clear();
    library->updates().persistChangesTo({first}, record);
    settle();
    time.advanceSeconds(1);
    library->updates().persistChangesTo({second}, record);
    settle();
    EXPECT_EQ(rowCount(), 2);
    ASSERT_EQ(completions.size(), 2u);
    // Each completion holds an optional error, so false here means that neither batch failed.
    EXPECT_FALSE(completions[0] || completions[1]);
    ASSERT_EQ(announcements.size(), 1u);
    EXPECT_EQ(announcements[0].changedSongIDs(), QSet<QString>{first->identifier()});
}

TEST_F(LibraryUpdatesTest, ABatchThatCannotBeWrittenIsReportedNotAnnounced)
{
    library->closeDatabaseForRestore();
    announcements.clear();
    std::optional<LibraryError> failure;
    // Kept apart from `failure`, because an empty error alone could mean either success or a
    // completion that was never called.
    bool completed = false;
    library->updates().persistChangesTo({importedSong(QStringLiteral("one.mp3"))}, [&](const std::optional<LibraryError>& error) {
        completed = true;
        failure = error;
    });
    time.runPending();
    EXPECT_TRUE(completed);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code(), LibraryErrorCode::databaseUnavailable);
    EXPECT_TRUE(announcements.empty());
}

// Checks for one stop and one further start. The starts are compared with an earlier count because
// the monitor may already have been started with the library.
TEST_F(LibraryUpdatesTest, AFolderChangeRestartsTheMonitor)
{
    const int starts = updateHelper->monitorStarts.load();
    library->updates().handleExternalFolderChanged();
    EXPECT_EQ(updateHelper->monitorStops.load(), 1);
    EXPECT_EQ(updateHelper->monitorStarts.load(), starts + 1);
}

} // namespace
} // namespace LibraryWritesTesting
