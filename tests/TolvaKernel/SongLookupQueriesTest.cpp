// Song lookups: no statement without input, strict before relaxed matching, prefixes only at the start.
#include "LibraryQueryFixture.h"

#include "TolvaModel/Library/EntityStrings.h"

#include <algorithm>

using namespace Tolva;
using TestSupport::TestSong;
using Mode = SongLookupQueries::SearchMatchMode;

namespace {

// Fills a small library through add() and compares what database->lookups() answers with
// hand-written identifiers, rows or counts. The two helpers reduce answers to identifiers: found()
// for findSongs, searched() for the title search, which also holds that search against its
// identifier-only twin. Tests that compare ids() directly pin the order of the answer, while those
// going through searched() leave it open. Two tests close the database first, so that an attempted
// statement shows up as an exception.
class SongLookupQueriesTest : public TestSupport::LibraryQueryTest {
protected:
    // Turns the answer into an identifier or nullopt, so that "no song" can stand in a table of
    // cases as a plain expected value.
    std::optional<QString> found(std::optional<QString> title, std::optional<QString> artist,
                                 std::optional<QString> album = std::nullopt,
                                 std::optional<qint64> track = std::nullopt)
    {
        const auto song = database->lookups().findSongs(title, artist, album, track);
        return song ? std::optional<QString>(song->id) : std::nullopt;
    }

