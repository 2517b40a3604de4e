// Sectioned views keep the statement's order inside sections and group equivalent spellings as one name.
#include "SmallLibraryFixture.h"

#include "TolvaCore/Library/LibraryInternals.h"
#include "TolvaCore/Library/LibraryStateForTests.h"
#include "TolvaModel/Library/EntityStrings.h"

#include "TolvaKernel/LibraryDatabase/BrowseQueries.h"

#include <QSet>

#include <functional>
#include <latch>
#include <thread>
#include <vector>

using namespace Tolva;
using namespace LibraryTesting;
using namespace CollationTesting;

namespace {

using ViewPtr = LibrarySectionedViews::ViewPtr;

// Adds helpers that turn a view into plain string lists, so a test can compare sections and order
// in one expectation.
class LibrarySectionedViewsTest : public SmallLibraryFixture {
protected:
    // The non-empty sections, each as "<title>: <identifiers>".
    static QStringList filled(const SectionedLibraryView& view)
    {
        QStringList result;
        // Identifiers and titles are parallel by section index. A view carries every section of
        // the collation, even those without items, so the empty ones are skipped here.
        for (std::size_t index = 0; index < view.sectionIDs().size(); ++index) {
            if (!view.sectionIDs()[index].isEmpty())
                result << view.sectionTitles()[qsizetype(index)] + QStringLiteral(": ")
                              + view.sectionIDs()[index].join(QLatin1Char(','));
        }
        return result;
    }

    // Identifiers in display order.
    static QStringList flat(const SectionedLibraryView& view)
    {
        QStringList result;
        for (const QStringList& section : view.sectionIDs())
            result << section;
        return result;
    }

    // Gives Solo three albums beside the fixture's "Solo Album": one from 2010, one from 1990 and
    // one without a year. The version is bumped last, so the next view asked for is read with
    // them.
    void addSoloAlbums()
    {
        auto zeta = row("zeta", "Z1", "Solo", "Zeta", 20);
        zeta.yearReleased = 2010;
        auto early = row("early", "E1", "Solo", "Early", 21);
        early.yearReleased = 1990;
        saveRows({zeta, early, row("undated", "U1", "Solo", "Undated", 22)});
        bumpVersion();
    }

    // An album's identifier is its lower-cased title, "|||" and its lower-cased artist. The artist
    // part comes from EntityStrings because that name may be localized.
    const QString variousKey = QStringLiteral("mix tape|||") + EntityStrings::variousArtists().toLower();
};

TEST_F(LibrarySectionedViewsTest, SongsKeepTheStatementOrderInsideTheirSections)
{
    const ViewPtr view = library->views().sectionedSongs();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->sectionTitles(), IndexedCollation::current()->sectionTitles());
    EXPECT_EQ(filled(*view), QStringList({"A: alpha,echo", "D: delta", "G: gamma", "J: joga", "L: loose", "W: wall",
                                          "#: pieces"}));
    // Two songs in A and one in each of the six other filled sections make 8.
    EXPECT_EQ(view->totalCount(), 8);
    const int wall = sectionTitled("W");
    // A song's collation text is title, artist and album joined by tabs. An article is dropped at
    // the very start alone, so "The Pillows" and "The Wall" keep theirs further in.
    EXPECT_EQ(view->collationStringAt({wall, 0}), QStringLiteral("Wall\tThe Pillows\tThe Wall"));
    // Compares pointers: the view hands out the same object as a lookup by identifier, not a
    // second copy of the song.
    EXPECT_EQ(view->itemAt({wall, 0}), library->lookups().songForId(QStringLiteral("wall")));
}

