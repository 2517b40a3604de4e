// Library changes: written, then completed, then announced once; a write that stores nothing is a failure.
#include "LibraryWritesFixture.h"

#include "TolvaCore/Foundation/SharedContainerDefaults.h"
#include "TolvaCore/Library/LibraryStateForTests.h"
#include "TolvaCore/Library/Tally/KeptTally.h"
#include "TolvaCore/Playlists/UserPlaylist.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <atomic>

namespace LibraryWritesTesting {
namespace {

using ChangeKind = LibraryChangePayload::ChangeKind;

class LibraryMutationsTest : public LibraryWritesTest {
protected:
    void SetUp() override { makeLibrary(); }

    // Returns the library's own song objects in the order of the identifiers. The identifiers
    // should be of stored songs, as the lookup result is added unchecked.
    SongList songsFor(const std::vector<QString>& ids)
    {
        SongList songs;
        for (const QString& id : ids)
            songs.push_back(library->lookups().songForId(id));
        return songs;
    }

    bool fileExists(const QString& relativePath) const { return QFileInfo::exists(libraryFolder + u'/' + relativePath); }

    // The trash folder of a Linux desktop below the test's own home. Files lie there by bare name,
    // so "Artists/A/song0.mp3" is looked for as "song0.mp3".
    QString trashedCopy(const QString& name) const
    {
        return home.path() + QStringLiteral("/.local/share/Trash/files/") + name;
    }

    // A song whose address is not a local file: there is nothing to move to the trash, and the
    // deletion tests use it as a song that cannot be deleted.
    ArchivableSongPtr systemLibrarySong()
    {
        Song::Parameters parameters;
        parameters.assetUrl = QUrl(QStringLiteral("ipod-library://item/item.mp3?id=1"));
        parameters.title = QStringLiteral("From the system");
        return ArchivableSong::make(parameters, std::nullopt, true);
    }

    std::vector<QString> names(const std::vector<LibraryChangePayload>& payloads) const
    {
        std::vector<QString> all;
        for (const auto& payload : payloads)
            all.push_back(caseName(payload.changeKind()));
        return all;
    }

