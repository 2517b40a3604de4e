// Library writes complete once on every path and report failures, and nothing is emptied with the folder away.
#include "LibraryWritesFixture.h"

#include "TolvaCore/Library/LibraryStateForTests.h"
#include "TolvaCore/Playlists/GroupedPlaylist.h"
#include "TolvaCore/Playlists/UserPlaylist.h"

#include <SQLiteCpp/Database.h>

namespace LibraryWritesTesting {
namespace {

// Checks what the library's mirror stores, removes and refuses, against a real database file that
// the fixture sets up and fills. The tests act through `mirror()`, call `settle()` where work is
// queued, then read rows or stored values back. Two troubled states return throughout: the
// database closed by `closeDatabaseForRestore()` and the music folder taken away by
// `loseLibraryFolder()`. The stored values are the mirror's memory between runs, so several tests
// set them by hand to put a deduplication or import decision into a known state.
class LibraryMirrorTest : public LibraryWritesTest {
protected:
    void SetUp() override { makeLibrary(); }

    // An absent value comes back as nullopt, which the tests keep apart from a stored text such as
    // "0".
    std::optional<QString> meta(const char* key) { return database()->maintenance().metaValueForKey(QString::fromLatin1(key)); }
    // Passing nullopt clears the key. The lambda captures by reference, so this relies on
    // `onDatabaseQueue` finishing the work before it returns; callers read the value back straight
    // afterwards.
    void setMeta(const char* key, const std::optional<QString>& value)
    {
        LibraryTesting::onDatabaseQueue(*library, [&] { database()->maintenance().setMetaValue(value, QString::fromLatin1(key)); });
    }
    // Counts from the fixture's clock, not the system's, so an age stays exact. With the clock at
    // 1,000,000,000 ms, 3600 seconds ago gives "996400.000".
    QString secondsAgo(double seconds) const
    {
        return QString::number(static_cast<double>(time.now().toMSecsSinceEpoch()) / 1000.0 - seconds, 'f', 3);
    }
};

TEST_F(LibraryMirrorTest, AsynchronousUpsertCompletesOnceOnEveryPath)
{
    // A counter and not a flag, so that a completion called twice shows up as well as one that is
    // missing.
    int completions = 0;
    library->mirror().mirrorUpsertAsync({importedSong(QStringLiteral("a.mp3"))}, [&](const auto&) { ++completions; });
    settle();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(rowCount(), 1);

    // With the database closed nothing can be stored, yet the caller must still hear back. No
    // `settle()` stands between this second call and its check, so a completion posted for later
    // would leave the count at 1.
    library->closeDatabaseForRestore();
    library->mirror().mirrorUpsertAsync({importedSong(QStringLiteral("b.mp3"))}, [&](const auto&) { ++completions; });
    EXPECT_EQ(completions, 2); // at once, on the calling thread
}

// A write nobody waits for (a measured loudness kept) still tells the user when it fails.
TEST_F(LibraryMirrorTest, AnAsynchronousUpsertWithoutACompletionReportsItsFailure)
{
    QStringList messages;
    // Context object of the connection below. It is declared after `messages` and so destroyed
    // before it, which ends the connection while the list still exists.
    QObject receiver;
    QObject::connect(&library->events(), &LibraryEvents::writeFailed, &receiver, [&](const QString& message) { messages << message; });
    // The trigger makes the insert itself fail while the database stays open, a different path
    // from the closed database of the test above.
    LibraryTesting::onDatabaseQueue(*library, [&] {
        database()->write("failing inserts", [](SQLite::Database& db) {
            db.exec("CREATE TRIGGER fail_song_insert BEFORE INSERT ON songs BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
        });
    });
    library->mirror().mirrorUpsertAsync({importedSong(QStringLiteral("Lost.mp3"))});
    settle();
    EXPECT_EQ(rowCount(), 0);
    ASSERT_EQ(messages.size(), 1);
    // The text has to tell the user which song was not stored; "Lost" appears in the file name
    // handed in.
    EXPECT_TRUE(messages.front().contains(QStringLiteral("Lost"))) << messages.front().toStdString();
}

TEST_F(LibraryMirrorTest, ReplaceAllEmptiesOnlyWhenAllowedAndOnlyWithTheFolderInReach)
{
    storeSongs(3);
    // An empty list with replace-all set would delete every row. Unless the third argument allows
    // that, the call throws, even with the folder in reach.
    EXPECT_THROW(library->mirror().mirrorUpsertSync({}, true), std::exception);
    EXPECT_EQ(rowCount(), 3);

    loseLibraryFolder();
    // Caught by hand because the error code matters too; the `ADD_FAILURE` covers the case where
    // nothing is thrown.
    try {
        library->mirror().mirrorUpsertSync({}, true, SongWrites::EmptyReplacement::allow);
        ADD_FAILURE() << "a replace-all without the library folder went ahead";
    } catch (const LibraryError& error) {
        EXPECT_EQ(error.code(), LibraryErrorCode::removalRefused);
    }
    EXPECT_EQ(rowCount(), 3);

    // Gives the folder back and repeats the very call that was refused. The rows now go from 3 to
    // 0, so the missing folder alone was the reason for the refusal.
    KernelStorage::setMusicFolderProvider([this]() -> std::optional<QUrl> { return QUrl::fromLocalFile(libraryFolder); });
    library->mirror().mirrorUpsertSync({}, true, SongWrites::EmptyReplacement::allow);
    EXPECT_EQ(rowCount(), 0);
}

TEST_F(LibraryMirrorTest, DeletionsAreQueuedAndRunTheirFollowUp)
{
    const auto ids = storeSongs(3);
    bool followed = false;
    // The first and last of three songs go, so the one left over shows that exactly the named rows
    // were deleted.
    library->mirror().mirrorDelete({ids[0], ids[2]}, [&] { followed = true; });
    settle();
    EXPECT_TRUE(followed);
    EXPECT_EQ(database()->lookups().allSongIDs(), std::vector<QString>{ids[1]});
}

TEST_F(LibraryMirrorTest, ReKeyingMovesRowsAndSurfacesFailures)
{
    const auto ids = storeSongs(1);
    // Storing the song may have announced something already; without clearing, that alone would
    // satisfy the check for an announcement below.
    announcements.clear();
    // The result is the number of rows moved: 1 here, and 0 for the empty request further down.
    EXPECT_EQ(library->mirror().rekeyOrganizedSongs({{ids[0], QStringLiteral("Artists/B/moved.mp3")}}), 1);
    settle();
    EXPECT_TRUE(database()->lookups().songExists(QStringLiteral("Artists/B/moved.mp3")));
    EXPECT_FALSE(announcements.empty());
    EXPECT_EQ(library->mirror().rekeyOrganizedSongs({}), 0);

    {
        // A separate connection to the same file, closed at the end of the block before the next
        // re-key. The trigger belongs to the database's schema, so it also applies to the
        // library's own connection, and it fires just for updates that set `id`.
        SQLite::Database db(databasePath().toStdString(), SQLite::OPEN_READWRITE);
        db.exec("CREATE TRIGGER refuse_rekey BEFORE UPDATE OF id ON songs BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    try {
        library->mirror().rekeyOrganizedSongs({{QStringLiteral("Artists/B/moved.mp3"), QStringLiteral("x.mp3")}});
        ADD_FAILURE() << "a failed re-key was not reported";
    } catch (const LibraryError& error) {
        EXPECT_EQ(error.code(), LibraryErrorCode::writeFailed);
    }
    // The failed move must leave the row under its old identifier, neither lost nor half moved.
    EXPECT_TRUE(database()->lookups().songExists(QStringLiteral("Artists/B/moved.mp3")));

    // A closed database is an error here too; returning 0 would look like a request with nothing
    // to move.
    library->closeDatabaseForRestore();
    EXPECT_THROW(library->mirror().rekeyOrganizedSongs({{QStringLiteral("Artists/B/moved.mp3"), QStringLiteral("x.mp3")}}),
                 LibraryError);
}

TEST_F(LibraryMirrorTest, TheDedupGateRunsAgainOnlyAfterFindingsOrADay)
{
    // Gets the first run out of the way, so that the cases below depend on the two stored values
    // alone.
    library->mirror().scheduleDeduplication();
    settle();
    ASSERT_TRUE(meta(LibraryMirror::lastDedupAtKey).has_value()); // the first run of the process completed

    struct Case {
        std::optional<QString> removedCount;
        std::optional<QString> lastRun;
        bool runs;
    };
    // A removed count above zero or a last run more than a day old opens the gate: 3600 seconds is
    // an hour, 90000 is 25 hours. "+2" reads as a number, while "2x" does not and counts as no
    // findings, so only its age decides. A last run that is absent or unreadable, like "soon",
    // counts as no run at all.
    const Case cases[] = {
        {QStringLiteral("0"), secondsAgo(3600), false},
        {QStringLiteral("3"), secondsAgo(3600), true},
        {QStringLiteral("+2"), secondsAgo(3600), true},
        {QStringLiteral("2x"), secondsAgo(3600), false},
        {QStringLiteral("2x"), secondsAgo(90000), true},
        {QStringLiteral("0"), std::nullopt, true},
        {QStringLiteral("0"), QStringLiteral("soon"), true},
    };
    // Both values are written anew in each round, so no case depends on the one before it.
    for (const Case& scenario : cases) {
        setMeta(LibraryMirror::lastDedupRemovedCountKey, scenario.removedCount);
        setMeta(LibraryMirror::lastDedupAtKey, scenario.lastRun);
        EXPECT_EQ(library->mirror().shouldRunDeduplication(*database()), scenario.runs)
            << scenario.removedCount.value_or("-").toStdString() << " " << scenario.lastRun.value_or("-").toStdString();
    }
}

TEST_F(LibraryMirrorTest, ARefusedDedupKeepsEveryRowAndRecordsTheRefusal)
{
    storeSongs(5);
    // The last argument stores rows without files, which makes 5 of the 10 rows stale. That share
    // is refused as a whole: all ten rows stay, and the count 5 is kept under its own key.
    storeSongs(5, QStringLiteral("Artists/Gone/lost"), false);
    // Clearing the time opens the gate, and it also lets the later check prove that a refused run
    // does not record itself as completed.
    setMeta(LibraryMirror::lastDedupAtKey, std::nullopt);
    library->mirror().scheduleDeduplication();
    settle();
    EXPECT_EQ(rowCount(), 10);
    EXPECT_EQ(meta(LibraryMirror::lastDedupAbortedStaleCountKey), QStringLiteral("5"));
    EXPECT_FALSE(meta(LibraryMirror::lastDedupAtKey).has_value());
    // Never completed: every further request runs again.
    EXPECT_TRUE(library->mirror().shouldRunDeduplication(*database()));
}

TEST_F(LibraryMirrorTest, DedupNeverRunsWithoutTheLibraryFolder)
{
    // Rows without files, which a run would remove. With the folder away a missing file proves
    // nothing, so they have to stay.
    storeSongs(3, QStringLiteral("Artists/Gone/lost"), false);
    setMeta(LibraryMirror::lastDedupAtKey, std::nullopt);
    loseLibraryFolder();
    library->mirror().scheduleDeduplication();
    settle();
    EXPECT_EQ(rowCount(), 3);

    // With the folder back, the same stale rows go.
    KernelStorage::setMusicFolderProvider([this]() -> std::optional<QUrl> { return QUrl::fromLocalFile(libraryFolder); });
    // This request follows the first at once and still has to run: the attempt without the folder
    // must not count as a completed one.
    library->mirror().scheduleDeduplication();
    settle();
    EXPECT_EQ(rowCount(), 0);
}

TEST_F(LibraryMirrorTest, TheFallbackImportRunsOncePerDatabase)
{
    // Without the stamp the import counts as still to be done. The first call below writes the
    // stamp, in ISO form and in UTC, hence the check for the closing Z.
    setMeta(LibraryMirror::archiveImportedKey, std::nullopt);
    storeSongs(2);
    LibraryTesting::onDatabaseQueue(*library, [&] { library->mirror().importFallbackSnapshotIfNeeded(); });
    const auto stamp = meta(LibraryMirror::archiveImportedKey);
    ASSERT_TRUE(stamp.has_value());
    EXPECT_TRUE(QDateTime::fromString(*stamp, Qt::ISODate).isValid());
    EXPECT_TRUE(stamp->endsWith(u'Z'));
    // Moves the clock so that a second import would write a different stamp. An equal stamp
    // therefore means the second call did nothing.
    time.advanceSeconds(60);
    LibraryTesting::onDatabaseQueue(*library, [&] { library->mirror().importFallbackSnapshotIfNeeded(); });
    EXPECT_EQ(meta(LibraryMirror::archiveImportedKey), stamp);
    EXPECT_EQ(rowCount(), 2);
}

TEST_F(LibraryMirrorTest, LegacySideFilesGoButNothingALinkPointsAt)
{
    const QString support = home.dataFolder();
    QFile(support + QStringLiteral("/Tolva User Metadata")).open(QIODevice::WriteOnly);
    const QString kept = home.path() + QStringLiteral("/kept");
    QDir().mkpath(kept);
    QFile(kept + QStringLiteral("/precious.txt")).open(QIODevice::WriteOnly);
    // The link sits in the data folder under a name that gets cleaned up, but points at a folder
    // outside it. The removal has to take the link itself and must not follow it to the file
    // inside.
    QFile::link(kept, support + QStringLiteral("/Lyrics"));
    library->mirror().removeLegacySidecars();
    EXPECT_FALSE(QFileInfo::exists(support + QStringLiteral("/Tolva User Metadata")));
    // Asks about the entry itself, since `QFileInfo::exists` would follow a link to its target.
    EXPECT_FALSE(QFileInfo(support + QStringLiteral("/Lyrics")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(kept + QStringLiteral("/precious.txt")));
}

TEST_F(LibraryMirrorTest, StoredPlaylistsLoadInOrderWithoutMissingSongs)
{
    const auto ids = storeSongs(3);
    PlaylistRecord record = playlistRow(QStringLiteral("P1"), QStringLiteral("Road"), QStringLiteral("user"), time.now());
    // Stored numbers that must come back as playlist settings; the checks below expect 9 to read
    // as manual order and 1 as descending.
    record.sortField = 9;
    record.sortDirection = 1;
    record.playsShuffled = true;
    record.viewMode = 2;
    LibraryTesting::onDatabaseQueue(*library, [&] {
        // The order 2, 0, 1 differs from the order in which the songs were stored, so a load that
        // ignored the playlist's own order would be noticed.
        database()->playlists().replacePlaylists(QStringLiteral("user"), {record}, {{QStringLiteral("P1"), {ids[2], ids[0], ids[1]}}});
    });
    // Deletes a song the playlist still names, straight in the database. As this goes around the
    // library, the version is bumped by hand afterwards to make it look again. Of 2, 0, 1 the
    // playlist should then resolve to 2, 1.
    LibraryTesting::onDatabaseQueue(*library, [&] { database()->writes().deleteSongs({ids[0]}); });
    LibraryTesting::bumpEntityVersion(*library);

    const PlaylistList playlists = library->mirror().fetchUserPlaylists();
    ASSERT_EQ(playlists.size(), 1u);
    const auto playlist = std::dynamic_pointer_cast<UserPlaylist>(playlists[0]);
    ASSERT_TRUE(playlist);
    EXPECT_EQ(playlist->uuid(), QStringLiteral("P1"));
    const SongList songs = playlist->resolvedSongs();
    ASSERT_EQ(songs.size(), 2u);
    EXPECT_EQ(songs[0]->identifier(), ids[2]);
    EXPECT_EQ(songs[1]->identifier(), ids[1]);
    EXPECT_EQ(playlist->sortField(), PlaylistSortField::manual);
    EXPECT_EQ(playlist->sortDirection(), PlaylistSortDirection::descending);
    EXPECT_TRUE(playlist->playsShuffled());
    EXPECT_EQ(playlist->viewMode(), 2);
}

TEST_F(LibraryMirrorTest, PlaylistsThatCannotBeReadAreAnError)
{
    library->closeDatabaseForRestore();
    // An empty list would look like a user without playlists, so a database that cannot be read
    // has to throw.
    EXPECT_THROW(library->mirror().fetchUserPlaylists(), LibraryError);
}

TEST_F(LibraryMirrorTest, GroupedPlaylistsCarryTheirKeyPrefix)
{
    const auto ids = storeSongs(2);
    const PlaylistList grouped = library->mirror().makeGroupedPlaylists(
        {{QStringLiteral("Jazz"), {library->lookups().songForId(ids[0])}}, {QStringLiteral("Folk"), {library->lookups().songForId(ids[1])}}},
        QStringLiteral("genre"));
    ASSERT_EQ(grouped.size(), 2u);
    for (const PlaylistPtr& playlist : grouped) {
        const auto group = std::dynamic_pointer_cast<GroupedPlaylist>(playlist);
        ASSERT_TRUE(group);
        // For the group "Jazz" the prefix is "groupedPlaylist.genre.Jazz." with its closing dot.
        // It is built from each group's own name, so the order of the groups does not matter here.
        EXPECT_EQ(group->keyPrefix(), QStringLiteral("groupedPlaylist.genre.") + *group->name() + u'.');
        EXPECT_EQ(group->resolvedSongs().size(), 1u);
    }
}

} // namespace
} // namespace LibraryWritesTesting