TEST_F(LibrarySectionedViewsTest, ArtistsAndAlbumsByTitleAreSectionedByTheirNames)
{
    const ViewPtr artists = library->views().sectionedArtists();
    ASSERT_TRUE(artists);
    // Artists are identified by their name as written, while the section comes from the name
    // without its article, which puts "The Pillows" under P.
    EXPECT_EQ(filled(*artists), QStringList({"B: Björk", "C: Café Tacvba", "P: The Pillows", "S: Solo"}));
    EXPECT_EQ(artists->itemAt({sectionTitled("S"), 0}), library->lookups().cachedArtistNamed(QStringLiteral("Solo")));

    const ViewPtr albums = library->views().sectionedAlbumsByTitle();
    ASSERT_TRUE(albums);
    EXPECT_EQ(filled(*albums), QStringList({"H: homogenic|||björk", "M: " + variousKey, "S: solo album|||solo",
                                            "W: the wall|||the pillows"}));
    const int wall = sectionTitled("W");
    // The article is missing from the collation text alone; the album made from the row still has
    // its full title, as checked below.
    EXPECT_EQ(albums->collationStringAt({wall, 0}), QStringLiteral("Wall"));
    const auto album = std::dynamic_pointer_cast<Album>(albums->itemAt({wall, 0}));
    ASSERT_TRUE(album);
    EXPECT_EQ(album->title(), QStringLiteral("The Wall"));
}

TEST_F(LibrarySectionedViewsTest, AlbumsByArtistFollowTheInArtistSetting)
{
    addSoloAlbums();
    struct Case {
        qint64 inArtist;
        QStringList solo;
    };
    // Setting 0 puts the newest first, so Zeta (2010) leads, Early (1990) comes late and the
    // undated album is last. Setting 1 is the exact reverse, with the undated album first. Setting
    // 2 goes by title.
    const Case cases[] = {{0, {"zeta", "solo album", "early", "undated"}},
                          {1, {"undated", "early", "solo album", "zeta"}},
                          {2, {"early", "solo album", "undated", "zeta"}}};
    for (const Case& c : cases) {
        setAlbumSorting(1, c.inArtist);
        const ViewPtr view = library->views().sectionedAlbumsByArtist();
        ASSERT_TRUE(view);
        // The setting reorders albums within one artist; the artists themselves stay in the order
        // Björk, Pillows, Solo and Various Artists.
        QStringList expected = {"homogenic|||björk", "the wall|||the pillows"};
        for (const QString& title : c.solo)
            expected << title + QStringLiteral("|||solo");
        expected << variousKey;
        EXPECT_EQ(flat(*view), expected) << c.inArtist;
    }
    const ViewPtr view = library->views().sectionedAlbumsByArtist();
    // The section is computed from the localized name instead of being fixed to a letter, so the
    // check does not depend on the language.
    const int various = IndexedCollation::current()->sectionFor(EntityStrings::variousArtists());
    EXPECT_EQ(view->sectionIDs()[std::size_t(various)].last(), variousKey);
    EXPECT_EQ(view->sectionCollationStrings()[std::size_t(various)].last(),
              VeskKitCore::LocalizedPrefixes::strippingPrefix(EntityStrings::variousArtists()));
}

// The same name spelled precomposed and decomposed is one artist: its albums are ordered together.
TEST_F(LibrarySectionedViewsTest, CanonicallyEquivalentArtistNamesFormOneGroup)
{
    // This spelling is a plain "e" followed by the combining accent U+0301; the other row uses the
    // single character U+00E9. The strings differ in code units but are canonically equivalent.
    auto older = row("older", "O", "Beyonce\u0301", "A Side", 30);
    older.yearReleased = 2000;
    auto newer = row("newer", "N", "Beyonc\u00e9", "B Side", 31);
    newer.yearReleased = 2010;
    saveRows({older, newer});
    bumpVersion();
    // Whatever order the statement gives the two spellings, both settings hold only for one group.
    for (const auto& [inArtist, first] : {std::pair{0, "b side"}, std::pair{1, "a side"}}) {
        // Setting 0 wants the 2010 album first and setting 1 the 2000 one. Were the spellings two
        // groups, their order would not follow the year, and one of the two settings would fail.
        setAlbumSorting(1, inArtist);
        const ViewPtr view = library->views().sectionedAlbumsByArtist();
        ASSERT_TRUE(view);
        // Section B also holds Björk's album, which the filter drops. Comparing just the start of
        // the identifiers leaves open which spelling their artist part carries.
        const QStringList beyonce = view->sectionIDs()[std::size_t(sectionTitled("B"))].filter(QStringLiteral("side"));
        ASSERT_EQ(beyonce.size(), 2);
        EXPECT_TRUE(beyonce[0].startsWith(QString::fromUtf8(first))) << inArtist;
    }
}

