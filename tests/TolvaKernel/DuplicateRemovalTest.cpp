// Stale duplicate songs go only after a second look, never with the music folder out of reach or too many.
#include "LibraryRowsFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

using namespace Tolva;
using LibraryRowsTesting::LibraryRowsTest;

namespace {

// Checks how songs whose files are missing are found, planned and removed, using real files in a
// temporary music folder and rows in a test database. A test creates files and rows through the
// helpers, clears the recorded statements, then runs the removal either in one call with
// deduplicateSongs or in two with planRemoval and remove. File presence is judged against the
// folder last given to useMusicFolder, so that has to be set before the judging call. The two
// numbers passed to the planning calls are a floor on the count of file-based songs and the share
// of orphans at which removal is refused.
class DuplicateRemovalTest : public LibraryRowsTest {
protected:
    // The member `music` is constructed before this body runs, so its path already exists when it
    // becomes the music folder.
    DuplicateRemovalTest() { useMusicFolder(music.path()); }

    // A song keyed by its path inside the music folder, with a file there when `present`.
    SongRecord relativeSong(const QString& path, bool present, const QString& title)
    {
        // The file is created before any row is saved, so a song meant to be live is not seen as
        // missing by a check that follows.
        if (present)
            touch(music.path() + QLatin1Char('/') + path);
        // The path doubles as the song's id, which is why the tests can name rows in SQL as
        // 'live.mp3' or 'gone.mp3'.
        SongRecord record = songRecord(path);
        record.title = title;
        // Artist, album and track number are the same for every song made here, so the title alone
        // decides whether two of them are twins.
        record.albumArtistName = QStringLiteral("Artist");
        record.albumTitle = QStringLiteral("Album");
        record.albumTrackNumber = 1;
        return record;
    }

    // `present` of the songs have files; the missing ones have titles of their own (no live twin).
    void addLibrary(int present, int missing)
    {
        std::vector<SongRecord> records;
        // Files go to the lowest indexes: addLibrary(3, 1) gives song0 to song2 a file and leaves
        // song3 without one.
        for (int index = 0; index < present + missing; ++index)
            records.push_back(relativeSong(QStringLiteral("song%1.mp3").arg(index), index < present,
                                           QStringLiteral("Title %1").arg(index)));
        database->writes().saveSongRecords(records);
    }

