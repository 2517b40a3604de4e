// Song writes change rows in place keeping their dependents; inserts store what a save would, failures nothing.
#include "LibraryRowsFixture.h"

#include "TolvaModel/Entities/Song.h"

#include <QSet>

#include <functional>

using namespace Tolva;
using LibraryRowsTesting::LibraryRowsTest;

namespace {

// Drives database->writes() and reads the effect back through the lookups, plain SQL counts and
// the recorded statements. A song's identifier ties its row to rows in ten other tables, so the
// tests watch those dependents closely: changing a song must keep them, deleting it must take them
// along. Tests that count statements call takeStatements() first, which drops what the preparation
// recorded. Failing writes are followed by a look at the stored identifiers, to show that a write
// goes in as a whole or not at all.
class SongWritesTest : public LibraryRowsTest {
protected:
    // Builds a song whose file address comes from its name, so two calls with one name give
    // separate objects with the same identifier. That is how the tests stand in for a song that is
    // made anew.
    static SongPtr song(const QString& name, std::optional<QString> plain = std::nullopt,
                        std::optional<TimedLyrics> timed = std::nullopt)
    {
        Song::Parameters parameters;
        parameters.assetUrl = QUrl::fromLocalFile(QStringLiteral("/music/") + name + QStringLiteral(".mp3"));
        parameters.title = name;
        parameters.lyrics = std::move(plain);
        parameters.timedLyrics = std::move(timed);
        auto made = std::make_shared<Song>(parameters);
        // A fixed date, later than the dates the tests store on purpose, so a result shows whether
        // the stored or the new date was kept.
        made->setDateAdded(date("2025-06-01 10:00:00.000"));
        return made;
    }

    // One row in each table that refers to the song.
    void addDependentRows(const QString& id)
    {
        // The identifier is put into the SQL unescaped, so it must not contain an apostrophe.
        const std::string quoted = "'" + id.toStdString() + "'";
        // Ten rows carry the song's identifier. The playlist does not and is shared, hence INSERT
        // OR IGNORE for a second call. The identifier also serves as relative path and as part of
        // the source path, so the rows of two songs differ there.
        execute("INSERT INTO user_metadata (song_id, play_count, last_modified) VALUES (" + quoted + ", 4, 'x');"
                "INSERT INTO lyrics (song_id, plain, last_modified) VALUES (" + quoted + ", 'la', 'x');"
                "INSERT INTO play_events (song_id, timestamp, listen_duration, completed) VALUES (" + quoted + ", 'x', 1, 1);"
                "INSERT INTO listening_stats (song_id, total_listen_time, last_updated) VALUES (" + quoted + ", 9, 'x');"
                "INSERT OR IGNORE INTO playlists (id, name, type, last_modified, order_index) VALUES ('p', 'P', 'user', 'x', 0);"
                "INSERT INTO playlist_songs (playlist_id, song_id, position) VALUES ('p', " + quoted + ", 0);"
                "INSERT INTO field_versions (song_id, field, modified_at, device_id) VALUES (" + quoted + ", 'f', 'x', 'd');"
                "INSERT INTO sync_provenance (source_key, song_id, delivered_at) VALUES ('s', " + quoted + ", 'x');"
                "INSERT INTO sync_counter_baselines (source_key, song_id) VALUES ('s', " + quoted + ");"
                "INSERT INTO folder_source_files (source_key, relative_path, file_size, song_id, pulled_at) VALUES ('s', " + quoted +
                ", 1, " + quoted + ", 'x');"
                "INSERT INTO copied_files (source_path, file_size, modified_ns, song_id) VALUES ('/from/' || " + quoted + ", 1, 2, " +
                quoted + ");");
    }