TEST_F(LibrarySectionedViewsTest, HiddenSongsLeaveTheSongViewButKeepTheirAlbumAndArtist)
{
    // This is the one song of its album and of its artist, so both must remain listed although
    // nothing visible is left in them.
    auto secret = row("secret", "Secret", "Hider", "Hideout", 40);
    saveRows({secret});
    auto hidden = userRow(QStringLiteral("secret"));
    hidden.isHidden = true;
    saveUser(hidden);
    bumpVersion();
    EXPECT_FALSE(flat(*library->views().sectionedSongs()).contains(QStringLiteral("secret")));
    EXPECT_TRUE(flat(*library->views().sectionedAlbumsByTitle()).contains(QStringLiteral("hideout|||hider")));
    EXPECT_TRUE(flat(*library->views().sectionedArtists()).contains(QStringLiteral("Hider")));
}

TEST_F(LibrarySectionedViewsTest, TheAlbumSortingChoosesTheView)
{
    const QStringList byTitle = flat(*library->views().sectionedAlbumsByTitle());
    const QStringList byArtist = flat(*library->views().sectionedAlbumsByArtist());
    // If both orders were equal, the checks below could not tell which view was chosen.
    ASSERT_NE(byTitle, byArtist);
    // Values with no meaning of their own, here 7 and -3, fall back to the view by title, as does
    // 0.
    for (const qint64 sorting : {qint64(0), qint64(7), qint64(-3)}) {
        setAlbumSorting(sorting);
        ASSERT_TRUE(library->views().sectionedAlbums()) << sorting;
        EXPECT_EQ(flat(*library->views().sectionedAlbums()), byTitle) << sorting;
    }
    setAlbumSorting(1);
    EXPECT_EQ(flat(*library->views().sectionedAlbums()), byArtist);
    // For these sortings there is no sectioned view at all. The null is a regular answer that
    // callers have to handle, not a failed read.
    for (const qint64 sorting : {qint64(2), qint64(3), qint64(4)}) {
        setAlbumSorting(sorting);
        EXPECT_EQ(library->views().sectionedAlbums(), nullptr) << sorting;
    }
}

// Pairs each builder with a name for failure messages. The order matters: the test of one build
// per version indexes its expected identifiers by position in this list.
std::vector<std::pair<const char*, std::function<ViewPtr(Library&)>>> viewBuilders()
{
    return {{"sectionedSongs", [](Library& l) { return l.views().sectionedSongs(); }},
            {"sectionedArtists", [](Library& l) { return l.views().sectionedArtists(); }},
            {"sectionedAlbumsByTitle", [](Library& l) { return l.views().sectionedAlbumsByTitle(); }},
            {"sectionedAlbumsByArtist", [](Library& l) { return l.views().sectionedAlbumsByArtist(); }}};
}

// A view is read and sectioned once per library version; a change gives a new one, and the one handed
// out before keeps what it held.
TEST_F(LibrarySectionedViewsTest, AViewIsBuiltOncePerLibraryVersion)
{
    std::vector<ViewPtr> before;
    for (const auto& [name, build] : viewBuilders()) {
        before.push_back(build(*library));
        ASSERT_TRUE(before.back()) << name;
        // Pointer equality shows that the second call returned the kept view; an equal but rebuilt
        // one would fail.
        EXPECT_EQ(build(*library), before.back()) << name;
    }
    saveRows({row("newcomer", "Newcomer", "Nova", "New Album", 70)});
    bumpVersion();
    // Parallel to viewBuilders(): song, artist, then the album identifier twice, once for each
    // album view.
    const QString added[] = {QStringLiteral("newcomer"), QStringLiteral("Nova"), QStringLiteral("new album|||nova"),
                             QStringLiteral("new album|||nova")};
    std::size_t index = 0;
    for (const auto& [name, build] : viewBuilders()) {
        const ViewPtr after = build(*library);
        ASSERT_TRUE(after) << name;
        EXPECT_TRUE(flat(*after).contains(added[index])) << name;
        EXPECT_FALSE(flat(*before[index]).contains(added[index])) << name;
        ++index;
    }
    // A failed read keeps nothing: the next view is read again.
    bumpVersion();
    // With the table out of reach the read fails and gives null. No version bump follows the
    // restore, so the later success shows that the null was not kept for this version.
    hideSongsTable();
    EXPECT_EQ(library->views().sectionedSongs(), nullptr);
    restoreSongsTable();
    ASSERT_TRUE(library->views().sectionedSongs());
    EXPECT_TRUE(flat(*library->views().sectionedSongs()).contains(QStringLiteral("newcomer")));
}