    QTemporaryDir music;
};

TEST_F(DuplicateRemovalTest, ALibraryWithoutStaleSongsIsLeftAlone)
{
    addLibrary(3, 0);
    // Discards the statements that the setup ran, so the checks below see only what the removal
    // itself does.
    takeStatements();
    EXPECT_EQ(database->dedup().deduplicateSongs(10, 0.5), 0);
    EXPECT_TRUE(takeStatements("DELETE").empty());
    EXPECT_TRUE(takeStatements("UPDATE").empty());
}

// Whether any file is missing is settled by a read; only a library with stale songs takes the write
// lock, so the check never holds up the library's other writers.
TEST_F(DuplicateRemovalTest, OnlyALibraryWithStaleSongsTakesAWriteTransaction)
{
    // `stale` says whether a write transaction is expected. An empty library has nothing stale,
    // and two missing songs out of two are still removed because a total of 2 is below the floor
    // of 10.
    struct Case {
        int present;
        int missing;
        bool stale;
    };
    for (const Case& scenario : {Case{3, 0, false}, Case{0, 0, false}, Case{3, 1, true}, Case{0, 2, true}}) {
        SCOPED_TRACE(testing::Message() << scenario.present << " present, " << scenario.missing << " missing");
        execute("DELETE FROM songs");
        // Files outlive the deleted rows. Without this, song0 and song1 left by the 3 present, 1
        // missing case would make both songs of the 0 present, 2 missing case live.
        for (const QString& name : QDir(music.path()).entryList(QDir::Files))
            QFile::remove(music.path() + QLatin1Char('/') + name);
        addLibrary(scenario.present, scenario.missing);
        EXPECT_EQ(!database->dedup().planRemoval(10, 0.5).stale.empty(), scenario.stale);
        // Cleared after the plan and the saving, whose statements would otherwise be mixed with
        // those of the removal checked next.
        takeStatements();
        EXPECT_EQ(database->dedup().deduplicateSongs(10, 0.5), scenario.missing);
        EXPECT_EQ(takeStatements("BEGIN IMMEDIATE").empty(), !scenario.stale);
        EXPECT_EQ(number("SELECT COUNT(*) FROM songs"), scenario.present);
    }
}

// The pass over every song's file is a read; the write that follows looks again at the planned songs
// only, so what changed between the two is never removed by a stale judgement.
TEST_F(DuplicateRemovalTest, ARemovalLooksAgainAtThePlannedSongsBeforeTakingThem)
{
    // `meanwhile` runs between the plan and the removal. `kept` is compared in order and stands in
    // id order, gone.mp3 before live.mp3, although the live song is saved first.
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        int removed;
        std::vector<QString> kept;
    };
    const QString live = QStringLiteral("live.mp3");
    const QString twinless = QStringLiteral("gone.mp3");
    const QString twinned = QStringLiteral("twin gone.mp3");
    // Only planned songs can go, and each must still qualify. A returned file keeps its song, and
    // a row already deleted is not counted as removed. When the live twin loses its file, its own
    // row stays because it was not in the plan, the song that was to merge into it stays too, and
    // only the twinless one is removed.
    const std::vector<Case> cases{
        {"nothing changed", [] {}, 2, {live}},
        {"a file came back", [&] { touch(music.path() + u'/' + twinless); }, 1, {twinless, live}},
        {"a song went", [&] { execute("DELETE FROM songs WHERE id = 'gone.mp3'"); }, 1, {live}},
        {"the live twin's file went", [&] { QFile::remove(music.path() + u'/' + live); }, 1, {live, twinned}},
    };
    for (const Case& scenario : cases) {
        SCOPED_TRACE(scenario.name);
        execute("DELETE FROM songs");
        // Saving anew each time also recreates the live file and restores the same three rows: one
        // live, one orphan and one stale song with a twin.
        database->writes().saveSongRecords({relativeSong(live, true, QStringLiteral("Song")),
                                            relativeSong(twinless, false, QStringLiteral("Other")),
                                            relativeSong(twinned, false, QStringLiteral("Song"))});
        takeStatements();
        const DuplicateRemoval::RemovalPlan plan = database->dedup().planRemoval(10, 0.9);
        // Planning must not take the write lock, even though it has found two stale songs.
        EXPECT_TRUE(takeStatements("BEGIN IMMEDIATE").empty());
        EXPECT_EQ(plan.stale.size(), 2u);
        scenario.meanwhile();
        EXPECT_EQ(database->dedup().remove(plan), scenario.removed);
        EXPECT_EQ(database->lookups().allSongIDs(), scenario.kept);
        // The case in which the file came back leaves it on disk, where it would make gone.mp3
        // live in the cases that follow. In the other cases there is nothing to remove.
        QFile::remove(music.path() + u'/' + twinless);
    }
}

// The plan is what the background check runs: a folder out of reach is refused, never taken for a
// library with nothing stale.
TEST_F(DuplicateRemovalTest, AMusicFolderOutOfReachIsRefusedByThePlan)
{
    addLibrary(2, 0);
    // The folder is switched only after the songs are saved, as if the drive had gone away. Every
    // file now looks missing, which must not be read as every song being stale.
    useMusicFolder(music.path() + QStringLiteral("/unmounted"));
    try {
        database->dedup().planRemoval(10, 0.5);
        // Reached only when nothing was thrown. Catching the error by hand, rather than with
        // EXPECT_THROW, lets its code be checked.
        ADD_FAILURE() << "the plan was not refused";
    } catch (const DedupSafeguardError& error) {
        EXPECT_EQ(error.code(), DedupSafeguardErrorCode::musicFolderUnavailable);
    }
}

TEST_F(DuplicateRemovalTest, TheSafeguardRefusesWhenHalfTheFileBasedSongsAreOrphans)
{
    // Both limits are met exactly: 10 file-based songs reach the floor of 10, and 5 orphans of 10
    // are a share of 0.5. Reaching the limit is enough for a refusal.
    addLibrary(5, 5);
    takeStatements();
    try {
        database->dedup().deduplicateSongs(10, 0.5);
        ADD_FAILURE() << "the removal was not refused";
    } catch (const DedupSafeguardError& error) {
        EXPECT_EQ(error.code(), DedupSafeguardErrorCode::massStaleAborted);
        EXPECT_EQ(error.staleCount(), 5);
        EXPECT_EQ(error.totalFileBased(), 10);
    }
    // The refusal has to come before any deletion, so all ten rows are still there.
    EXPECT_TRUE(takeStatements("DELETE").empty());
    EXPECT_EQ(number("SELECT COUNT(*) FROM songs"), 10);
}