    // Every stored song row (the derived columns too) and every lyrics row, quoted, in identifier order.
    std::string storedSongsAndLyrics() const
    {
        // quote() writes NULL as the word NULL and puts text in quotes, which keeps an absent
        // value apart from an empty one. It is also needed for joining, since || with a bare NULL
        // would make the whole row NULL.
        std::string row = "quote(searchable_string) || ',' || quote(sortable_title) || ',' || quote(title_order_key)";
        for (const char* column : SongRecord::columnNames())
            row += std::string(" || ',' || quote(") + column + ")";
        // The inner SELECT sorts by identifier, so two snapshots can be compared as text whatever
        // order the rows were written in. group_concat over no rows is NULL, which value_or turns
        // into an empty text.
        return text("SELECT group_concat(row, char(10)) FROM (SELECT " + row + " AS row FROM songs ORDER BY id)").value_or("") +
               "\n" +
               text("SELECT group_concat(quote(song_id) || quote(plain) || quote(timed_json), char(10)) FROM "
                    "(SELECT * FROM lyrics ORDER BY song_id)")
                   .value_or("");
    }

    long long dependentRowCount(const QString& id) const
    {
        // Adds up the rows of one song over the tables the schema lists as referring to songs.
        // After one addDependentRows the sum is ten, and after the song's deletion it has to be
        // zero.
        long long total = 0;
        for (const char* table : LibrarySchema::songReferencingTables)
            total += number(std::string("SELECT COUNT(*) FROM ") + table + " WHERE song_id = '" + id.toStdString() + "'");
        return total;
    }
};

TEST_F(SongWritesTest, EmptyListsReturnAtOnceWithoutTouchingTheDatabase)
{
    // Throws away what opening and preparing the database recorded, so the last check sees the
    // calls below and nothing else.
    takeStatements();
    // An empty list is no error for these calls, unlike for replaceAllSongs, which refuses it
    // unless told otherwise.
    database->writes().saveSongs({}, true);
    database->writes().saveSongRecords({});
    database->writes().insertNewSongs({});
    EXPECT_EQ(database->writes().deleteSongs({}), 0);
    EXPECT_EQ(database->writes().setDatesAdded({}, 1.0), 0);
    EXPECT_TRUE(database->lookups().songRecords({}).empty());
    EXPECT_TRUE(database->lookups().songRecordsMatchingIDs({}).empty());
    EXPECT_TRUE(takeStatements().empty());
}

TEST_F(SongWritesTest, SavingAStoredSongChangesItsRowInPlaceAndKeepsItsDependentRows)
{
    const SongPtr first = song(QStringLiteral("One"));
    database->writes().saveSongs({first}, false);
    addDependentRows(first->identifier());
    const long long dependents = dependentRowCount(first->identifier());
    // One row for each of the ten inserts that name the song; the playlist itself is not among the
    // tables counted.
    ASSERT_EQ(dependents, 10);

    first->setTitle(QStringLiteral("Éte"));
    // A save that deleted the row and inserted it again would look the same in songs, but the
    // deletion would take the dependent rows along. The unchanged count below rules that out.
    database->writes().saveSongs({first}, false);

    EXPECT_EQ(number("SELECT COUNT(*) FROM songs"), 1);
    EXPECT_EQ(dependentRowCount(first->identifier()), dependents);
    EXPECT_EQ(text("SELECT title FROM songs"), "Éte");
    // The derived column has to follow the title on an update too: "Éte" is folded to "ete".
    // Otherwise searches would go on finding the old title.
    EXPECT_EQ(text("SELECT searchable_string FROM songs"), "ete");
    const auto stored = database->lookups().songRecord(first->identifier());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->filename, first->identifier());
}