// Callers that ask at once (a launch's reloads of one list) share one build instead of each reading
// every row.
TEST_F(LibrarySectionedViewsTest, CallersAskingAtOnceShareOneBuild)
{
    // With this many rows a build takes longer, which makes it likelier that the four callers
    // overlap.
    std::vector<SongRecord> rows;
    for (int index = 0; index < 2000; ++index) {
        const QByteArray id = "many-" + QByteArray::number(index);
        rows.push_back(row(id.constData(), id.constData(), "Crowd", "Crowded", 1));
    }
    saveRows(rows);
    bumpVersion();
    constexpr int callers = 4;
    for (const auto& [name, build] : viewBuilders()) {
        // The latch opens when all four threads have arrived, so none gets a head start and
        // finishes the view before the others ask.
        std::latch start(callers);
        std::vector<ViewPtr> views(callers);
        std::vector<std::thread> threads;
        for (int caller = 0; caller < callers; ++caller)
            threads.emplace_back([&, caller, build = build] {
                start.arrive_and_wait();
                // Each thread writes its own element of a vector already sized, so no lock is
                // needed; the joins below come before any element is read.
                views[std::size_t(caller)] = build(*library);
            });
        for (std::thread& thread : threads)
            thread.join();
        // Needed before the comparison, since four null views would also be equal to one another.
        ASSERT_TRUE(views[0]) << name;
        for (const ViewPtr& view : views)
            EXPECT_EQ(view.get(), views[0].get()) << name;
    }
}

// A change that names its songs and leaves every album and artist column alone (a title's edit) keeps
// the album and artist views unread; one that moves an album or an artist has them read afresh.
TEST_F(LibrarySectionedViewsTest, AlbumAndArtistViewsCarryOverChangesThatLeaveThemAlone)
{
    library->search().prepareSearch();
    // carried tells whether the album and artist views must be the very same objects after the
    // change; album and artist are identifiers both must contain either way.
    struct Step {
        const char* sql;
        bool carried;
        const char* album;
        const char* artist;
    };
    // The steps build on one another: the third edits the title again once the album has become
    // "Bricks", so views read afresh in step two must be carried over in turn.
    const Step steps[] = {
        {"UPDATE songs SET title = 'Brick' WHERE id = 'wall'", true, "the wall|||the pillows", "The Pillows"},
        {"UPDATE songs SET album_title = 'Bricks' WHERE id = 'wall'", false, "bricks|||the pillows", "The Pillows"},
        {"UPDATE songs SET title = 'Mortar' WHERE id = 'wall'", true, "bricks|||the pillows", "The Pillows"},
        {"UPDATE songs SET album_artist_name = 'Pink' WHERE id = 'wall'", false, "bricks|||pink", "Pink"},
    };
    for (const Step& step : steps) {
        const ViewPtr albums = library->views().sectionedAlbumsByTitle();
        const ViewPtr artists = library->views().sectionedArtists();
        ASSERT_TRUE(albums && artists) << step.sql;
        execute(step.sql);
        // The SQL went straight to the database, so this call is what tells the library about the
        // edit and names the song it touched.
        library->changes().noteChange(LibraryChangePayload::ChangeKind::metadataUpdated, {QStringLiteral("wall")});
        const ViewPtr albumsAfter = library->views().sectionedAlbumsByTitle();
        const ViewPtr artistsAfter = library->views().sectionedArtists();
        ASSERT_TRUE(albumsAfter && artistsAfter) << step.sql;
        // Identity is compared, not content: a view that was read again with equal rows would
        // count as not carried.
        EXPECT_EQ(albumsAfter == albums, step.carried) << step.sql;
        EXPECT_EQ(artistsAfter == artists, step.carried) << step.sql;
        EXPECT_TRUE(flat(*albumsAfter).contains(QString::fromUtf8(step.album))) << step.sql;
        EXPECT_TRUE(flat(*artistsAfter).contains(QString::fromUtf8(step.artist))) << step.sql;
    }
    // The songs view follows every change.
    EXPECT_EQ(library->views().sectionedSongs()->collationStringAt({sectionTitled("M"), 0}),
              QStringLiteral("Mortar\tPink\tBricks"));
}

