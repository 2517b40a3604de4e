// Grouping songs into albums and artists: keys alike in memory and SQL, spellings and compilations as one album.
#include "LibraryQueryFixture.h"

#include "TolvaKernel/LibraryDatabase/AlbumRow.h"
#include "TolvaKernel/LibraryDatabase/ArtistRow.h"
#include "TolvaKernel/LibraryDatabase/GroupNames.h"

#include "TolvaModel/Library/EntityStrings.h"

#include <QDir>
#include <QSet>

using namespace Tolva;
using TestSupport::TestSong;

namespace {

// Checks how songs become album and artist rows, and that the album key built in C++ equals the
// one SQL builds. The AlbumRowKeys tests call the key and comparison functions without a database;
// the fixture's tests add songs, read the listings through grouping() and compare counts,
// spellings and representative songs. Later tests hold other readers to the same grouping: name
// search, rows for chosen names, decoding of result columns and the noting of each song's name.
// Album artists decide which artist rows exist, while compilation songs count under their track
// artists, and many expected numbers follow from that difference.
class AlbumArtistGroupingTest : public TestSupport::LibraryQueryTest {
protected:
    // The album key SQL builds for the song, through the public expression.
    QString sqlKeyOf(const QString& id)
    {
        return database->read("test key", [&](SQLite::Database& db) {
            // The prefix must match the alias given to songs in the FROM clause. Parameter 1
            // belongs to the key expression, which is why the identifier takes number 2.
            SQLite::Statement statement(db, "SELECT " + AlbumArtistGrouping::albumKeyExpression("s.") +
                                                " FROM songs s WHERE s.id = ?2");
            // Bound in lower case because the key is lower case throughout; the name as displayed
            // would not match the key built in memory.
            RowCoding::bind(statement, 1, EntityStrings::variousArtists().toLower());
            RowCoding::bind(statement, 2, id);
            statement.executeStep();
            return RowCoding::requiredText(statement, 0, "key");
        });
    }
};

TEST(AlbumRowKeys, GroupingKeyLowerCasesAndMarksCompilations)
{
    const QString marker = AlbumRow::compilationMarker();
    // An assertion, since at(0) below needs a string that is not empty.
    ASSERT_EQ(marker.size(), 16);
    EXPECT_EQ(marker.at(0), QChar(0x0001));

    struct Case {
        std::optional<QString> title;
        std::optional<QString> artist;
        bool compilation;
        std::optional<QString> expected;
    };
    // A missing or empty title gives no key at all. Otherwise the key is the lower-cased title,
    // "|||" and the lower-cased artist, so a missing artist leaves "été|||". A compilation puts
    // the marker where the artist would be, and "Ignored" has no effect.
    const std::vector<Case> cases = {
        {std::nullopt, QStringLiteral("Miles"), false, std::nullopt},
        {QString(), QStringLiteral("Miles"), false, std::nullopt},
        {QStringLiteral("Kind Of BLUE"), QStringLiteral("Miles DAVIS"), false, QStringLiteral("kind of blue|||miles davis")},
        {QStringLiteral("Été"), std::nullopt, false, QStringLiteral("été|||")},
        {QStringLiteral("Hits"), QStringLiteral("Ignored"), true, QStringLiteral("hits|||") + marker},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AlbumRow::makeKey(c.title, c.artist, c.compilation), c.expected) << c.title.value_or("<none>").toStdString();
}

TEST(AlbumRowKeys, AlbumKeyUsesTheDisplayArtist)
{
    EXPECT_EQ(AlbumRow::displayArtistName(QStringLiteral("Björk"), false), QStringLiteral("Björk"));
    EXPECT_EQ(AlbumRow::displayArtistName(std::nullopt, false), QString());
    // The compilation flag outranks the artist, so "Björk" gives way to the shared name.
    EXPECT_EQ(AlbumRow::displayArtistName(QStringLiteral("Björk"), true), EntityStrings::variousArtists());

    AlbumRow row;
    row.title = QStringLiteral("ÁGÆTIS Byrjun");
    row.albumArtistName = QStringLiteral("SIGUR RÓS");
    EXPECT_EQ(row.key(), QStringLiteral("ágætis byrjun|||sigur rós"));
    // The marker is absent from the key of an ordinary row, which joins the title and the display
    // artist.
    EXPECT_FALSE(row.key().contains(AlbumRow::compilationMarker()));
}

TEST(AlbumRowKeys, RowsCompareAndHashByEveryField)
{
    AlbumRow a;
    a.title = QStringLiteral("Blue");
    AlbumRow b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // One differing field is enough to make the rows unequal. The set below then holds two rows
    // out of three, because the second a must both hash and compare like the first.
    b.representativeAssetURL = QUrl(QStringLiteral("file:///x.mp3"));
    EXPECT_NE(a, b);
    EXPECT_EQ(QSet<AlbumRow>({a, b, a}).size(), 2);
}

TEST_F(AlbumArtistGroupingTest, KeysBuiltInMemoryEqualKeysBuiltInSQL)
{
    // These letters are ones where lower-casing can go different ways: a dotted capital I, a sigma
    // at the end of a word, a digraph and full-width forms. SQLite's built-in lower() changes
    // ASCII letters alone, so it would leave É as it is and the two keys would part.
    const std::vector<std::pair<QString, QString>> albums = {
        {QStringLiteral("ÉTÉ İNDIGO"), QStringLiteral("ΣΊΣΥΦΟΣ")},
        {QStringLiteral("STRASSE ß"), QStringLiteral("Ǆemal")},
        {QStringLiteral("ＦＵＬＬ width"), QStringLiteral("АБВ")},
    };
    int index = 0;
    for (const auto& [title, artist] : albums) {
        const QString id = QString::number(index++);
        add(TestSong(id).title(QStringLiteral("t")).album(title).albumArtist(artist));
        EXPECT_EQ(sqlKeyOf(id), AlbumRow::key(title, AlbumRow::displayArtistName(artist, false)));
    }
    // For a compilation both sides must put the shared artist name in place of "X".
    add(TestSong(QStringLiteral("c")).album(QStringLiteral("Mix")).albumArtist(QStringLiteral("X")).compilation());
    EXPECT_EQ(sqlKeyOf(QStringLiteral("c")),
              AlbumRow::key(QStringLiteral("Mix"), AlbumRow::displayArtistName(QStringLiteral("X"), true)));
}

TEST_F(AlbumArtistGroupingTest, SpellingsWithOneAlbumKeyFormOneAlbum)
{
    // ASCII case differences and non-ASCII ones alike: one key, one row, all songs in it.
    add(TestSong(QStringLiteral("1")).album(QStringLiteral("Blue")).albumArtist(QStringLiteral("Miles")).track(1));
    add(TestSong(QStringLiteral("2")).album(QStringLiteral("BLUE")).albumArtist(QStringLiteral("miles")).track(2));
    add(TestSong(QStringLiteral("3")).album(QStringLiteral("Été")).albumArtist(QStringLiteral("Zaz")).track(1));
    add(TestSong(QStringLiteral("4")).album(QStringLiteral("été")).albumArtist(QStringLiteral("Zaz")).track(2));
    add(TestSong(QStringLiteral("5")).album(QStringLiteral("ÉTÉ")).albumArtist(QStringLiteral("ZAZ")).track(3));

    const std::vector<AlbumRow> rows = database->grouping().allAlbumRows();
    // The rows come ordered by title, so "Blue" is at 0 and "Été" at 1; the assertion guards the
    // indexing below.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].title, QStringLiteral("Blue")); // the representative's spelling
    EXPECT_EQ(rows[0].trackCount, 2);
    EXPECT_EQ(rows[1].title, QStringLiteral("Été"));
    EXPECT_EQ(rows[1].trackCount, 3);
    // The title and the artist of one row can come from different songs: song 3 gives "Été" as the
    // representative, while "ZAZ" comes from song 5, because capital A sorts before small a.
    EXPECT_EQ(rows[1].albumArtistName, QStringLiteral("ZAZ")); // MIN of the album artists
    // The lookup takes the lower-cased parts of the key, so one call finds the three spellings.
    EXPECT_EQ(database->lookups().songsInAlbumKey(QStringLiteral("été"), QStringLiteral("zaz")).size(), 3u);
    EXPECT_EQ(database->utility().albumCount(), 2);
}

TEST_F(AlbumArtistGroupingTest, CompilationIsOneAlbumWhateverItsTrackArtists)
{
    // Odd tracks carry "VA" and even ones no album artist, while each track artist is different.
    // If any of these names entered the key, the ten songs would split into several albums.
    for (int track = 1; track <= 10; ++track)
        add(TestSong(QStringLiteral("c%1").arg(track))
                .album(QStringLiteral("Hits"))
                .artist(QStringLiteral("Artist %1").arg(track))
                .albumArtist(track % 2 ? std::optional<QString>(QStringLiteral("VA")) : std::nullopt)
                .compilation()
                .track(track));
    // The same title without the compilation flag must stay an album of its own.
    add(TestSong(QStringLiteral("n")).album(QStringLiteral("Hits")).albumArtist(QStringLiteral("Band")));

    const std::vector<AlbumRow> rows = database->grouping().allAlbumRows();
    ASSERT_EQ(rows.size(), 2u);
    // Both rows are titled "Hits", so the flag is what tells them apart and no order between them
    // is assumed.
    const auto compilation = std::find_if(rows.begin(), rows.end(), [](const AlbumRow& r) { return r.isCompilation; });
    ASSERT_NE(compilation, rows.end());
    EXPECT_EQ(compilation->albumArtistName, EntityStrings::variousArtists());
    EXPECT_EQ(compilation->trackCount, 10);
    EXPECT_EQ(compilation->representativeSongID, QStringLiteral("c1"));
}

TEST_F(AlbumArtistGroupingTest, SongsWithoutAlbumTitleFormNoAlbumButCountForTheirArtist)
{
    // One song has no album title and the other an empty one; both are treated as having none, so
    // the artist has two tracks and no album.
    add(TestSong(QStringLiteral("a")).albumArtist(QStringLiteral("Solo")));
    add(TestSong(QStringLiteral("b")).album(QString()).albumArtist(QStringLiteral("Solo")));
    EXPECT_TRUE(database->grouping().allAlbumRows().empty());
    const std::vector<ArtistRow> artists = database->grouping().allArtistRows();
    ASSERT_EQ(artists.size(), 1u);
    EXPECT_EQ(artists[0].trackCount, 2);
    EXPECT_EQ(artists[0].albumCount, 0);
}

TEST_F(AlbumArtistGroupingTest, RepresentativeIsFirstByDiscTrackAndIdentifier)
{
    // Each album's songs as (identifier, disc, track), inserted in this order; the first one listed in
    // `expected` must win, whatever the insertion order and however the numbers compare as text.
    struct Case {
        const char* album;
        std::vector<std::tuple<const char*, int, int>> songs;
        const char* expected;
    };
    // Disc is compared first, then track, then identifier. In A, "z" loses on disc, "y" on track,
    // and "b" beats "c" on the identifier. In B and C the numbers must compare as numbers, since
    // the text "10" sorts before "9". D shows that negative tracks come before 0, so -3 wins.
    const std::vector<Case> cases = {
        {"A", {{"z", 2, 1}, {"y", 1, 2}, {"c", 1, 1}, {"b", 1, 1}}, "b"},
        {"B", {{"ten", 10, 1}, {"nine", 9, 5}}, "nine"},
        {"C", {{"t12", 1, 12}, {"t3", 1, 3}}, "t3"},
        {"D", {{"pos", 1, 0}, {"neg", 1, -3}, {"neg2", 1, -1}}, "neg"},
        {"E", {{"b10", 1, 1}, {"b1", 1, 1}}, "b1"},
    };
    for (const Case& c : cases) {
        // The tuple holds disc before track, while TestSong::track takes the track first, so the
        // two are swapped in the call.
        for (const auto& [id, disc, track] : c.songs)
            add(TestSong(id).album(c.album).albumArtist("X").track(track, disc));
    }
    const std::vector<AlbumRow> rows = database->grouping().allAlbumRows();
    ASSERT_EQ(rows.size(), cases.size());
    // The listing is ordered by title and the cases are named A to E, so one index serves both.
    for (std::size_t index = 0; index < cases.size(); ++index) {
        EXPECT_EQ(rows[index].title, QString::fromLatin1(cases[index].album));
        EXPECT_EQ(rows[index].representativeSongID, QString::fromLatin1(cases[index].expected)) << cases[index].album;
        EXPECT_EQ(rows[index].trackCount, int(cases[index].songs.size()));
    }
    // The artist's first song is the first song of its first album by title.
    ASSERT_EQ(database->grouping().allArtistRows().size(), 1u);
    // The five albums belong to artist X. Album A comes first by title, so its representative "b"
    // also stands for the artist.
    EXPECT_EQ(database->grouping().allArtistRows()[0].representativeSongID, QStringLiteral("b"));
}

TEST_F(AlbumArtistGroupingTest, RepresentativeURLFollowsTheMusicFolderOnlyForSafeRelativeNames)
{
    // The expected URLs are built from this text, so it is brought to its normal form once and
    // used for both the setting and the comparison.
    const QString folder = QDir::cleanPath(home.musicFolder());
    struct Case {
        const char* name;
        TestSong song;
        std::optional<QUrl> expected;
    };
    const QString asset = QStringLiteral("file:///elsewhere/a%20b.mp3");
    // A relative name is joined to the music folder and wins over the stored asset URL. A name
    // that is itself a URL, an empty name or a system item falls back to the asset URL. A name
    // that climbs out of the folder or starts at the root gives no URL, even though the asset URL
    // beside it could be parsed.
    const std::vector<Case> cases = {
        {"relative name", TestSong("r").filename(QStringLiteral("Band/a b.mp3")).assetURL(asset),
         QUrl::fromLocalFile(folder + QStringLiteral("/Band/a b.mp3"))},
        {"absolute name", TestSong("r").filename(asset).assetURL(asset), QUrl(asset)},
        {"empty name", TestSong("r").filename(QString()).assetURL(asset), QUrl(asset)},
        {"system item", TestSong("r").filename(QStringLiteral("x.mp3")).assetURL(asset).systemLibraryItem(),
         QUrl(asset)},
        {"escape upwards", TestSong("r").filename(QStringLiteral("../../etc/passwd")).assetURL(asset),
         std::nullopt},
        {"absolute path", TestSong("r").filename(QStringLiteral("/etc/passwd")).assetURL(asset), std::nullopt},
        {"unparsable asset", TestSong("r").filename(std::nullopt).assetURL(QStringLiteral("not a url")),
         std::nullopt},
    };
    for (const Case& c : cases) {
        // The cases share the identifier "r", so each one needs an empty database; this also keeps
        // the listings at one row each.
        database = LibraryDatabase::openInMemory();
        useMusicFolder(folder);
        // The case is const, so the album and artist are added to a copy.
        TestSong song = c.song;
        add(song.album(QStringLiteral("A")).albumArtist(QStringLiteral("X")));
        const std::vector<AlbumRow> albums = database->grouping().allAlbumRows();
        const std::vector<ArtistRow> artists = database->grouping().allArtistRows();
        ASSERT_EQ(albums.size(), 1u) << c.name;
        ASSERT_EQ(artists.size(), 1u) << c.name;
        EXPECT_EQ(albums[0].representativeAssetURL, c.expected) << c.name;
        // Albums and artists must resolve the URL by the same rules, so both are held to one
        // expected value.
        EXPECT_EQ(artists[0].representativeAssetURL, c.expected) << c.name;
    }
}

TEST_F(AlbumArtistGroupingTest, ArtistsAreAlbumArtistsOfNonCompilationSongs)
{
    // A track artist found only on compilations, and a track artist without album artist: no artists.
    add(TestSong(QStringLiteral("c1")).album(QStringLiteral("Mix")).artist(QStringLiteral("Guest")).compilation());
    add(TestSong(QStringLiteral("t1")).album(QStringLiteral("Demo")).artist(QStringLiteral("Nobody")));
    // Neither name is an album artist here, so the listing and the counts are both empty.
    EXPECT_TRUE(database->grouping().allArtistRows().empty());
    EXPECT_TRUE(database->lookups().artistSongAndAlbumCounts().isEmpty());

    // Once "Guest" is an album artist, the compilation track counts for its songs, not its albums.
    add(TestSong(QStringLiteral("g1")).album(QStringLiteral("Own")).albumArtist(QStringLiteral("Guest")).track(1));
    add(TestSong(QStringLiteral("g2")).album(QStringLiteral("own")).albumArtist(QStringLiteral("Guest")).track(2));
    // A name differing only in case is another artist, listed next to it.
    add(TestSong(QStringLiteral("h1")).album(QStringLiteral("Loud")).albumArtist(QStringLiteral("GUEST")));
    setMetadata(QStringLiteral("h1"), {.hidden = true});

    const std::vector<ArtistRow> artists = database->grouping().allArtistRows();
    ASSERT_EQ(artists.size(), 2u);
    // The two names differ in case alone, so the rows are picked by name and the test does not
    // depend on which comes first.
    const ArtistRow& guest = artists[0].name == QLatin1String("Guest") ? artists[0] : artists[1];
    const ArtistRow& loud = artists[0].name == QLatin1String("Guest") ? artists[1] : artists[0];
    // Songs g1 and g2 plus the compilation track c1 make three.
    EXPECT_EQ(guest.trackCount, 3);
    EXPECT_EQ(guest.albumCount, 1); // "Own" and "own" are one album
    EXPECT_EQ(guest.representativeSongID, QStringLiteral("c1")); // "Mix" sorts before "Own"
    EXPECT_EQ(loud.name, QStringLiteral("GUEST"));
    EXPECT_EQ(loud.trackCount, 1); // hidden songs count

    const auto counts = database->lookups().artistSongAndAlbumCounts();
    EXPECT_EQ(counts.size(), 2);
    // The count lookup must agree with the listing: three songs, one album.
    EXPECT_EQ(counts.value(QStringLiteral("Guest")), (SongLookupQueries::ArtistCounts{3, 1}));
}

TEST_F(AlbumArtistGroupingTest, GroupNamesHoldEachTitleAndResolvedArtistOnceAndMatchTheirFolds)
{
    add(TestSong(QStringLiteral("a1")).album(QStringLiteral("Café Tacuba")).albumArtist(QStringLiteral("Café Tacvba")));
    add(TestSong(QStringLiteral("a2")).album(QStringLiteral("Café Tacuba")).albumArtist(QStringLiteral("Café Tacvba")));
    add(TestSong(QStringLiteral("a3")).album(QStringLiteral("CAFÉ TACUBA")).albumArtist(QStringLiteral("Café Tacvba")));
    add(TestSong(QStringLiteral("c1")).album(QStringLiteral("Mix")).albumArtist(QStringLiteral("DJ")).artist(QStringLiteral("Guest")).compilation());
    add(TestSong(QStringLiteral("n1")).album(QString()).albumArtist(QStringLiteral("Solo")));
    add(TestSong(QStringLiteral("n2")).album(QStringLiteral("Ωδή")).albumArtist(QString()));
    // The names are returned out of the read and searched afterwards, so the searches below run
    // without a database connection.
    const GroupNames names = database->read("test names", [](SQLite::Database& db) { return GroupNames::read(db); });
    // Titles are told apart by exact spelling, unlike album keys: "Café Tacuba", "CAFÉ TACUBA",
    // "Mix" and "Ωδή" make four.
    EXPECT_EQ(names.albumTitleCount(), 4u); // both spellings of one album, no empty title
    // A compilation's songs resolve to their track artists; an empty name is no artist.
    EXPECT_EQ(names.artistNameCount(), 3u);

    struct Case {
        const char* folded;
        std::vector<QString> albums;
        std::vector<QString> artists;
    };
    // The search text is already folded, so "cafe" finds names written with É or é. A match may
    // sit anywhere in the name, as "s" does in "Guest". An empty text finds nothing instead of
    // everything.
    const Case cases[] = {
        {"cafe", {"CAFÉ TACUBA", "Café Tacuba"}, {"Café Tacvba"}},
        {"tacvba", {}, {"Café Tacvba"}},
        {"guest", {}, {"Guest"}},
        {"dj", {}, {}},
        {"ωδη", {"Ωδή"}, {}},
        {"s", {}, {"Guest", "Solo"}},
        {"", {}, {}},
    };
    // The order of matches is not part of what is tested. Expected lists must be written in sorted
    // order, where "CAFÉ" precedes "Café".
    const auto sorted = [](std::vector<QString> texts) {
        std::sort(texts.begin(), texts.end());
        return texts;
    };
    for (const Case& c : cases) {
        const QString folded = QString::fromUtf8(c.folded);
        EXPECT_EQ(sorted(names.albumTitlesContaining(folded)), c.albums) << c.folded;
        EXPECT_EQ(sorted(names.artistNamesContaining(folded)), c.artists) << c.folded;
    }
}

// Rows read for a set of names are the rows of the whole listings with those names, songs and
// representatives alike.
TEST_F(AlbumArtistGroupingTest, RowsOfNamedAlbumsAndArtistsAreThoseOfTheWholeListings)
{
    add(TestSong(QStringLiteral("o1")).album(QStringLiteral("Own")).albumArtist(QStringLiteral("Guest")).track(2));
    // This song has the lower track number, so the shared album is titled "own" although "Own" was
    // added first.
    add(TestSong(QStringLiteral("o2")).album(QStringLiteral("own")).albumArtist(QStringLiteral("Guest")).track(1));
    add(TestSong(QStringLiteral("c1")).album(QStringLiteral("Mix")).artist(QStringLiteral("Guest")).compilation());
    add(TestSong(QStringLiteral("c2")).album(QStringLiteral("Mix")).artist(QStringLiteral("Other")).compilation());
    add(TestSong(QStringLiteral("p1")).album(QStringLiteral("Post")).albumArtist(QStringLiteral("Björk")));
    const std::vector<AlbumRow> albums = database->grouping().allAlbumRows();
    const std::vector<ArtistRow> artists = database->grouping().allArtistRows();
    // Filters the full listing by the title a row ended up with, which gives the rows that the
    // narrower query must return.
    const auto albumsTitled = [&](const QSet<QString>& titles) {
        std::vector<AlbumRow> kept;
        std::copy_if(albums.begin(), albums.end(), std::back_inserter(kept),
                     [&](const AlbumRow& row) { return titles.contains(row.title); });
        return kept;
    };
    const auto artistsNamed = [&](const QSet<QString>& names) {
        std::vector<ArtistRow> kept;
        std::copy_if(artists.begin(), artists.end(), std::back_inserter(kept),
                     [&](const ArtistRow& row) { return names.contains(row.name); });
        return kept;
    };
    // Both spellings are asked for, so the row is found whichever song gave it its title.
    EXPECT_EQ(database->grouping().albumRowsWithTitles({QStringLiteral("Own"), QStringLiteral("own")}),
              albumsTitled({QStringLiteral("Own"), QStringLiteral("own")}));
    EXPECT_EQ(database->grouping().albumRowsWithTitles({QStringLiteral("Mix"), QStringLiteral("Post")}),
              albumsTitled({QStringLiteral("Mix"), QStringLiteral("Post")}));
    EXPECT_TRUE(database->grouping().albumRowsWithTitles({QStringLiteral("Nothing")}).empty());
    // An empty set means no rows, not a listing without a filter.
    EXPECT_TRUE(database->grouping().albumRowsWithTitles({}).empty());
    // "Other" sings only on a compilation: no artist.
    EXPECT_EQ(database->grouping().artistRowsNamed({QStringLiteral("Guest"), QStringLiteral("Other")}),
              artistsNamed({QStringLiteral("Guest")}));
    // Rows are compared whole, so a narrower query must produce the same counts, representative
    // and URL as the full one.
    EXPECT_EQ(database->grouping().artistRowsNamed({QStringLiteral("Björk")}), artistsNamed({QStringLiteral("Björk")}));
    EXPECT_TRUE(database->grouping().artistRowsNamed({}).empty());
}

TEST_F(AlbumArtistGroupingTest, RowsDecodeFromResultColumnsWithDefaults)
{
    const QString folder = QDir::cleanPath(home.musicFolder());
    useMusicFolder(folder);
    // Runs a literal SELECT, so a test can feed the decoder values and types that the listing
    // queries may not produce. The decoding has to finish inside the read, while the statement
    // exists.
    const auto decode = [&](const char* sql, auto decoder) {
        return database->read("test decode", [&](SQLite::Database& db) {
            SQLite::Statement statement(db, sql);
            return decoder(statement);
        });
    };
    // Columns are found by name, and in a UNION ALL the names come from the first SELECT, so the
    // second needs no aliases. The first row has a conflicting artist and URL on purpose: the
    // compilation flag overrides "Someone", and the file name in the music folder overrides the
    // asset URL.
    const std::vector<AlbumRow> albums = decode(
        "SELECT 'Mix' AS title, 1 AS is_compilation, 'Someone' AS album_artist_name, 3 AS track_count, "
        "NULL AS release_year, 'r' AS representative_song_id, 'file:///a.mp3' AS representative_asset_url, "
        "'Band/r.mp3' AS representative_filename, 0 AS representative_is_system_library_item "
        "UNION ALL SELECT NULL, 2, NULL, NULL, 1999, NULL, 'not a url', NULL, NULL",
        [](SQLite::Statement& statement) { return AlbumRow::decodeAll(statement); });
    ASSERT_EQ(albums.size(), 2u);
    EXPECT_EQ(albums[0].albumArtistName, EntityStrings::variousArtists());
    EXPECT_EQ(albums[0].trackCount, 3);
    EXPECT_EQ(albums[0].releaseYear, std::nullopt);
    EXPECT_EQ(albums[0].representativeAssetURL, QUrl::fromLocalFile(folder + "/Band/r.mp3"));
    // A NULL title decodes to an empty string, while the year and URL have a state of their own
    // for no value.
    EXPECT_EQ(albums[1].title, QString());
    EXPECT_FALSE(albums[1].isCompilation); // only the integer 1 is true
    EXPECT_EQ(albums[1].albumArtistName, QString());
    EXPECT_EQ(albums[1].releaseYear, 1999);
    // Text that is not a valid URL is dropped, and with no file name there is nothing else to
    // build one from.
    EXPECT_EQ(albums[1].representativeAssetURL, std::nullopt);

    // Columns a query does not select read as NULL.
    const std::vector<ArtistRow> artists = decode(
        "SELECT 'Nina' AS album_artist_name, 4 AS track_count, 'https://x/y' AS representative_asset_url",
        [](SQLite::Statement& statement) { return ArtistRow::decodeAll(statement); });
    ASSERT_EQ(artists.size(), 1u);
    // The album count was not selected and becomes 0; the representative song stays without a
    // value.
    EXPECT_EQ(artists[0], (ArtistRow{"Nina", 4, 0, std::nullopt, QUrl("https://x/y")}));
}

TEST_F(AlbumArtistGroupingTest, FailuresNameTheOperation)
{
    // This prefix is refused with an exception before any SQL is run, whereas "s." is accepted
    // above.
    EXPECT_THROW(AlbumArtistGrouping::albumKeyExpression("x."), LibraryDatabaseError);
    // Closing the database makes the next reads fail, and each error has to carry the name of the
    // listing that was asked for.
    database->close();
    expectFailureNamed("allAlbumRows", [&] { database->grouping().allAlbumRows(); });
    expectFailureNamed("allArtistRows", [&] { database->grouping().allArtistRows(); });
}

} // namespace