TEST_F(SongWritesTest, InsertingNewSongsStoresTheRowsASaveWould)
{
    // Sets a value in nearly every field, with an apostrophe and accents in title and path, so
    // that a column an insert forgets or binds differently shows in the snapshot.
    Song::Parameters full;
    full.assetUrl = QUrl::fromLocalFile(QStringLiteral("/music/Ça ira/01 L'Été.flac"));
    full.title = QStringLiteral("L'Été indien");
    full.artistName = QStringLiteral("Joe");
    full.albumArtistName = QStringLiteral("Joe Dassin");
    full.composer = QStringLiteral("Pallavicini");
    full.albumTitle = QStringLiteral("Ça ira");
    full.albumTrackNumber = 3;
    full.albumTrackCount = 12;
    full.discNumber = 2;
    full.discCount = 2;
    full.dateReleased = date("1975-06-01 00:00:00.000");
    full.yearReleased = 1975;
    full.partOfCompilation = true;
    full.genre = QStringLiteral("Chanson");
    full.lyrics = QStringLiteral("Tu sais");
    full.timedLyrics = TimedLyrics{{{0.5, QStringLiteral("Tu sais")}}};
    full.playbackDuration = 291.25;
    full.format = QStringLiteral("flac");
    full.fileSize = 31'000'000;
    full.bitrate = 1'411;
    full.sampleRate = 44'100.0F;
    full.normalizationGainDb = -6.5F;
    const auto rich = std::make_shared<Song>(full);
    rich->setDateAdded(date("2025-06-01 10:00:00.000"));
    rich->setDateImported(date("2025-06-02 11:00:00.000"));
    Song::Parameters bare;
    // Carries nothing but an address, the opposite of the full song: the columns it leaves empty
    // must come out alike on both ways.
    bare.assetUrl = QUrl::fromLocalFile(QStringLiteral("/music/untitled.mp3"));
    const SongList songs = {rich, std::make_shared<Song>(bare), song(QStringLiteral("Ωmega")), song(QStringLiteral("The End"))};

    database->writes().saveSongs(songs, false);
    // The snapshot of an ordinary save is the measure for the insert. Both writes get the same
    // song objects, so the dates they carry are equal too.
    const std::string saved = storedSongsAndLyrics();
    // Empties the table so that insertNewSongs meets no stored song and takes its way for new
    // ones.
    database->writes().deleteAllSongs();
    takeStatements();
    database->writes().insertNewSongs(songs);

    EXPECT_EQ(storedSongsAndLyrics(), saved);
    // Makes sure the equal snapshots hold four songs and are not both empty.
    EXPECT_EQ(number("SELECT COUNT(*) FROM songs"), 4);
    // New songs go in with inserts alone; an UPDATE here would mean that the insert did the work
    // of a save.
    EXPECT_TRUE(takeStatements("UPDATE songs").empty());
}

TEST_F(SongWritesTest, InsertingASongStoredMeanwhileChangesItInPlace)
{
    const SongPtr stored = song(QStringLiteral("Stored"));
    database->writes().saveSongs({stored}, false);
    addDependentRows(stored->identifier());

    const SongPtr again = song(QStringLiteral("Stored"));
    again->setTitle(QStringLiteral("Retitled"));
    // The stored song stands between two new ones, so meeting it must neither stop the list nor
    // undo what came before. Three rows remain: "Before", "After" and the one changed in place.
    database->writes().insertNewSongs({song(QStringLiteral("Before")), again, song(QStringLiteral("After"))});

    EXPECT_EQ(number("SELECT COUNT(*) FROM songs"), 3);
    EXPECT_EQ(text("SELECT title FROM songs WHERE id = '" + stored->identifier().toStdString() + "'"), "Retitled");
    EXPECT_EQ(text("SELECT searchable_string FROM songs WHERE id = '" + stored->identifier().toStdString() + "'"),
              "retitled");
    // The song that was met again has kept its row, or its ten dependents would have gone with it.
    EXPECT_EQ(dependentRowCount(stored->identifier()), 10);
}

TEST_F(SongWritesTest, AnInsertThatFailsOtherwiseLeavesTheDatabaseAsItWas)
{
    const SongPtr stored = song(QStringLiteral("Stored"));
    database->writes().saveSongs({stored}, false);
    // Another identifier over the same file.
    struct Elsewhere : Song {
        using Song::Song;
        QString identifier() const override { return QStringLiteral("elsewhere"); }
    };
    Song::Parameters clash;
    clash.assetUrl = stored->assetUrl();
    clash.title = QStringLiteral("Clash");
    const auto other = std::make_shared<Elsewhere>(clash);

    try {
        // "Fresh" comes before the clashing song and could be stored by itself. Its absence at the
        // end shows that the whole list is undone and not just the song that failed.
        database->writes().insertNewSongs({song(QStringLiteral("Fresh")), other});
        ADD_FAILURE() << "two songs with one asset URL were stored";
    } catch (const LibraryDatabaseError& error) {
        // The clash is reported as a broken constraint under the name of the outer call, so the
        // caller can tell which write failed.
        EXPECT_EQ(error.code(), LibraryDatabaseErrorCode::constraintViolation);
        EXPECT_EQ(error.operation(), QStringLiteral("insertNewSongs"));
    }
    EXPECT_EQ(database->lookups().allSongIDs(), std::vector<QString>{stored->identifier()});
}