// After a change that names its songs, the songs view moves those songs' rows alone: it equals the view
// read afresh, through songs that change section, tie with others on every text, hide, go and come.
TEST_F(LibrarySectionedViewsTest, TheSongsViewFollowsNamedChangesAsReadAfresh)
{
    using Kind = LibraryChangePayload::ChangeKind;
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    // Returns a closure that runs the SQL and then reports the song. The captured char pointers
    // stay valid because string literals are passed in.
    const auto edit = [this](const char* sql, const char* id) {
        return [this, sql, id] {
            execute(sql);
            library->changes().noteChange(Kind::metadataUpdated, {QString::fromUtf8(id)});
        };
    };
    const Step steps[] = {
        {"to another section", edit("UPDATE songs SET title = 'Aardvark' WHERE id = 'wall'", "wall")},
        {"within its section", edit("UPDATE songs SET title = 'Gazelle' WHERE id = 'gamma'", "gamma")},
        {"tied with two others",
         edit("UPDATE songs SET title = 'Alpha', album_artist_name = 'Solo', album_title = 'Solo Album' WHERE id = 'delta'",
              "delta")},
        {"hidden",
         [this] {
             // Hiding changes the user's data and not the song row, so it is reported as a
             // userData change of the entity version instead of through noteChange.
             saveUserData("gamma", [](UserMetadataRecord& user) { user.isHidden = true; });
             LibraryTesting::bumpEntityVersion(*library,
                                               LibraryEntityCache::Change::userData({QStringLiteral("gamma")}));
         }},
        {"gone", [this] {
             execute("DELETE FROM songs WHERE id = 'joga'");
             library->changes().noteChange(Kind::songsRemoved, {QStringLiteral("joga")});
         }},
        {"added", [this] {
             saveRows({row("newcomer", "Newcomer", "Nova", "New Album", 70)});
             library->changes().noteChange(Kind::songsAdded, {QStringLiteral("newcomer")});
         }},
    };
    library->search().prepareSearch();
    for (const Step& step : steps) {
        // From the second step on this is the fresh view of the step before, so every patch starts
        // from a full read and errors cannot add up unseen.
        const ViewPtr before = library->views().sectionedSongs();
        ASSERT_TRUE(before) << step.name;
        step.change();
        const ViewPtr patched = library->views().sectionedSongs();
        // This bump names no songs, so the next view is a full read of the same rows and serves as
        // the reference for the patched one.
        bumpVersion();
        const ViewPtr fresh = library->views().sectionedSongs();
        ASSERT_TRUE(patched && fresh) << step.name;
        EXPECT_EQ(patched->sectionIDs(), fresh->sectionIDs()) << step.name;
        EXPECT_EQ(patched->sectionCollationStrings(), fresh->sectionCollationStrings()) << step.name;
        EXPECT_EQ(patched->sectionRows(), fresh->sectionRows()) << step.name;
        // A section the change left alone is shared with the view before, not copied.
        const auto quiet = static_cast<std::size_t>(sectionTitled("L"));
        // QStringList shares its storage until it is modified, so equal data pointers prove that
        // the list was not copied. No step touches "loose", the song in L.
        EXPECT_EQ(patched->sectionIDs()[quiet].constData(), before->sectionIDs()[quiet].constData()) << step.name;
    }
    EXPECT_FALSE(flat(*library->views().sectionedSongs()).contains(QStringLiteral("gamma")));
    EXPECT_TRUE(flat(*library->views().sectionedSongs()).contains(QStringLiteral("newcomer")));
}