    // How often the action told the library's tally of plays or likes (the lists' follow-up).
    int userDataNotes(const std::function<void()>& action)
    {
        // Atomic because the listener may be called from another thread than the one reading the
        // count.
        std::atomic<int> count = 0;
        // The handle is kept in a local so that listening lasts through both the action and the
        // settling.
        const auto listening = library->keptTally()->listen([&](KeptTally::Noted noted, const auto&) {
            if (noted == KeptTally::Noted::userData)
                ++count;
        });
        action();
        settle();
        return count.load();
    }
};

TEST_F(LibraryMutationsTest, AddWritesRowsThenCompletesThenAnnounces)
{
    const SongList songs{importedSong(QStringLiteral("a.mp3")), importedSong(QStringLiteral("b.mp3"))};
    bool completed = false;
    announcements.clear();
    // The checks inside the completion pin the order: both rows are already readable, and nothing
    // has been announced yet.
    library->mutations().add(songs, [&] {
        completed = true;
        EXPECT_EQ(rowCount(), 2);
        EXPECT_TRUE(announcements.empty());
    });
    // Checked before `settle()`, so the completion has to run before `add` returns, not from a
    // queue.
    EXPECT_TRUE(completed);
    settle();
    ASSERT_EQ(announcements.size(), 1u);
    EXPECT_EQ(announcements[0].changeKind(), ChangeKind::songsAdded);
    EXPECT_EQ(announcements[0].changedSongIDs(), (QSet<QString>{QStringLiteral("a.mp3"), QStringLiteral("b.mp3")}));
    // The artwork kept for a song is invalidated once for each song added, hence 2.
    EXPECT_EQ(artwork->invalidated.load(), 2);
}

// A changed file read anew comes back as a new song object with fresh dates; the library keeps when the
// song came in.
TEST_F(LibraryMutationsTest, AddingASongAlreadyStoredKeepsTheDatesItCameIn)
{
    const SongPtr first = importedSong(QStringLiteral("a.mp3"));
    const QDateTime added = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    first->setDateAdded(added);
    // One minute apart from the date added, so that mixing up the two dates would show.
    first->setDateImported(added.addSecs(60));
    library->mutations().add({first});
    // Same file and so the same identifier, but a new object. The stored row should take its title
    // and keep both dates from 2020.
    const SongPtr reread = importedSong(QStringLiteral("a.mp3"));
    reread->setTitle(QStringLiteral("Edited"));
    library->mutations().add({reread});
    settle();
    // Reads the database record, not a song object, so the check is about what was stored and not
    // about what is held in memory.
    const auto record = LibraryTesting::onDatabaseQueue(*library, [&] { return database()->lookups().songRecord(QStringLiteral("a.mp3")); });
    ASSERT_TRUE(record);
    EXPECT_EQ(record->title, QStringLiteral("Edited"));
    EXPECT_EQ(record->dateAdded, added);
    EXPECT_EQ(record->dateImported, added.addSecs(60));
}

TEST_F(LibraryMutationsTest, AnAddThatWritesNothingIsAFailureNotAnAnnouncement)
{
    // With the database closed no row can be stored. The exception is then the only signal: no
    // completion, no announcement and no invalidated artwork, since any of these would tell of a
    // song that is not there.
    library->closeDatabaseForRestore();
    announcements.clear();
    bool completed = false;
    EXPECT_THROW(library->mutations().add({importedSong(QStringLiteral("a.mp3"))}, [&] { completed = true; }), LibraryError);
    settle();
    EXPECT_FALSE(completed);
    EXPECT_TRUE(announcements.empty());
    EXPECT_EQ(artwork->invalidated.load(), 0);
}

// A long import writes as it goes and announces now and then: the rows written are there at once, and
// only the announcement tells of them, once, with every song written since the last one.
TEST_F(LibraryMutationsTest, SongsStoredAreAnnouncedOnlyWhenAskedAndOnce)
{
    const SongList first{importedSong(QStringLiteral("a.mp3")), importedSong(QStringLiteral("b.mp3"))};
    const SongList second{importedSong(QStringLiteral("c.mp3"))};
    announcements.clear();
    // `storeNew` must leave the version alone, so that whatever watches it does not refresh for
    // every batch of a long import.
    const std::uint64_t version = library->entityVersion();
    library->mutations().storeNew(first);
    library->mutations().storeNew(second);
    settle();
    EXPECT_EQ(rowCount(), 3);
    EXPECT_TRUE(announcements.empty());
    EXPECT_EQ(library->entityVersion(), version);
    EXPECT_EQ(artwork->invalidated.load(), 0);

    // The caller gathers what it has written and hands it over in one list. Two batches of 2 and 1
    // songs thus become one announcement with 3 identifiers, and only then do the version and the
    // artwork change.
    SongList written = first;
    written.insert(written.end(), second.begin(), second.end());
    library->mutations().announceAdded(written);
    settle();
    ASSERT_EQ(announcements.size(), 1u);
    EXPECT_EQ(announcements[0].changeKind(), ChangeKind::songsAdded);
    EXPECT_EQ(announcements[0].changedSongIDs(),
              (QSet<QString>{QStringLiteral("a.mp3"), QStringLiteral("b.mp3"), QStringLiteral("c.mp3")}));
    EXPECT_GT(library->entityVersion(), version);
    EXPECT_EQ(artwork->invalidated.load(), 3);

    // A write that fails announces nothing.
    library->closeDatabaseForRestore();
    announcements.clear();
    EXPECT_THROW(library->mutations().storeNew({importedSong(QStringLiteral("d.mp3"))}), LibraryError);
    settle();
    EXPECT_TRUE(announcements.empty());
}

TEST_F(LibraryMutationsTest, DeletingOnlySystemLibrarySongsAsksNothing)
{
    bool completed = false;
    // With such songs left out nothing remains to ask about, and the call ends without its
    // completion. `deleteSongsAsking` differs: it answers false in the same situation.
    library->mutations().deleteSongs({systemLibrarySong()}, [&] { completed = true; });
    settle();
    EXPECT_TRUE(confirmation->requests.empty());
    EXPECT_FALSE(completed);
}

TEST_F(LibraryMutationsTest, TheQuestionCountsSongsAndNamesTheirFiles)
{
    const auto ids = storeSongs(2);
    struct Case {
        std::size_t count;
        QString title;
    };
    const SongList all = songsFor(ids);
    for (const Case& scenario : {Case{1, QStringLiteral("Delete 1 song?")}, Case{2, QStringLiteral("Delete 2 songs?")}}) {
        // Takes the first one or two songs, which covers both the singular and the plural title.
        // The message ends with the file names, one to a line, after a blank line.
        const SongList songs(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(scenario.count));
        const auto question = LibraryMutations::deleteQuestion(songs, std::nullopt);
        EXPECT_EQ(question.title, scenario.title);
        EXPECT_TRUE(question.message.endsWith(scenario.count == 1 ? QStringLiteral("\n\nsong0.mp3")
                                                                  : QStringLiteral("\n\nsong0.mp3\nsong1.mp3")))
            << question.message.toStdString();
    }
}

TEST_F(LibraryMutationsTest, CancelKeepsEverythingAndCompletes)
{
    const auto ids = storeSongs(2);
    confirmation->confirm = false;
    bool completed = false;
    library->mutations().deleteSongs(songsFor(ids), [&] { completed = true; });
    settle();
    // The completion says that the question is settled, not that anything was deleted, so callers
    // must not take it as proof of a deletion.
    EXPECT_TRUE(completed);
    EXPECT_EQ(rowCount(), 2);
    EXPECT_TRUE(fileExists(QStringLiteral("Artists/A/song0.mp3")));
}

TEST_F(LibraryMutationsTest, TheAskingDeleteTellsWhatTheUserAnswered)
{
    struct Case {
        bool confirm;
        int rowsLeft;
    };
    // The round that declines comes first and leaves 2 rows. `storeSongs(2)` then stores the same
    // two songs again, not two more, which is why the confirmed round ends at 0.
    for (const Case& scenario : {Case{false, 2}, Case{true, 0}}) {
        const auto ids = storeSongs(2);
        confirmation->confirm = scenario.confirm;
        // Starts without a value, so that an answer of no can be told from no answer at all.
        std::optional<bool> answered;
        library->mutations().deleteSongsAsking(songsFor(ids), [&](bool confirmed) { answered = confirmed; });
        settle();
        ASSERT_TRUE(answered.has_value()) << scenario.confirm;
        EXPECT_EQ(*answered, scenario.confirm);
        EXPECT_EQ(rowCount(), scenario.rowsLeft) << scenario.confirm;
    }
    // Nothing that could be deleted: no question, and the answer is no.
    std::optional<bool> answered;
    library->mutations().deleteSongsAsking({systemLibrarySong()}, [&](bool confirmed) { answered = confirmed; });
    settle();
    EXPECT_EQ(answered, std::optional<bool>(false));
}

TEST_F(LibraryMutationsTest, DeleteMovesFilesToTheTrashAndDropsTheirRows)
{
    const auto ids = storeSongs(2);
    // An empty folder that none of the deleted songs lay in. A clean-up that swept up every empty
    // folder would take this one too.
    QDir().mkpath(libraryFolder + QStringLiteral("/Artists/B"));
    announcements.clear();
    library->mutations().deleteSongs(songsFor(ids));
    settle();
    ASSERT_EQ(confirmation->requests.size(), 1u);
    // The question says where the songs go from, whatever list they were deleted from.
    EXPECT_EQ(confirmation->requests[0].deleteTitle, QStringLiteral("Delete from Library"));
    EXPECT_EQ(rowCount(), 0);
    EXPECT_FALSE(fileExists(QStringLiteral("Artists/A/song0.mp3")));
    EXPECT_TRUE(QFileInfo::exists(trashedCopy(QStringLiteral("song0.mp3"))));
    // The emptied artist folder went; its sibling, never touched, stays.
    EXPECT_FALSE(fileExists(QStringLiteral("Artists/A")));
    EXPECT_TRUE(fileExists(QStringLiteral("Artists/B")));
    // Only the last announcement is looked at, so the test does not fix how many come before it.
    ASSERT_FALSE(announcements.empty());
    EXPECT_EQ(announcements.back().changeKind(), ChangeKind::songsRemoved);
    EXPECT_EQ(announcements.back().changedSongIDs().size(), 2);
}

TEST_F(LibraryMutationsTest, TheSubscribedNoteShowsUntilADeletionIsConfirmed)
{
    const auto ids = storeSongs(2);
    // One delivered song among the two is enough for the note to appear.
    subscriptions->deliveredIDs = {ids[0]};
    // Looks at the latest question, so it may be called only once there is one; `back()` on an
    // empty list is undefined.
    const auto noteShown = [&] { return confirmation->requests.back().message.startsWith(QStringLiteral("Some of these songs came from Alice's Laptop")); };

    // Declines twice with the note shown both times: a cancelled question does not count as having
    // explained anything, and no song is excluded from the subscription.
    confirmation->confirm = false;
    library->mutations().deleteSongs(songsFor(ids));
    settle();
    EXPECT_TRUE(noteShown());
    library->mutations().deleteSongs(songsFor(ids));
    settle();
    EXPECT_TRUE(noteShown());
    EXPECT_EQ(subscriptions->excluded, 0);

    // Confirming does two things: the delivered song is excluded from the subscription, and the
    // stored setting remembers that the note has been given.
    confirmation->confirm = true;
    library->mutations().deleteSongs(songsFor({ids[0]}));
    settle();
    EXPECT_EQ(subscriptions->excluded, 1);
    EXPECT_TRUE(VeskKitCore::Defaults::boolFor(SharedContainerDefaults::didExplainSubscribedDeletion()));

    confirmation->confirm = false;
    // The song asked about next is again a delivered one, so the note would be due. That it is
    // absent can come only from the remembered setting.
    subscriptions->deliveredIDs = {ids[1]};
    library->mutations().deleteSongs(songsFor({ids[1]}));
    settle();
    EXPECT_FALSE(noteShown());
}

TEST_F(LibraryMutationsTest, RemovingFilesTreatsMissingAndOutsideFilesAndFailuresApart)
{
    // song0 exists, song1's file is gone, song2 cannot be trashed, song3 is a link to a file outside
    // the folder, song4 lies in a sibling folder whose name starts with the folder's name.
    const auto ids = storeSongs(4);
    QFile::remove(libraryFolder + QStringLiteral("/Artists/A/song1.mp3"));
    // The trash refuses by file name, so the file stays in place and its row has to stay with it.
    trash->refused = {QStringLiteral("song2.mp3")};
    const QString outside = home.path() + QStringLiteral("/outside.mp3");
    QFile(outside).open(QIODevice::WriteOnly);
    // The real file has to go first, because `QFile::link` does not replace an existing one.
    QFile::remove(libraryFolder + QStringLiteral("/Artists/A/song3.mp3"));
    QFile::link(outside, libraryFolder + QStringLiteral("/Artists/A/song3.mp3"));
    // Appends "2" to the folder's own name: for a folder "Music" this is "Music2/sibling.mp3". A
    // plain comparison of path beginnings would take it for a file inside the folder.
    const QString sibling = libraryFolder + QStringLiteral("2/sibling.mp3");
    QDir().mkpath(QFileInfo(sibling).absolutePath());
    QFile(sibling).open(QIODevice::WriteOnly);
    Song::Parameters siblingParameters;
    siblingParameters.assetUrl = QUrl::fromLocalFile(sibling);
    const auto siblingSong = ArchivableSong::make(siblingParameters, std::nullopt, false);
    // Stored directly as a row, since the song lies outside the folder that `storeSongs` fills.
    LibraryTesting::onDatabaseQueue(*library, [&] { database()->writes().saveSongs({siblingSong}, false); });

    SongList songs = songsFor(ids);
    songs.push_back(library->lookups().songForId(siblingSong->identifier()));
    announcements.clear();
    const FileRemovalReport report = library->mutations().removeFilesOf(songs);
    settle();

    EXPECT_FALSE(report.refused);
    // Of five songs, song0 is trashed, song2 fails, and song3 and the sibling are skipped as
    // outside. song1, whose file was already gone, is in none of these three lists.
    EXPECT_EQ(report.trashed.size(), 1);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_TRUE(report.failures[0].path.endsWith(QStringLiteral("song2.mp3")));
    EXPECT_EQ(report.skippedOutside.size(), 2);
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(sibling));
    EXPECT_TRUE(fileExists(QStringLiteral("Artists/A/song2.mp3")));
    // A row goes when its file was trashed, was missing or lies outside the folder; it stays when
    // trashing failed. Five rows less four leaves song2, and the one announcement names the other
    // four.
    EXPECT_EQ(rowCount(), 1);
    EXPECT_TRUE(database()->lookups().songExists(ids[2]));
    ASSERT_EQ(announcements.size(), 1u);
    EXPECT_EQ(announcements[0].changedSongIDs().size(), 4);
}

TEST_F(LibraryMutationsTest, NothingIsRemovedWhileTheLibraryFolderIsOutOfReach)
{
    const auto ids = storeSongs(2);
    // Looked up while the folder is still in reach. Losing it leaves the files on disk, as the
    // check below shows; only the library's way to them is gone.
    const SongList songs = songsFor(ids);
    loseLibraryFolder();
    const FileRemovalReport report = library->mutations().removeFilesOf(songs);
    settle();
    EXPECT_TRUE(report.refused);
    EXPECT_EQ(rowCount(), 2);
    EXPECT_TRUE(fileExists(QStringLiteral("Artists/A/song0.mp3")));
    // Out of reach, a missing file cannot be told from one that is merely not visible, so dropping
    // rows is refused as well and returns false.
    EXPECT_FALSE(library->mutations().dropRowsForMissingFiles(songs));
    settle();
    EXPECT_EQ(rowCount(), 2);
}

TEST_F(LibraryMutationsTest, ADeletionTakesABackupFirstAndNothingGoesWhenItFails)
{
    using BackupKind = LibraryBackingUp::Outcome::Kind;
    struct Case {
        BackupKind backup;
        bool removed;
    };
    // A skipped backup lets the deletion go ahead just as a successful one does; only a failed one
    // stops it.
    for (const Case scenario : {Case{BackupKind::success, true}, Case{BackupKind::skipped, true}, Case{BackupKind::failed, false}}) {
        // Each round starts without rows. They are deleted directly in the database, so the
        // version is bumped for the library to notice.
        LibraryTesting::onDatabaseQueue(*library, [&] { database()->writes().deleteAllSongs(); });
        LibraryTesting::bumpEntityVersion(*library);
        const auto ids = storeSongs(2);
        backups->outcome = {scenario.backup, QStringLiteral("disk full")};
        // The count runs on over the rounds, so only the difference tells whether this deletion
        // asked for exactly one backup.
        const int before = backups->count();
        // The backup is asked for before any file is touched: the files are all still there then.
        bool filesThereAtBackup = false;
        backups->onBackup = [&] { filesThereAtBackup = fileExists(QStringLiteral("Artists/A/song0.mp3")); };
        const FileRemovalReport report = library->mutations().removeFilesOf(songsFor(ids));
        settle();
        // The hook refers to a variable of this round, so it must be taken off before that
        // variable is gone.
        backups->onBackup = {};
        EXPECT_EQ(backups->count() - before, 1);
        EXPECT_TRUE(filesThereAtBackup);
        EXPECT_EQ(report.refused, !scenario.removed);
        // The outcome carries a message in every round, but the report may pass it on only when
        // the backup failed.
        EXPECT_EQ(report.backupFailure, scenario.removed ? QString() : QStringLiteral("disk full"));
        EXPECT_EQ(rowCount(), scenario.removed ? 0 : 2);
        EXPECT_EQ(fileExists(QStringLiteral("Artists/A/song0.mp3")), !scenario.removed);
    }
}

TEST_F(LibraryMutationsTest, AConfirmedDeletionWhoseBackupFailedShowsWhyThroughTheLibrarysAlerts)
{
    using BackupKind = LibraryBackingUp::Outcome::Kind;
    // The successful round empties the library and the next one stores the songs again. The round
    // with the failed backup must then keep both rows.
    for (const BackupKind backup : {BackupKind::success, BackupKind::failed}) {
        alerts->shown.clear();
        const auto ids = storeSongs(2);
        backups->outcome = {backup, QStringLiteral("disk full")};
        confirmation->confirm = true;
        // The empty callback is allowed. Since the caller hears nothing, the alert is what tells
        // the user why the confirmed deletion did not happen.
        library->mutations().deleteSongsAsking(songsFor(ids), {});
        settle();
        if (backup == BackupKind::success) {
            EXPECT_TRUE(alerts->shown.empty());
            continue;
        }
        ASSERT_EQ(alerts->shown.size(), 1u);
        EXPECT_TRUE(alerts->shown[0].message.contains(QStringLiteral("disk full")));
        EXPECT_EQ(rowCount(), 2);
    }
}

TEST_F(LibraryMutationsTest, DeletingWithoutConfirmationReportsOnTheMainQueue)
{
    const auto ids = storeSongs(2);
    trash->refused = {QStringLiteral("song1.mp3")};
    std::optional<FileRemovalReport> report;
    library->mutations().deleteWithoutConfirmation(songsFor(ids), [&](const FileRemovalReport& done) { report = done; });
    settle();
    ASSERT_TRUE(report.has_value());
    // song1 was refused by the trash, so only the first song counts as dropped and one row
    // remains.
    EXPECT_EQ(report->droppedSongIDs, QSet<QString>{ids[0]});
    EXPECT_EQ(rowCount(), 1);
}

TEST_F(LibraryMutationsTest, DroppingOneSongTwiceDropsOneRow)
{
    const auto ids = storeSongs(2);
    const SongPtr song = library->lookups().songForId(ids[0]);
    announcements.clear();
    // The song is named twice but counts once in both the rows and the announcement. Its file is
    // in fact still on disk: the call takes the caller's word that it is missing.
    EXPECT_TRUE(library->mutations().dropRowsForMissingFiles({song, song}));
    settle();
    EXPECT_EQ(rowCount(), 1);
    ASSERT_EQ(announcements.size(), 1u);
    EXPECT_EQ(announcements[0].changedSongIDs(), QSet<QString>{ids[0]});
}

TEST_F(LibraryMutationsTest, RescanReconcileDropsMissingRowsBehindTheSafeguard)
{
    struct Case {
        int songs;
        bool intentional;
        LibraryBackingUp::Outcome::Kind backup;
        bool dropped;
        int backupsAsked;
    };
    using BackupKind = LibraryBackingUp::Outcome::Kind;
    // Up to 10 missing songs are dropped without more ado, while 11 need a folder change the user
    // asked for. In that case a backup is taken first, and a failed backup keeps all rows. When
    // the safeguard refuses, no backup is even asked for, hence 0 in the first case.
    const Case cases[] = {
        {11, false, BackupKind::success, false, 0},
        {11, true, BackupKind::success, true, 1},
        {11, true, BackupKind::failed, false, 1},
        {10, false, BackupKind::success, true, 0},
    };
    for (const Case& scenario : cases) {
        LibraryTesting::onDatabaseQueue(*library, [&] { database()->writes().deleteAllSongs(); });
        LibraryTesting::bumpEntityVersion(*library);
        // Rows without files, so every song of the round counts as missing after the rescan.
        storeSongs(scenario.songs, QStringLiteral("Artists/A/song"), false);
        updateHelper->setUserRequests(intentionalFolderChange(scenario.intentional));
        backups->outcome.kind = scenario.backup;
        const int before = backups->count();
        EXPECT_EQ(library->mutations().reconcileAfterRescan(), scenario.dropped) << scenario.songs << " " << scenario.intentional;
        EXPECT_EQ(rowCount(), scenario.dropped ? 0 : scenario.songs);
        EXPECT_EQ(backups->count() - before, scenario.backupsAsked);
    }
}

TEST_F(LibraryMutationsTest, RescanReconcileKeepsRowsWhileTheFolderIsOutOfReach)
{
    storeSongs(3);
    loseLibraryFolder();
    // The result and the rows are checked without `settle()`: the reconcile has decided by the
    // time it returns.
    EXPECT_FALSE(library->mutations().reconcileAfterRescan());
    EXPECT_EQ(rowCount(), 3);
}

TEST_F(LibraryMutationsTest, FlagChangesStampAndRequestFollowUps)
{
    const auto ids = storeSongs(1);
    const SongPtr song = library->lookups().songForId(ids[0]);
    using Reason = LibraryEntityModificationReason;

    // All three changes reach the tally of plays and likes, yet only two of them leave a stamp for
    // flag synchronisation. The first stamp pairs the changed field's name with the song's
    // identifier.
    EXPECT_EQ(userDataNotes([&] {
                  library->mutations().didModifySong(song, Reason::favorite);
                  library->mutations().didModifySong(song, Reason::skippedStatus);
                  library->mutations().didModifySong(song, Reason::playbackCount);
              }),
              3);
    EXPECT_EQ(flagSync->stamps.size(), 2u);
    EXPECT_EQ(flagSync->stamps[0], std::make_pair(QStringList{QStringLiteral("isFavorite")}, ids[0]));
    EXPECT_TRUE(library->needsSave());

    // Checked before, right after and once settled, because `settle()` also carries out the
    // deferred work. Changing the hidden status is what schedules it; the three changes above did
    // not.
    EXPECT_FALSE(LibraryTesting::deferredWorkPending(*library, LibraryDeferredWork::Work::convergence));
    library->mutations().didModifySong(song, Reason::hiddenStatus);
    EXPECT_TRUE(LibraryTesting::deferredWorkPending(*library, LibraryDeferredWork::Work::convergence));
    settle();
    EXPECT_FALSE(LibraryTesting::deferredWorkPending(*library, LibraryDeferredWork::Work::convergence));

    const auto systemSong = systemLibrarySong();
    const std::size_t stamps = flagSync->stamps.size();
    // A song of the system library is still noted in the tally, but gets no stamp, so the number
    // of stamps stays as it was.
    EXPECT_EQ(userDataNotes([&] { library->mutations().didModifySong(systemSong, Reason::favorite); }), 1);
    EXPECT_EQ(flagSync->stamps.size(), stamps);

    // Secondary metadata is neither a play nor a like, so the tally is told nothing.
    EXPECT_EQ(userDataNotes([&] { library->mutations().didModifySong(song, Reason::secondaryMetadata); }), 0);
}

TEST_F(LibraryMutationsTest, SystemLibraryRowsAreDroppedAndAnnounced)
{
    storeSongs(1);
    // Saved straight into the database next to one ordinary song, so that the single row left
    // shows the clean-up took only the system's song.
    LibraryTesting::onDatabaseQueue(*library, [&] { database()->writes().saveSongs({systemLibrarySong()}, false); });
    announcements.clear();
    library->mutations().deleteSystemLibrarySongs();
    settle();
    EXPECT_EQ(rowCount(), 1);
    ASSERT_FALSE(announcements.empty());
    // Announced as a full refresh and not as songs removed, so listeners should reload and not
    // wait for a list of identifiers.
    EXPECT_EQ(announcements.back().changeKind(), ChangeKind::fullRefresh);
}

TEST_F(LibraryMutationsTest, PlaylistsMadeForSynchronisationGetTheirOwnIdentifiers)
{
    // The same name twice on purpose: if the identifier were derived from the name, the two
    // playlists would share one.
    library->mutations().createUserPlaylist(QStringLiteral("Mix"), {});
    library->mutations().createUserPlaylist(QStringLiteral("Mix"), {});
    const PlaylistList user = library->playlistLists().userPlaylists();
    ASSERT_EQ(user.size(), 2u);
    EXPECT_NE(std::dynamic_pointer_cast<UserPlaylist>(user[0])->uuid(), std::dynamic_pointer_cast<UserPlaylist>(user[1])->uuid());
}

} // namespace
} // namespace LibraryWritesTesting