    std::vector<QString> searched(const QString& query, Mode mode, std::optional<QString> album = std::nullopt,
                                  std::optional<QString> artist = std::nullopt)
    {
        // The two searches are compared before sorting, so a mere difference in their order fails
        // here. The list returned is sorted, which lets the callers write their expectation
        // alphabetically whatever order the search uses.
        const std::vector<QString> matching = ids(database->lookups().songsMatchingAlbum(query, mode, album, artist));
        // The identifier-only search answers the same songs in the same order.
        EXPECT_EQ(database->lookups().songIdsMatchingAlbum(query, mode, album, artist), matching) << query.toStdString();
        return sorted(matching);
    }
};

TEST_F(SongLookupQueriesTest, FindSongsWithoutInputRunsNoStatement)
{
    database->close(); // any statement would now throw
    EXPECT_EQ(database->lookups().findSongs(std::nullopt, std::nullopt, std::nullopt, std::nullopt), std::nullopt);
}

TEST_F(SongLookupQueriesTest, ExistingSongIDsAnswersTheNamesAskedThatTheLibraryHasOnce)
{
    // Stores the 350 even numbers from 0 to 698. The 350 odd ones are asked for as well and must
    // be missing from the answer.
    for (int index = 0; index < 700; index += 2)
        add(TestSong(QStringLiteral("song %1").arg(index)).title(QStringLiteral("T")));
    std::vector<QString> asked;
    for (int index = 0; index < 700; ++index)
        asked.push_back(QStringLiteral("song %1").arg(index));
    // Asked twice, in batches of their own.
    asked.push_back(QStringLiteral("song 2"));
    // Differs from a stored identifier in case alone, and must add nothing to the answer.
    asked.push_back(QStringLiteral("Song 4"));
    std::vector<QString> expected;
    for (int index = 0; index < 700; index += 2)
        expected.push_back(QStringLiteral("song %1").arg(index));
    // The answer is compared unsorted, so existingSongIDs has to return text order over the whole
    // list and not batch by batch: "song 10" comes before "song 2".
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(database->lookups().existingSongIDs(asked), expected);
    EXPECT_EQ(database->lookups().existingSongIDs({}), std::vector<QString>{});
}

TEST_F(SongLookupQueriesTest, AnIdentifierPrefixIsFoundOnlyAtTheStartOfSomeIdentifier)
{
    add(TestSong(QStringLiteral("Artists/a.flac")).title(QStringLiteral("A")));
    add(TestSong(QStringLiteral("0 after slash.flac")).title(QStringLiteral("B")));
    add(TestSong(QStringLiteral("filez.flac")).title(QStringLiteral("C")));
    const std::vector<std::pair<const char*, bool>> cases{
        {"/", false}, {"file://", false}, {"Artists/", true}, {"0", true}, {"file", true}, {"Artists/b", false}};
    for (const auto& [prefix, found] : cases)
        EXPECT_EQ(database->lookups().hasSongIDStartingWith(prefix), found) << prefix;
    // With matching identifiers added, the two prefixes that were refused above are found, so the
    // earlier answers came from the data and not from the form of the prefix.
    add(TestSong(QStringLiteral("/home/u/x.flac")).title(QStringLiteral("D")));
    add(TestSong(QStringLiteral("file:///home/u/y.flac")).title(QStringLiteral("E")));
    EXPECT_TRUE(database->lookups().hasSongIDStartingWith("/"));
    EXPECT_TRUE(database->lookups().hasSongIDStartingWith("file://"));
}

TEST_F(SongLookupQueriesTest, FindSongsTriesStrictThenRelaxed)
{
    add(TestSong("cafe-lower").title("café").albumArtist("Band").album("Live").track(1));
    add(TestSong("cafe-upper").title("CAFÉ").albumArtist("BAND").album("Live").track(1));
    add(TestSong("uber").title("Über").albumArtist("Other").artist("Band"));
    add(TestSong("solo").title("Alone").artist("Loner"));
    add(TestSong("seven").title("Seven").albumArtist("X").track(7));

    // One call of findSongs and the identifier it should give. A criterion left as nullopt sets no
    // condition: "ÜBER" alone finds "uber" although that song has an album artist. An expected
    // nullopt means that neither pass may find a song.
    struct Case {
        const char* name;
        std::optional<QString> title, artist, album;
        std::optional<qint64> track;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases = {
        // Strict folds ASCII letters only, so the exact É wins before the relaxed pass could pick either.
        {"strict ascii fold", "CAFÉ", "band", "LIVE", 1, "cafe-upper"},
        {"relaxed unicode fold", "ÜBER", std::nullopt, std::nullopt, std::nullopt, "uber"},
        {"track artist when no album artist", "alone", "LONER", std::nullopt, std::nullopt, "solo"},
        // Album artist "Other" differs: strict misses, and relaxed compares with the album artist first.
        {"album artist preferred", "Über", "Band", std::nullopt, std::nullopt, std::nullopt},
        {"track number only", std::nullopt, std::nullopt, std::nullopt, 7, "seven"},
        {"nothing matches", "Nope", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    // The cases share one library, so the songs added for one of them are also wrong candidates
    // for the others.
    for (const Case& c : cases)
        EXPECT_EQ(found(c.title, c.artist, c.album, c.track), c.expected) << c.name;
}

TEST_F(SongLookupQueriesTest, SongsInAlbumKeyMatchTheKeyHalves)
{
    // Stored before "c1" although its track number is higher, so the expected order c1, c2 cannot
    // come from the order of insertion.
    add(TestSong("c2").album("Hits").artist("B").compilation().track(2));
    // A compilation is filed under the various-artists half even when it names an album artist:
    // "Someone" plays no part in the key, and the song is found next to "c2", which has no album
    // artist.
    add(TestSong("c1").album("HITS").artist("A").albumArtist("Someone").compilation().track(1));
    add(TestSong("n1").album("Hits").albumArtist("Band").track(1));
    add(TestSong("x1").albumArtist("Band").track(1)); // no album title: in no album
    add(TestSong("e1").album("Été").track(3));         // no album artist: artist half is empty

    // Keys are asked for in lower case, so the stored "Hits" and "HITS" both meet the half "hits".
    // The artist half has to be lowered in the same way to match.
    const QString various = EntityStrings::variousArtists().toLower();
    EXPECT_EQ(ids(database->lookups().songsInAlbumKey("hits", various)), (std::vector<QString>{"c1", "c2"}));
    EXPECT_EQ(ids(database->lookups().songsInAlbumKey("hits", "band")), std::vector<QString>{"n1"});
    // The key's folding reaches beyond ASCII, as "été" finds the album "Été".
    EXPECT_EQ(ids(database->lookups().songsInAlbumKey("été", "")), std::vector<QString>{"e1"});
    // An empty title half must not gather songs without an album title, or "x1" by "Band" would
    // come back here.
    EXPECT_TRUE(database->lookups().songsInAlbumKey("", "band").empty());
}

TEST_F(SongLookupQueriesTest, SongsByResolvedArtistAreCaseSensitive)
{
    add(TestSong("b2").album("B").albumArtist("Nina").track(2));
    add(TestSong("b1").album("B").albumArtist("Nina").track(1));
    // For a compilation the resolved artist is the track artist, so this song belongs to "Nina"
    // and not to "VA".
    add(TestSong("a1").album("A").albumArtist("VA").artist("Nina").compilation());
    add(TestSong("t1").album("C").artist("Nina")); // a track artist of a normal song is not resolved

    // The answer goes by album and then by track: "b2" was stored first but follows "b1", and
    // album "A" precedes both.
    EXPECT_EQ(ids(database->lookups().songsByResolvedArtist("Nina")), (std::vector<QString>{"a1", "b1", "b2"}));
    EXPECT_TRUE(database->lookups().songsByResolvedArtist("nina").empty());
}

TEST_F(SongLookupQueriesTest, AlbumRowsForArtistGroupsItsAlbums)
{
    // Stored first and with the earlier year, while "d1" comes first by its track position. This
    // lets the checks below tell which song supplies the year and which one represents the album.
    add(TestSong("d2").album("Double").albumArtist("Band").track(1, 2).year(2001));
    add(TestSong("d1").album("Double").albumArtist("Band").track(1, 1).year(2003));
    add(TestSong("old").album("Old").albumArtist("Band").year(1990));
    add(TestSong("nil").album("No Year").albumArtist("Band"));
    // An empty album title makes no album row, just as a missing one would name no album.
    add(TestSong("empty").album("").albumArtist("Band"));
    // Artist names are compared with case here. If "band" counted as "Band", the album "Double"
    // would have three tracks instead of two.
    add(TestSong("other").album("Double").albumArtist("band"));
    add(TestSong("mix").album("Mix").artist("Band").compilation());

    const std::vector<AlbumRow> rows = database->lookups().albumRowsForArtist("Band");
    // Seven songs leave three rows: the two "Double" tracks share one, while the empty title, the
    // other artist and the compilation drop out. The rows run by year, with the album without a
    // year first.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].title, QStringLiteral("No Year"));
    EXPECT_EQ(rows[1].title, QStringLiteral("Old"));
    EXPECT_EQ(rows[2].title, QStringLiteral("Double"));
    EXPECT_EQ(rows[2].trackCount, 2);
    // The year is the earliest among the tracks, 2001 from "d2", even though the representative
    // song is "d1" from 2003.
    EXPECT_EQ(rows[2].releaseYear, 2001);
    EXPECT_EQ(rows[2].representativeSongID, QStringLiteral("d1"));

    // This name selects the compilations instead of an artist. The row then carries the
    // various-artists text, although its one song names "Band" as track artist.
    const std::vector<AlbumRow> compilations = database->lookups().albumRowsForArtist("__compilation__");
    ASSERT_EQ(compilations.size(), 1u);
    EXPECT_TRUE(compilations[0].isCompilation);
    EXPECT_EQ(compilations[0].albumArtistName, EntityStrings::variousArtists());
}

TEST_F(SongLookupQueriesTest, ArtistCountsSeparateSongsFromAlbums)
{
    for (int track = 1; track <= 3; ++track)
        add(TestSong(QStringLiteral("own%1").arg(track)).album("Own").albumArtist("Band").track(track));
    add(TestSong("comp").album("Mix").albumArtist("VA").artist("Band").compilation());
    add(TestSong("guest").album("Mix").albumArtist("VA").artist("Guest").compilation());

    const auto counts = database->lookups().artistSongAndAlbumCounts();
    // "Guest" appears on a compilation alone and gets no entry, and neither does the compilation's
    // album artist "VA".
    EXPECT_EQ(counts.size(), 1);
    // Four songs are the three on "Own" plus the compilation track. The album count stays at one
    // because "Mix" is not counted as an album of "Band".
    EXPECT_EQ(counts.value("Band"), (SongLookupQueries::ArtistCounts{4, 1}));
}

TEST_F(SongLookupQueriesTest, FingerprintsCollapseEqualTagsAndRefuseNonText)
{
    add(TestSong("a").title("T").album("A").albumArtist("X").artist("Y"));
    add(TestSong("b").title("T").album("A").albumArtist("X").artist("Y"));
    add(TestSong("c").title("T").albumArtist("X"));
    // Writes "-" for an absent tag, so the expected texts show that the callback receives nullopt
    // for the missing album and artist of "c".
    const auto fingerprint = [](const std::optional<QString>& title, const std::optional<QString>& album,
                                const std::optional<QString>& albumArtist, const std::optional<QString>& artist) {
        return QStringList{title.value_or("-"), album.value_or("-"), albumArtist.value_or("-"), artist.value_or("-")}
            .join('/');
    };
    EXPECT_EQ(database->lookups().songFingerprints(fingerprint), (QSet<QString>{"T/A/X/Y", "T/-/X/-"}));

    // SQLite keeps a BLOB as it is even in a text column, and this byte would read as the letter
    // "A". The query has to look at the stored type to refuse it.
    execute("UPDATE songs SET title = x'41' WHERE id = 'c'");
    try {
        database->lookups().songFingerprints(fingerprint);
        // Reached when nothing was thrown; without it the test would pass although the check in
        // the handler never ran.
        ADD_FAILURE() << "a BLOB title was read as text";
    } catch (const LibraryDatabaseError& error) {
        EXPECT_EQ(error.code(), LibraryDatabaseErrorCode::decodingFailed);
        EXPECT_EQ(error.operation(), QStringLiteral("songFingerprints"));
    }
}

TEST_F(SongLookupQueriesTest, TitleSearchFoldsTheQueryAndNarrowsByAlbumAndArtist)
{
    add(TestSong("cafe").title("Café del Mar").album("Chill Out").albumArtist("Energy 52"));
    add(TestSong("blue").title("Blue Café").album("Chill").artist("Solo"));
    // Paired with "pct2" so that a "%" taken as a wildcard would show: "100%" would then match
    // both titles, and both albums as well.
    add(TestSong("pct").title("100% Pure_Love").album("Hits 100%").albumArtist("Crystal"));
    add(TestSong("pct2").title("100 Pure Love").album("Hits 1000").albumArtist("Crystal"));
    add(TestSong("none"));

    // Case and accent are folded away, so "CAFE" finds "Café del Mar". "Blue Café" has the word
    // too, but not at the start.
    EXPECT_EQ(searched("CAFE", Mode::prefix), std::vector<QString>{"cafe"});
    EXPECT_EQ(searched("cafe", Mode::substring), (std::vector<QString>{"blue", "cafe"}));
    EXPECT_EQ(searched("café", Mode::substring, "OUT"), std::vector<QString>{"cafe"});
    EXPECT_EQ(searched("café", Mode::substring, std::nullopt, "sol"), std::vector<QString>{"blue"}); // track artist
    // Empty album and artist texts narrow nothing, the same as leaving them out.
    EXPECT_EQ(searched("café", Mode::substring, "", ""), (std::vector<QString>{"blue", "cafe"}));
    // Wildcard characters in the inputs match only themselves.
    EXPECT_EQ(searched("100%", Mode::prefix), std::vector<QString>{"pct"});
    // As a wildcard "_" would match any single character and so bring in the other titles too.
    EXPECT_EQ(searched("_", Mode::substring), std::vector<QString>{"pct"});
    EXPECT_EQ(searched("pure", Mode::substring, "100%"), std::vector<QString>{"pct"});
    // An empty query lists every song.
    EXPECT_EQ(searched("", Mode::substring).size(), 5u);
}

TEST_F(SongLookupQueriesTest, FailuresNameTheOperation)
{
    database->close();
    // A title is passed because findSongs without input returns before it reaches the closed
    // database, and then nothing would fail.
    expectFailureNamed("findSongs", [&] { database->lookups().findSongs("a", std::nullopt, std::nullopt, std::nullopt); });
    expectFailureNamed("songsInAlbumKey", [&] { database->lookups().songsInAlbumKey("a", "b"); });
    expectFailureNamed("songsByResolvedArtist", [&] { database->lookups().songsByResolvedArtist("a"); });
    expectFailureNamed("albumRowsForArtist", [&] { database->lookups().albumRowsForArtist("a"); });
    expectFailureNamed("artistSongAndAlbumCounts", [&] { database->lookups().artistSongAndAlbumCounts(); });
    expectFailureNamed("songsMatchingAlbum",
                       [&] { database->lookups().songsMatchingAlbum("a", Mode::prefix, std::nullopt, std::nullopt); });
}

} // namespace