// A large library's songs are read and sectioned a slice at a time on several threads: the view still
// lists every visible song in the listing's order, in the section of its key without its article, with
// runs of songs tied on every text (saved out of row order) across the slices' edges, texts outside
// ASCII and songs without title or artist.
TEST_F(LibrarySectionedViewsTest, ALargeSongsViewListsTheSongsAsTheListingOrdersThem)
{
    const char* const titles[] = {"The Zebra", "Ärger", "", "Øre", "a song", "𝄞 clef", "Zz", "Élan", "9 lives"};
    const char* const artists[] = {"Björk", nullptr, "The Band", "Æther"};
    std::vector<SongRecord> rows;
    constexpr int songs = 20'000;
    // Counts down from 19,999 to 0; the decrement happens in the condition, so the body sees index
    // 0 last.
    for (int index = songs; index-- > 0;) {
        // Ties of up to seven songs on title, artist and album; ids saved in reverse, so a tie's table
        // order is not its id order.
        const int group = index / 7;
        const QByteArray id = "large-" + QByteArray::number(index);
        auto song = row(id.constData(), titles[group % 9], artists[group % 4], "Album", 1);
        // Clears the field so that the song has no title at all, which is not the same as an empty
        // one.
        if (group % 9 == 2)
            song.title.reset();
        if (!artists[group % 4])
            song.artistName.reset();
        song.albumTitle = QStringLiteral("Album %1").arg(group % 11);
        rows.push_back(song);
    }
    saveRows(rows);
    auto hidden = userRow(QStringLiteral("large-7"));
    hidden.isHidden = true;
    saveUser(hidden);
    bumpVersion();

    const ViewPtr view = library->views().sectionedSongs();
    ASSERT_TRUE(view);
    const auto collation = IndexedCollation::current();
    // The expected sections are built here in one plain pass over the listing's sort keys,
    // independent of how the view divides its work.
    std::vector<QStringList> identifiers(std::size_t(collation->sectionCount()));
    std::vector<QStringList> texts(identifiers.size());
    std::vector<std::vector<qint64>> songRows(identifiers.size());
    std::vector<BrowseQueries::SongSortKey> keys;
    // The keys are read on the database's queue and are filled when the call returns, as the next
    // line already relies on them.
    onDatabaseQueue([&] { keys = database().browse().songSortKeys(); });
    // 20,000 songs less the hidden one plus the fixture's 8 make 20,007. Without this check two
    // empty results would agree.
    ASSERT_GT(keys.size(), std::size_t(songs));
    for (const BrowseQueries::SongSortKey& key : keys) {
        // The article goes before the section is chosen, so "The Zebra" lands under Z and not
        // under T.
        const QString text = VeskKitCore::LocalizedPrefixes::strippingPrefix(key.key);
        const auto section = std::size_t(collation->sectionFor(text));
        // The three lists grow together, so one position in a section means the same song in all
        // of them.
        identifiers[section] << key.id;
        texts[section] << text;
        songRows[section].push_back(key.rowid);
    }
    EXPECT_EQ(view->sectionIDs(), identifiers);
    EXPECT_EQ(view->sectionCollationStrings(), texts);
    EXPECT_EQ(view->sectionRows(), songRows);
    EXPECT_EQ(view->totalCount(), int(keys.size()));
    // Checked on its own, because the comparison above would still hold if the sort keys also
    // listed the hidden song.
    EXPECT_FALSE(flat(*view).contains(QStringLiteral("large-7")));
}