TEST_F(DuplicateRemovalTest, OrphansBelowTheRatioAreRemoved)
{
    // The total again reaches the floor, but 4 of 10 is 0.4, below the limit of 0.5, so all four
    // orphans go.
    addLibrary(6, 4);
    EXPECT_EQ(database->dedup().deduplicateSongs(10, 0.5), 4);
    EXPECT_EQ(number("SELECT COUNT(*) FROM songs"), 6);
}

TEST_F(DuplicateRemovalTest, AMissingMusicFolderRefusesWhateverTheCount)
{
    // Two songs are below the floor of 10, so the share of orphans could not cause the refusal;
    // the missing folder must do so by itself.
    addLibrary(1, 1);
    useMusicFolder(music.path() + QStringLiteral("/unmounted"));
    takeStatements();
    try {
        database->dedup().deduplicateSongs(10, 0.5);
        ADD_FAILURE() << "the removal was not refused";
    } catch (const DedupSafeguardError& error) {
        EXPECT_EQ(error.code(), DedupSafeguardErrorCode::musicFolderUnavailable);
    }
    EXPECT_TRUE(takeStatements("DELETE").empty());
    EXPECT_EQ(number("SELECT COUNT(*) FROM songs"), 2);
}

TEST_F(DuplicateRemovalTest, AStaleSongsDataMovesToItsLiveTwin)
{
    SongRecord live = relativeSong(QStringLiteral("live.mp3"), true, QStringLiteral("cafe del mar"));
    // Outer blanks, the double space, the line break, capitals and the accent all fold away,
    // leaving "cafe del mar", so this song and the live one are twins.
    SongRecord stale = relativeSong(QStringLiteral("stale.mp3"), false, QStringLiteral("  Café  Del\nMar "));
    database->writes().saveSongRecords({live, stale});
    // Each table holds a different conflict: the stale song leads in some values and the live one
    // in others, one playlist has only the stale song and another has both, and only the stale
    // song has lyrics.
    execute("INSERT INTO user_metadata (song_id, is_favorite, play_count, skip_count, date_last_played, last_modified) VALUES"
            " ('stale.mp3', 1, 3, 5, '2024-05-01 00:00:00.000', '2020-01-01 00:00:00.000'),"
            " ('live.mp3', 0, 7, 1, '2024-01-01 00:00:00.000', '2020-01-01 00:00:00.000');"
            "INSERT INTO listening_stats (song_id, total_listen_time, last_updated) VALUES"
            " ('stale.mp3', 60, '2024-05-01 00:00:00.000'), ('live.mp3', 90, '2024-01-01 00:00:00.000');"
            "INSERT INTO play_events (song_id, timestamp, listen_duration, completed) VALUES"
            " ('stale.mp3', 't1', 30, 1), ('stale.mp3', 't2', 40, 0), ('live.mp3', 't3', 50, 1);"
            "INSERT INTO playlists (id, name, type, last_modified, order_index) VALUES"
            " ('only-stale', 'A', 'user', 'x', 0), ('both', 'B', 'user', 'x', 1);"
            "INSERT INTO playlist_songs (playlist_id, song_id, position) VALUES"
            " ('only-stale', 'stale.mp3', 0), ('both', 'live.mp3', 0), ('both', 'stale.mp3', 1);"
            "INSERT INTO lyrics (song_id, plain, last_modified) VALUES ('stale.mp3', 'stale words', '2020-01-01 00:00:00.000');");

    EXPECT_EQ(database->dedup().deduplicateSongs(10, 0.5), 1);

    EXPECT_EQ(database->lookups().allSongIDs(), std::vector<QString>{QStringLiteral("live.mp3")});
    const auto metadata = database->userMetadata().userMetadataRecord(QStringLiteral("live.mp3"));
    ASSERT_TRUE(metadata);
    // A favourite on either side stays a favourite. Counts take the larger value, not the sum:
    // plays 3 and 7 give 7, skips 5 and 1 give 5. The later of the two play dates is kept.
    EXPECT_TRUE(metadata->isFavorite);
    EXPECT_EQ(metadata->playCount, 7);
    EXPECT_EQ(metadata->skipCount, 5);
    EXPECT_EQ(metadata->dateLastPlayed, date("2024-05-01 00:00:00.000"));
    // Listening time, unlike the counts, is added up: 60 and 90 give 150. The later update time
    // goes with it.
    EXPECT_EQ(text("SELECT total_listen_time || '|' || last_updated FROM listening_stats"), "150.0|2024-05-01 00:00:00.000");
    // Two events of the stale song join the live song's one.
    EXPECT_EQ(number("SELECT COUNT(*) FROM play_events WHERE song_id = 'live.mp3'"), 3);
    // The stale entry is rewritten to the live song in the playlist that lacked it, and dropped
    // where the live song already stood, so no playlist lists the song twice.
    EXPECT_EQ(text("SELECT group_concat(entry) FROM "
                   "(SELECT playlist_id || ':' || song_id AS entry FROM playlist_songs ORDER BY playlist_id)"),
              "both:live.mp3,only-stale:live.mp3");
    EXPECT_EQ(database->lyrics().lyricsRecord(QStringLiteral("live.mp3"))->plain, QStringLiteral("stale words"));
}