TEST_F(SongWritesTest, PreservingDateAddedKeepsStoredDatesAndGivesNewSongsTheirOwn)
{
    const QDateTime stored = date("2020-01-01 00:00:00.000");
    // Runs the same steps with and without the flag, starting from an empty table, so the flag is
    // the one difference between the two results.
    for (const bool preserving : {true, false}) {
        SCOPED_TRACE(preserving);
        database->writes().deleteAllSongs();
        const SongPtr old = song(QStringLiteral("Old"));
        old->setDateAdded(stored);
        database->writes().saveSongs({old}, false);

        // The same identifier as the stored song, but with the 2025 date that song() sets.
        const SongPtr again = song(QStringLiteral("Old"));
        const SongPtr fresh = song(QStringLiteral("New"));
        database->writes().saveSongs({again, fresh}, preserving);

        // With the flag the stored 2020 date wins, without it the 2025 date of the new object
        // does.
        EXPECT_EQ(database->lookups().songRecord(again->identifier())->dateAdded, preserving ? stored : again->dateAdded());
        // A song not stored before has no date to preserve, so it brings its own in both runs.
        EXPECT_EQ(database->lookups().songRecord(fresh->identifier())->dateAdded, fresh->dateAdded());
    }
}

// A tag edit saves the song again and a re-read of its file (or an import that finds it stored) makes it
// anew with fresh dates: either way the library keeps when the song came in.
TEST_F(SongWritesTest, ASongWrittenAgainKeepsTheDatesItWasAddedAndImported)
{
    const QDateTime added = date("2020-01-01 00:00:00.000");
    const QDateTime imported = date("2020-01-02 00:00:00.000");
    // Two ways to write a song that is already stored. The first asks for the dates to be kept;
    // insertNewSongs has no such flag and has to keep them by itself.
    const std::vector<std::pair<const char*, std::function<void(const SongPtr&)>>> writes{
        {"preserving save", [this](const SongPtr& again) { database->writes().saveSongs({again}, true); }},
        {"insert of a stored song", [this](const SongPtr& again) { database->writes().insertNewSongs({again}); }},
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        database->writes().deleteAllSongs();
        const SongPtr old = song(QStringLiteral("Old"));
        old->setDateAdded(added);
        old->setDateImported(imported);
        database->writes().saveSongs({old}, false);

        const SongPtr again = song(QStringLiteral("Old"));
        again->setTitle(QStringLiteral("Edited"));
        // Different from the stored import date, as is the date added by song(), so that taking
        // over either of them would show below.
        again->setDateImported(date("2025-06-01 10:00:00.000"));
        write(again);

        const auto record = database->lookups().songRecord(again->identifier());
        ASSERT_TRUE(record);
        // The new title proves that the row was written; without this check a write that did
        // nothing would keep the dates as well.
        EXPECT_EQ(record->title, QStringLiteral("Edited"));
        EXPECT_EQ(record->dateAdded, added);
        EXPECT_EQ(record->dateImported, imported);
    }
}