TEST_F(LibrarySectionedViewsTest, AFailedStatementGivesNoViewAndAnEmptyLibraryAnEmptyOne)
{
    // With the table renamed, each builder's statement fails. No view has been asked for yet in
    // this test, so none can be answered from an earlier read.
    execute("ALTER TABLE songs RENAME TO songs_away");
    for (const auto& [name, build] : viewBuilders()) {
        const auto failuresBefore = library->readFailureCount();
        EXPECT_EQ(build(*library), nullptr) << name;
        // Exactly one failure per call: a builder neither retries nor hides the error.
        EXPECT_EQ(library->readFailureCount(), failuresBefore + 1) << name;
    }
    execute("ALTER TABLE songs_away RENAME TO songs");
    // The rows go without a version bump. That works because the failed reads above kept nothing,
    // so each builder reads the now empty table.
    execute("DELETE FROM songs");
    for (const auto& [line, build] : viewBuilders()) {
        const ViewPtr view = build(*library);
        ASSERT_TRUE(view) << line;
        EXPECT_EQ(view->totalCount(), 0);
        EXPECT_EQ(view->sectionTitles(), IndexedCollation::current()->sectionTitles());
        // An empty library still gives the full set of sections, each without items, so section
        // indexes stay valid.
        EXPECT_EQ(int(view->sectionIDs().size()), sectionCount());
    }
}

TEST_F(LibrarySectionedViewsTest, WhileARestoreRestartIsAwaitedThereIsNoViewAndNoDatabase)
{
    library->closeDatabaseForRestore();
    for (const auto& [line, build] : viewBuilders())
        EXPECT_EQ(build(*library), nullptr) << line;
    // Asked after the builders have run, so it also shows that none of them opened the database
    // again.
    EXPECT_EQ(library->openedDatabase(), nullptr);
}

TEST_F(LibrarySectionedViewsTest, TheViewAnswersOnlyForIndexPathsInRange)
{
    const ViewPtr view = library->views().sectionedSongs();
    ASSERT_TRUE(view);
    const int a = sectionTitled("A");
    const int last = sectionCount() - 1;
    EXPECT_EQ(view->numberOfItemsInSection(a), 2);
    EXPECT_EQ(view->numberOfItemsInSection(-1), 0);
    EXPECT_EQ(view->numberOfItemsInSection(sectionCount()), 0);
    EXPECT_EQ(view->identifierAt({a, 1}), QStringLiteral("echo"));
    // One step past each edge: row 2 in a section of two, a negative row, a negative section and
    // the section just after the last.
    for (const SectionedLibraryView::IndexPath outside : {SectionedLibraryView::IndexPath{a, 2}, {a, -1}, {-1, 0},
                                                          {sectionCount(), 0}}) {
        EXPECT_EQ(view->identifierAt(outside), std::nullopt);
        EXPECT_EQ(view->collationStringAt(outside), std::nullopt);
        EXPECT_EQ(view->itemAt(outside), nullptr);
    }
    // The flat index is the number of items in all earlier sections plus the row: 0 + 1 here, and
    // 7 + 0 for the single song of the last section. A section past the end gives the total, 8.
    EXPECT_EQ(view->flatIndexOf({a, 1}), 1);
    EXPECT_EQ(view->flatIndexOf({last, 0}), 7);
    EXPECT_EQ(view->flatIndexOf({sectionCount() + 3, 0}), 8);
}

TEST_F(LibrarySectionedViewsTest, TheStructureHashFollowsTheShapeOnly)
{
    const ViewPtr first = library->views().sectionedSongs();
    EXPECT_EQ(library->views().sectionedSongs()->structureHash(), first->structureHash());
    // Another song in the same section: a new shape.
    saveRows({row("again", "Again", "Solo", "Solo Album", 50)});
    bumpVersion();
    EXPECT_NE(library->views().sectionedSongs()->structureHash(), first->structureHash());
    // The same shape with other songs: the same hash.
    SectionedLibraryView renamed(first->sectionTitles(), first->sectionCollationStrings(),
                                 first->sectionCollationStrings(), {});
    // The collation texts were passed as identifiers too, so the counts per section match while
    // every identifier differs.
    EXPECT_EQ(renamed.structureHash(), first->structureHash());
}