namespace {

// Each noted song's name, by its digest.
QHash<QString, QString> notedNames(const SongMembers& members, const QStringList& ids)
{
    // Members hold a digest in place of the identifier, and their name field is a position in
    // members.names. A song that was not noted gets no entry, which lets callers check for absence
    // by comparing the whole hash. A song noted twice would show up here once.
    QHash<QString, QString> names;
    for (const QString& id : ids) {
        const SongDigest digest = SongDigest::of(id);
        for (const SongMembers::Member& member : members.songs)
            if (member.song == digest)
                names.insert(id, members.names.at(member.name));
    }
    return names;
}

TEST_F(AlbumArtistGroupingTest, TheWholeListingsNoteEverySongTheyGroupUnderItsName)
{
    add(TestSong(QStringLiteral("1")).album(QStringLiteral("Blue")).albumArtist(QStringLiteral("Miles")));
    add(TestSong(QStringLiteral("2")).album(QStringLiteral("BLUE")).albumArtist(QStringLiteral("miles")));
    add(TestSong(QStringLiteral("3")).album(QStringLiteral("Hits")).artist(QStringLiteral("Zaz")).albumArtist(QStringLiteral("VA")).compilation());
    add(TestSong(QStringLiteral("4")).albumArtist(QStringLiteral("Solo")));
    add(TestSong(QStringLiteral("5")).album(QString()));
    const QStringList ids = {"1", "2", "3", "4", "5"};

    SongMembers albums;
    // The rows are ignored; the listing fills the given object as it goes.
    database->grouping().allAlbumRows(&albums);
    // Checked apart from the hash, which would hide a song noted twice. Songs 4 and 5 have no
    // album title and are left out.
    EXPECT_EQ(albums.songs.size(), 3u);
    // Each song keeps its own spelling, so "Blue" and "BLUE" both appear although they form one
    // album row.
    EXPECT_EQ(notedNames(albums, ids),
              (QHash<QString, QString>{{"1", "Blue"}, {"2", "BLUE"}, {"3", "Hits"}}));

    SongMembers artists;
    database->grouping().allArtistRows(&artists);
    // Song 3 is noted under its track artist "Zaz", not "VA", even though an artist found only on
    // compilations gets no row. Song 5 has no artist and is missing.
    EXPECT_EQ(notedNames(artists, ids),
              (QHash<QString, QString>{{"1", "Miles"}, {"2", "miles"}, {"3", "Zaz"}, {"4", "Solo"}}));
    QSet<QString> distinct(artists.names.begin(), artists.names.end());
    // Each name is stored once, and the songs that share it point to the same position.
    EXPECT_EQ(qsizetype(artists.names.size()), distinct.size());
}

} // namespace