// A stale song finds its live twin exactly when their identities agree once folded, whatever the
// texts' case, composition or length; of two live twins the later row answers.
TEST_F(DuplicateRemovalTest, AStaleSongsTwinIsFoundByItsFoldedIdentityAlone)
{
    const QString longTitle = QString(3000, QLatin1Char('x'));
    struct Case {
        const char* name;
        QString live;
        QString stale;
        bool twin;
    };
    // The long titles have 3000 characters each, and in the differing pair only the last one is
    // changed, so a key cut short or compared by prefix would wrongly match them.
    const Case cases[] = {
        {"case", QStringLiteral("Quiet Song"), QStringLiteral("QUIET song"), true},
        {"composed and decomposed", QStringLiteral("Caf\u00e9 \u00c5ngstr\u00f6m"), QStringLiteral("Cafe\u0301 A\u030angstro\u0308m"), true},
        {"long", longTitle, longTitle, true},
        {"long, last letter differs", longTitle, longTitle.left(2999) + QLatin1Char('y'), false},
        {"other title", QStringLiteral("Morning"), QStringLiteral("Evening"), false},
        {"non-Latin", QStringLiteral("\u6771\u4eac\u306e\u591c"), QStringLiteral("\u6771\u4eac\u306e\u591c"), true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        execute("DELETE FROM songs");
        // Both live songs have the same identity and are saved in this order, which makes
        // second.mp3 the later row and the expected survivor.
        const SongRecord first = relativeSong(QStringLiteral("first.mp3"), true, each.live);
        const SongRecord second = relativeSong(QStringLiteral("second.mp3"), true, each.live);
        const SongRecord stale = relativeSong(QStringLiteral("stale.mp3"), false, each.stale);
        // Checks the keys by themselves first, so a folding fault is told apart from a fault in
        // the search for the twin.
        ASSERT_EQ(DuplicateRemoval::identityKey(first) == DuplicateRemoval::identityKey(stale), each.twin);
        database->writes().saveSongRecords({first, second, stale});
        const DuplicateRemoval::RemovalPlan plan = database->dedup().planRemoval(1000, 0.5);
        ASSERT_EQ(plan.stale.size(), 1u);
        EXPECT_EQ(plan.stale.front().first, QStringLiteral("stale.mp3"));
        EXPECT_EQ(plan.stale.front().second, each.twin ? std::optional(QStringLiteral("second.mp3")) : std::nullopt);
    }
}

// Without any live song every stale one is an orphan, and the safeguard counts them all.
TEST_F(DuplicateRemovalTest, WithoutLiveSongsEveryStaleSongIsAnOrphan)
{
    addLibrary(0, 12);
    // All 12 songs are orphans, a share of 1.0, and 12 is over the floor of 10. Raising the floor
    // to 100 in the next call lets the same library through.
    EXPECT_THROW(database->dedup().planRemoval(10, 0.5), DedupSafeguardError);
    const DuplicateRemoval::RemovalPlan plan = database->dedup().planRemoval(100, 0.5);
    ASSERT_EQ(plan.stale.size(), 12u);
    for (const auto& [stale, survivor] : plan.stale)
        EXPECT_FALSE(survivor) << stale.toStdString();
}

TEST_F(DuplicateRemovalTest, ALiveTwinKeepsItsOwnLyrics)
{
    database->writes().saveSongRecords({relativeSong(QStringLiteral("live.mp3"), true, QStringLiteral("Song")),
                               relativeSong(QStringLiteral("stale.mp3"), false, QStringLiteral("Song"))});
    // Both songs have lyrics here, so the stale text must give way and disappear with its song
    // instead of replacing the live one.
    execute("INSERT INTO lyrics (song_id, plain, last_modified) VALUES ('stale.mp3', 'stale', '2020-01-01 00:00:00.000'), ('live.mp3', 'live', '2020-01-01 00:00:00.000')");
    EXPECT_EQ(database->dedup().deduplicateSongs(10, 0.5), 1);
    EXPECT_EQ(text("SELECT group_concat(song_id || ':' || plain) FROM lyrics"), "live.mp3:live");
}

TEST_F(DuplicateRemovalTest, FilesArePartitionedByWhetherTheyExist)
{
    QTemporaryDir elsewhere;
    touch(elsewhere.path() + QStringLiteral("/outside.mp3"));
    touch(music.path() + QStringLiteral("/real/inside.mp3"));
    // The music folder is reached through a symbolic link, so a song inside must still be found
    // when the given path and the real path differ.
    ASSERT_TRUE(QFile::link(music.path() + QStringLiteral("/real"), music.path() + QStringLiteral("/linked")));
    useMusicFolder(music.path() + QStringLiteral("/linked"));

    const auto withURL = [](const QString& id, const QString& url) {
        SongRecord record = songRecord(id, url);
        // With the file name cleared, the URL is what is left to say where the song is.
        record.filename.reset();
        return record;
    };
    const QString outsideURL = QUrl::fromLocalFile(elsewhere.path() + QStringLiteral("/outside.mp3")).toString();
    struct Case {
        SongRecord record;
        const char* group;
    };
    // A file URL counts wherever it points, and a URL that cannot be parsed counts as stale. An
    // item with another scheme, or a relative path climbing out of the music folder, is in neither
    // group, so it is not up for removal.
    const std::vector<Case> cases = {
        {songRecord(QStringLiteral("inside.mp3")), "live"},
        {songRecord(QStringLiteral("gone.mp3")), "stale"},
        {withURL(QStringLiteral("outside"), outsideURL), "live"},
        {withURL(QStringLiteral("lost"), QStringLiteral("file:///nowhere/lost.mp3")), "stale"},
        {withURL(QStringLiteral("garbled"), QStringLiteral("http://[not a host")), "stale"},
        {withURL(QStringLiteral("system"), QStringLiteral("ipod-library://item/1")), "neither"},
        {songRecord(QStringLiteral("../outside.mp3")), "neither"},
    };
    std::vector<SongRecord> records;
    for (const Case& c : cases)
        records.push_back(c.record);
    const auto partition = DuplicateRemoval::partitionByFilePresence(records);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record.id.toStdString());
        const auto in = [&](const std::vector<SongRecord>& group) {
            return std::find(group.begin(), group.end(), c.record) != group.end();
        };
        const std::string found = in(partition.live) ? "live" : in(partition.stale) ? "stale" : "neither";
        EXPECT_EQ(found, c.group);
    }
    // Five are file-based: inside, gone, outside, lost and garbled. The last two and gone are the
    // three stale ones; the two in neither group do not add to the total.
    EXPECT_EQ(partition.fileBasedCount, 5);
    EXPECT_EQ(partition.staleCount, 3);
}

TEST_F(DuplicateRemovalTest, IdentityKeysFoldCaseDiacriticsAndBlanks)
{
    SongRecord a = songRecord(QStringLiteral("a"));
    a.title = QStringLiteral("Ça  VA\tbien");
    // Set but empty, which differs from absent: the key keeps an empty artist part and does not
    // fall back to the song's artist. Only after the reset below does "ignored" appear in its
    // place.
    a.albumArtistName = QString();
    a.artistName = QStringLiteral("Ignored");
    a.albumTitle = QStringLiteral("Été");
    a.albumTrackNumber = 4;
    EXPECT_EQ(DuplicateRemoval::identityKey(a), QStringLiteral("ca va bien||ete|4"));
    a.albumArtistName.reset();
    EXPECT_EQ(DuplicateRemoval::identityKey(a), QStringLiteral("ca va bien|ignored|ete|4"));
}

} // namespace