TEST_F(LibrarySectionedViewsTest, RowsThatNoLongerResolveStayButMaterialiseToNothing)
{
    const ViewPtr view = library->views().sectionedSongs();
    const int loose = sectionTitled("L");
    // The view was taken before this and is not rebuilt. It keeps its identifier, but the item is
    // looked up in the library when asked for, which now finds no row.
    execute("DELETE FROM songs WHERE id = 'loose'");
    bumpVersion();
    EXPECT_EQ(view->identifierAt({loose, 0}), QStringLiteral("loose"));
    EXPECT_EQ(view->itemAt({loose, 0}), nullptr);

    // The view holds the library weakly.
    const int wall = sectionTitled("W");
    settle();
    library.reset();
    EXPECT_EQ(view->itemAt({wall, 0}), nullptr);
}

} // namespace

namespace {

TEST_F(LibrarySectionedViewsTest, OneRowAskedForBuildsItsPageInOneLookup)
{
    std::vector<SongRecord> rows;
    for (int index = 0; index < 10; ++index)
        rows.push_back(songRow(QStringLiteral("q%1").arg(index), QStringLiteral("Quiet %1").arg(index)));
    saveRows(rows);
    bumpVersion();
    const ViewPtr view = library->views().sectionedSongs();
    const int quiet = sectionTitled("Q");
    ASSERT_EQ(view->numberOfItemsInSection(quiet), 10);
    // None of the ten may be in the entity cache beforehand; otherwise finding them there later
    // would not show that the first request built them.
    for (int row = 0; row < 10; ++row)
        ASSERT_FALSE(Tolva::libraryContext(*library).entityCache().songFor(*view->identifierAt({quiet, row})));

    // Asking for row 0 is the single request; the loop below then looks into the cache without
    // asking the view for rows 1 to 9.
    const MediaEntityPtr first = view->itemAt({quiet, 0});
    ASSERT_TRUE(first);
    for (int row = 1; row < 10; ++row)
        EXPECT_TRUE(Tolva::libraryContext(*library).entityCache().songFor(*view->identifierAt({quiet, row})))
            << "row " << row << " was built with the first one";
    EXPECT_EQ(view->itemAt({quiet, 9}), library->lookups().songForId(*view->identifierAt({quiet, 9})));
}

TEST_F(LibrarySectionedViewsTest, ANarrowedViewKeepsItsSectionsAndMakesTheKeptRowsAlone)
{
    const ViewPtr view = library->views().sectionedSongs();
    ASSERT_TRUE(view);
    const QSet<QString> kept{QStringLiteral("echo"), QStringLiteral("wall"), QStringLiteral("pieces")};
    const ViewPtr narrowed = view->narrowed([&kept](const QString& identifier) { return kept.contains(identifier); });
    ASSERT_TRUE(narrowed);
    EXPECT_EQ(narrowed->sectionTitles(), view->sectionTitles());
    // In A, "echo" moves up from row 1 to row 0, so the checks below compare {a, 0} of the
    // narrowed view with {a, 1} of the full one.
    EXPECT_EQ(filled(*narrowed), QStringList({"A: echo", "W: wall", "#: pieces"}));
    const int a = sectionTitled("A");
    const int w = sectionTitled("W");
    // Each kept row keeps its own collation text and is made by the library as before.
    EXPECT_EQ(narrowed->collationStringAt({w, 0}), view->collationStringAt({w, 0}));
    EXPECT_EQ(narrowed->collationStringAt({a, 0}), view->collationStringAt({a, 1}));
    const MediaEntityPtr echo = narrowed->itemAt({a, 0});
    ASSERT_TRUE(echo);
    EXPECT_TRUE(echo->isEqual(view->itemAt({a, 1}).get()));
    // A predicate that keeps nothing still gives a view, with a total of 0, and not a null
    // pointer.
    EXPECT_EQ(view->narrowed([](const QString&) { return false; })->totalCount(), 0);
}

} // namespace