TEST_F(SongWritesTest, SavedLyricsFollowTheSongWithoutLosingStoredTimedLyrics)
{
    const TimedLyrics storedTimed{{{1.5, QStringLiteral("stored")}}};
    const TimedLyrics newTimed{{{2.0, QStringLiteral("new")}}};
    // Timed lyrics are stored as JSON text, so the expected values are made with the same
    // conversion and compared as text.
    const QString storedJSON = QString::fromUtf8(storedTimed.toJsonData());
    const QString newJSON = QString::fromUtf8(newTimed.toJsonData());
    struct Case {
        const char* name;
        std::optional<QString> songPlain;
        std::optional<TimedLyrics> songTimed;
        // Whether a lyrics row with the plain text "old" and timed lines exists before the save.
        bool stored;
        std::optional<QString> plainAfter;
        std::optional<QString> timedAfter;
        // Whether the save should have touched the lyrics row, judged by its modification date.
        bool rewritten;
    };
    // A song without lyrics, or with an empty plain text, leaves the stored row alone. A different
    // plain text replaces the plain part and keeps the timed lines; timed lyrics on the song
    // replace the stored ones. A save that brings nothing new must not rewrite the row, or its
    // date would claim a change that never took place.
    const std::vector<Case> cases = {
        {"no lyrics", std::nullopt, std::nullopt, true, QStringLiteral("old"), storedJSON, false},
        {"empty plain only", QString(), std::nullopt, true, QStringLiteral("old"), storedJSON, false},
        {"same plain", QStringLiteral("old"), std::nullopt, true, QStringLiteral("old"), storedJSON, false},
        {"other plain", QStringLiteral("new"), std::nullopt, true, QStringLiteral("new"), storedJSON, true},
        {"timed", QStringLiteral("old"), newTimed, true, QStringLiteral("old"), newJSON, true},
        {"first lyrics", QStringLiteral("new"), std::nullopt, false, QStringLiteral("new"), std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        database->writes().deleteAllSongs();
        const SongPtr target = song(QStringLiteral("Lyrical"), c.songPlain, c.songTimed);
        // Saved without lyrics first, so the song row is there before a lyrics row is added for it
        // and the second save meets a stored song.
        database->writes().saveSongs({song(QStringLiteral("Lyrical"))}, false);
        if (c.stored) {
            LyricsRecord record(target->identifier(), QStringLiteral("old"), storedTimed);
            // An old date serves as a marker: as long as it is still there after the save, the row
            // was not rewritten.
            record.lastModified = date("2001-01-01 00:00:00.000");
            database->lyrics().saveLyricsRecord(record);
        }
        database->writes().saveSongs({target}, false);

        const auto after = database->lyrics().lyricsRecord(target->identifier());
        // Holds in the "first lyrics" case as well, where no row existed before and the save has
        // to create one.
        ASSERT_TRUE(after);
        EXPECT_EQ(after->plain, c.plainAfter);
        EXPECT_EQ(after->timedJSON, c.timedAfter);
        // The left side is true if the marker date is gone. For "no lyrics" it must still be
        // there, for "other plain" it must not.
        EXPECT_EQ(after->lastModified != date("2001-01-01 00:00:00.000"), c.rewritten);
    }
}

TEST_F(SongWritesTest, ReplacingAllSongsDeletesTheOthersInBatchesOf500)
{
    const std::vector<QString> stored = numberedIds(1200);
    addSongs(stored);
    // Hangs rows on the last of the 1200 songs, to see that a deletion in batches also takes
    // dependents along.
    addDependentRows(stored.back());
    SongList kept;
    for (int index = 0; index < 199; ++index)
        kept.push_back(song(QStringLiteral("kept-%1").arg(index)));
    // The songs to keep are stored already, so the replacement has to tell them from the others
    // and cannot simply empty the table.
    database->writes().saveSongs(kept, false);
    takeStatements();

    database->writes().replaceAllSongs(kept, true);

    const auto deletions = takeStatements("DELETE FROM songs WHERE id IN (");
    // Of 1399 stored songs 1200 are to go, which makes batches of 500, 500 and 200. Had the 199
    // kept songs been deleted and inserted again, the last batch would hold 399.
    ASSERT_EQ(deletions.size(), 3u);
    EXPECT_EQ(placeholderCount(deletions[0]), 500u);
    EXPECT_EQ(placeholderCount(deletions[1]), 500u);
    EXPECT_EQ(placeholderCount(deletions[2]), 200u);
    EXPECT_EQ(number("SELECT COUNT(*) FROM songs"), 199);
    EXPECT_EQ(dependentRowCount(stored.back()), 0);
}

TEST_F(SongWritesTest, ReplacingWithAnEmptyListIsRefusedUnlessAllowed)
{
    addSongs(numberedIds(3));
    addDependentRows(QStringLiteral("song-00000"));
    takeStatements();

    try {
        // Without a third argument an empty list is an error, as it would otherwise wipe the
        // library along with the rows that depend on its songs.
        database->writes().replaceAllSongs({}, true);
        ADD_FAILURE() << "an empty replacement was not refused";
    } catch (const LibraryDatabaseError& error) {
        EXPECT_EQ(error.code(), LibraryDatabaseErrorCode::invalidArgument);
        EXPECT_EQ(error.operation(), QStringLiteral("replaceAllSongs"));
    }
    // The refusal comes before a single DELETE is issued, so it does not depend on a rollback.
    EXPECT_TRUE(takeStatements("DELETE").empty());
    EXPECT_EQ(number("SELECT COUNT(*) FROM songs"), 3);
    EXPECT_EQ(dependentRowCount(QStringLiteral("song-00000")), 10);

    // Said outright, the same empty list empties the table.
    database->writes().replaceAllSongs({}, true, SongWrites::EmptyReplacement::allow);
    EXPECT_EQ(number("SELECT COUNT(*) FROM songs"), 0);
    // Rows that belong to a song go with it, while the playlist stays behind without its entry.
    EXPECT_EQ(number("SELECT COUNT(*) FROM user_metadata"), 0);
    EXPECT_EQ(number("SELECT COUNT(*) FROM playlists"), 1);
}

TEST_F(SongWritesTest, AFailingSaveOrReplaceLeavesTheDatabaseAsItWas)
{
    addSongs({QStringLiteral("a"), QStringLiteral("b")});
    try {
        // The two records have different identifiers but one asset URL, so the second breaks the
        // constraint after the first could be stored.
        database->writes().saveSongRecords({songRecord(QStringLiteral("c"), QStringLiteral("file:///same")),
                                   songRecord(QStringLiteral("d"), QStringLiteral("file:///same"))});
        ADD_FAILURE() << "two songs with one asset URL were saved";
    } catch (const LibraryDatabaseError& error) {
        EXPECT_EQ(error.code(), LibraryDatabaseErrorCode::constraintViolation);
        EXPECT_EQ(error.operation(), QStringLiteral("saveSongRecords"));
    }
    // Neither "c" nor "d" is there: the record that was fine by itself has been undone together
    // with the other.
    EXPECT_EQ(database->lookups().allSongIDs(), (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b")}));

    // The second song fails after the replacement has already deleted "a" and "b".
    execute("CREATE TEMP TRIGGER refuse_boom BEFORE INSERT ON main.songs WHEN NEW.title = 'Boom' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // ABORT undoes just the statement that raised it. The deletions and the insert of "Keep" come
    // back because the whole replacement runs as one transaction.
    EXPECT_THROW(database->writes().replaceAllSongs({song(QStringLiteral("Keep")), song(QStringLiteral("Boom"))}, false),
                 LibraryDatabaseError);
    EXPECT_EQ(database->lookups().allSongIDs(), (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(SongWritesTest, DatesAddedChangeOnlyBeyondTheTolerance)
{
    addSongs({QStringLiteral("exact"), QStringLiteral("beyond")});
    const QDateTime stored = date("2024-01-02 03:04:05.006");
    // The tolerance is one second in either direction. "exact" is off by 1000 ms, which is not
    // beyond it, and stays; "beyond" is off by 1500 ms the other way and changes. "unknown" has no
    // row and is neither added nor counted, so the result is 1.
    const int changed = database->writes().setDatesAdded({{QStringLiteral("exact"), stored.addMSecs(1000)},
                                                 {QStringLiteral("beyond"), stored.addMSecs(-1500)},
                                                 {QStringLiteral("unknown"), stored.addDays(3)}},
                                                1.0);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(database->lookups().songRecord(QStringLiteral("exact"))->dateAdded, stored);
    EXPECT_EQ(database->lookups().songRecord(QStringLiteral("beyond"))->dateAdded, stored.addMSecs(-1500));
}

TEST_F(SongWritesTest, LongIdentifierListsGoInBatchesOf500)
{
    const std::vector<QString> ids = numberedIds(1001);
    addSongs(ids);
    // The list asked for has 1003 entries: 1001 stored identifiers, one that does not exist and
    // the first one again. It splits into 500, 500 and 3.
    std::vector<QString> asked = ids;
    asked.push_back(QStringLiteral("missing"));
    asked.push_back(ids.front());
    takeStatements();

    const std::vector<SongRecord> records = database->lookups().songRecords(asked);
    auto fetches = takeStatements("SELECT * FROM songs WHERE id IN (");
    ASSERT_EQ(fetches.size(), 3u);
    // The last batch holds the final stored identifier, the missing one and the repeated one.
    EXPECT_EQ(placeholderCount(fetches[2]), 3u);
    EXPECT_EQ(records.size(), 1002u); // the repeated identifier sits in another batch
    EXPECT_EQ(records.front().id, ids.front());
    // Asked by identifier this lookup gives a song once, so the repeated one is not counted again:
    // 1001 instead of 1002.
    EXPECT_EQ(database->lookups().songRecordsMatchingIDs(asked).size(), 1001u);

    std::vector<std::pair<QString, QDateTime>> corrections;
    for (const QString& id : ids)
        corrections.emplace_back(id, date("2030-01-01 00:00:00.000"));
    EXPECT_EQ(database->writes().setDatesAdded(corrections, 1.0), 1001);
    // The stored dates are read in batches as well, three for 1001 songs, and not with one
    // statement per song.
    EXPECT_EQ(takeStatements("SELECT id, date_added FROM songs WHERE id IN (").size(), 3u);

    // The first song is gone by the time the last batch names it again, so it is counted once; the
    // missing identifier adds nothing.
    EXPECT_EQ(database->writes().deleteSongs(asked), 1001);
    const auto deletions = takeStatements("DELETE FROM songs WHERE id IN (");
    ASSERT_EQ(deletions.size(), 3u);
    EXPECT_TRUE(std::all_of(deletions.begin(), deletions.end(),
                            [](const std::string& s) { return placeholderCount(s) <= 500; }));
}

TEST_F(SongWritesTest, DeletionsTakeTheDependentRowsAlongButNotTheDailyTotals)
{
    addSongs({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("sys")});
    // Marks one song as a system library item, and adds a daily total, which refers to a date and
    // not to a song.
    execute("UPDATE songs SET is_system_library_item = 1 WHERE id = 'sys';"
            "INSERT INTO listening_stats_daily (date, total_listen_time) VALUES ('d', 5)");
    addDependentRows(QStringLiteral("a"));

    // Goes by the mark alone, so "a" and "b" are still there for the next step.
    EXPECT_EQ(database->writes().deleteSystemLibrarySongs(), 1);
    // The count is of rows deleted, not of identifiers given: "nope" does not exist and adds
    // nothing.
    EXPECT_EQ(database->writes().deleteSongs({QStringLiteral("a"), QStringLiteral("nope")}), 1);
    EXPECT_EQ(dependentRowCount(QStringLiteral("a")), 0);
    EXPECT_EQ(number("SELECT COUNT(*) FROM listening_stats_daily"), 1);
    // The playlist "p" survives the song that was its one entry. Removing playlists takes the
    // separate call below.
    EXPECT_EQ(number("SELECT COUNT(*) FROM playlists"), 1);
    EXPECT_EQ(database->lookups().allSongIDs(), std::vector<QString>{QStringLiteral("b")});

    database->writes().deleteAllPlaylists();
    EXPECT_EQ(number("SELECT COUNT(*) FROM playlists"), 0);
    database->writes().deleteAllSongs();
    EXPECT_EQ(number("SELECT COUNT(*) FROM songs"), 0);
}

TEST_F(SongWritesTest, LookupsAnswerStoredSongsOnly)
{
    // Added in reverse, so the sorted answer of allSongIDs below cannot be the order of insertion.
    addSongs({QStringLiteral("b"), QStringLiteral("a")});
    EXPECT_TRUE(database->lookups().songExists(QStringLiteral("a")));
    EXPECT_FALSE(database->lookups().songExists(QStringLiteral("z")));
    // An unknown identifier gives an empty answer and not an exception.
    EXPECT_FALSE(database->lookups().songRecord(QStringLiteral("z")));
    // Compares the whole record with a newly built one, so it checks the stored fields and not
    // just that a row was found.
    EXPECT_EQ(database->lookups().songRecord(QStringLiteral("a")), songRecord(QStringLiteral("a")));
    EXPECT_EQ(database->lookups().allSongIDs(), (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b")}));
}

} // namespace
