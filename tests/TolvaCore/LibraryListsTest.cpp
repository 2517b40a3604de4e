// The screen-facing lists hold their statements' songs as the library's own objects, one object a row.
#include "SmallLibraryFixture.h"

#include <functional>
#include <latch>
#include <thread>

using namespace Tolva;
using namespace LibraryTesting;

namespace {

// Reads each screen-facing list of the small library through one table, so that the same rows
// serve three situations: a working database, a missing songs table and a database closed for a
// restore. Each row pairs a reader, which turns a list of any entity into sorted names, with the
// names expected. Sorting hides the order, so a separate test checks order and object identity on
// a few lists. The other tests cover concurrent reads, limits, missing-field keys and the one read
// that throws instead of answering empty.
struct ListCase {
    const char* name;
    std::function<QStringList(Library&)> read;
    QStringList expected; // sorted
};

// Takes its argument by value, so the sort never touches the caller's list. QStringList::sort() is
// case-sensitive by default, and expected values must be written in that same order.
QStringList sortedNames(QStringList names)
{
    names.sort();
    return names;
}

// Songs are reduced to their identifiers and anything else to its name(). The branch is chosen at
// compile time, so an entity type needs only the accessor that its branch uses.
template <class List>
QStringList sortedOf(const List& list)
{
    QStringList result;
    for (const auto& entity : list) {
        if constexpr (std::is_same_v<List, SongList>)
            result << entity->identifier();
        else
            result << entity->name().value_or(QString());
    }
    return sortedNames(result);
}

// Every screen-facing list, with what it holds in the small library.
std::vector<ListCase> listCases()
{
    // The random lists can have fixed expectations because their limit of 10 exceeds the four
    // artists and four albums expected: only the order is left to chance, and sorting removes it.
    // The lossless and lossy rows together name all nine songs, two and seven.
    return {
        {"likedSongRecords", [](Library& l) { return sortedOf(l.lists().likedSongRecords()); }, {"alpha", "beta"}},
        {"recentlyAddedSongRecords", [](Library& l) { return sortedOf(l.lists().recentlyAddedSongRecords(3)); },
         {"joga", "loose", "pieces"}},
        {"topPlayedSongRecords", [](Library& l) { return sortedOf(l.lists().topPlayedSongRecords(10)); }, {"alpha"}},
        {"topSkippedSongRecords", [](Library& l) { return sortedOf(l.lists().topSkippedSongRecords(10)); }, {"gamma"}},
        {"recentlyPlayedSongRecords", [](Library& l) { return sortedOf(l.lists().recentlyPlayedSongRecords(10)); }, {"alpha"}},
        {"fileBasedSongRecords", [](Library& l) { return sortedOf(l.lists().fileBasedSongRecords()); },
         {"alpha", "beta", "delta", "gamma", "joga", "loose", "pieces", "wall"}},
        {"compilationSongRecords", [](Library& l) { return sortedOf(l.lists().compilationSongRecords()); }, {"delta", "gamma"}},
        {"losslessSongRecords", [](Library& l) { return sortedOf(l.lists().losslessSongRecords()); }, {"beta", "gamma"}},
        {"lossySongRecords", [](Library& l) { return sortedOf(l.lists().lossySongRecords()); },
         {"alpha", "delta", "echo", "joga", "loose", "pieces", "wall"}},
        {"duplicateSongRecords", [](Library& l) { return sortedOf(l.lists().duplicateSongRecords()); }, {"alpha", "echo"}},
        {"skippedSongRecords", [](Library& l) { return sortedOf(l.lists().skippedSongRecords()); }, {"gamma"}},
        {"shuffleableSongRecords", [](Library& l) { return sortedOf(l.lists().shuffleableSongRecords()); },
         {"alpha", "delta", "echo", "joga", "loose", "pieces", "wall"}},
        {"songRecordsMissingFields",
         [](Library& l) { return sortedOf(l.lists().songRecordsMissingFields({"albumTitle", "genre"}, true)); }, {"loose"}},
        {"topArtistNamesOrderedByPlayCount",
         [](Library& l) { return sortedOf(l.lists().topArtistNamesOrderedByPlayCount(10)); }, {"Solo"}},
        {"topArtistNamesOrderedByLikedSongCount",
         [](Library& l) { return sortedOf(l.lists().topArtistNamesOrderedByLikedSongCount(10)); }, {"Solo"}},
        {"topArtistNamesOrderedBySongCount",
         [](Library& l) { return sortedOf(l.lists().topArtistNamesOrderedBySongCount(10)); }, {"Björk", "Solo"}},
        {"randomArtistNames", [](Library& l) { return sortedOf(l.lists().randomArtistNames(10)); },
         {"Björk", "Café Tacvba", "Solo", "The Pillows"}},
        {"randomAlbumKeys",
         [](Library& l) {
             // Albums are read by title(), which sortedOf does not call, so this row collects its
             // names itself.
             QStringList titles;
             for (const AlbumPtr& album : l.lists().randomAlbumKeys(10))
                 titles << album->title().value_or(QString());
             return sortedNames(titles);
         },
         {"Homogenic", "Mix Tape", "Solo Album", "The Wall"}},
        {"fileBasedSongURLs",
         [](Library& l) {
             // Only the last part of each URL is compared, so the folder the songs lie in does not
             // matter. The eight names are the same as those of fileBasedSongRecords.
             QStringList urls;
             for (const QUrl& url : l.lists().fileBasedSongURLs())
                 urls << url.fileName();
             return sortedNames(urls);
         },
         {"alpha", "beta", "delta", "gamma", "joga", "loose", "pieces", "wall"}},
    };
}

class LibraryListsTest : public SmallLibraryFixture {};

TEST_F(LibraryListsTest, EachListHoldsTheSongsOfItsStatement)
{
    for (const ListCase& c : listCases())
        EXPECT_EQ(c.read(*library), c.expected) << c.name;
}

TEST_F(LibraryListsTest, ListsHandOutTheLibrarysOwnObjectsInStatementOrder)
{
    const SongList liked = library->lists().likedSongRecords();
    // Played before never played.
    ASSERT_EQ(identifiers(liked), QStringList({"alpha", "beta"}));
    // Compares pointers, not contents: a second object with equal fields would fail here.
    EXPECT_EQ(liked[0], library->lookups().songForId(QStringLiteral("alpha")));
    // Order counts here. With a limit of 3 the table above also gets joga, so the limit of 2 cuts
    // that one off.
    EXPECT_EQ(identifiers(library->lists().recentlyAddedSongRecords(2)), QStringList({"loose", "pieces"}));

    const ArtistList artists = library->lists().topArtistNamesOrderedBySongCount(10);
    ASSERT_FALSE(artists.empty());
    // The table shows only that Björk and Solo are both listed; this shows that Solo leads. The
    // check for an empty list comes first because front() on one is undefined.
    EXPECT_EQ(artists.front(), library->lookups().cachedArtistNamed(QStringLiteral("Solo")));
    const AlbumList albums = library->lists().randomAlbumKeys(1);
    ASSERT_EQ(albums.size(), 1u);
    // Which album comes back is random, so the test asks only that it is one of the cached
    // objects. The list is kept in a local so that begin() and end() belong to the same container.
    const auto cached = library->caches().cachedDatabaseAlbums();
    EXPECT_NE(std::find(cached.begin(), cached.end(), albums.front()), cached.end());
}

// Lists are made of identifiers; two threads making the same rows at once still get one object a row.
TEST_F(LibraryListsTest, SongsMadeOfIdentifiersOnTwoThreadsAreOneObjectARow)
{
    // One identifier is repeated and one is unknown, so five identifiers must give four songs,
    // with alpha at both index 0 and index 3.
    const std::vector<QString> ids{"alpha", "beta", "gamma", "alpha", "no-such-song"};
    // A race shows up only under some thread timings, hence the repeated rounds.
    for (int round = 0; round < 20; ++round) {
        bumpVersion();
        SongList first;
        SongList second;
        // Neither thread gets past the latch until both have arrived, which makes the two reads
        // overlap as far as possible. A latch cannot be reset, so each round has its own.
        std::latch start(2);
        std::thread other([&] {
            start.arrive_and_wait();
            second = library->lists().songsForIdentifiers(ids);
        });
        start.arrive_and_wait();
        first = library->lists().songsForIdentifiers(ids);
        // The join must come before the checks. It makes the other thread's write to second
        // visible here, and a failing ASSERT would otherwise return with a joinable std::thread,
        // whose destructor ends the program.
        other.join();
        ASSERT_EQ(identifiers(first), QStringList({"alpha", "beta", "gamma", "alpha"}));
        EXPECT_EQ(first, second);
        EXPECT_EQ(first[0], first[3]);
        EXPECT_EQ(first[0], library->lookups().songForId(QStringLiteral("alpha")));
    }
}

TEST_F(LibraryListsTest, ALimitOfZeroGivesNothingAndANegativeOneLiftsTheBound)
{
    EXPECT_TRUE(library->lists().recentlyAddedSongRecords(0).empty());
    // One fewer than the nine songs of the whole library, as the hidden one is left out even
    // without a bound.
    EXPECT_EQ(library->lists().recentlyAddedSongRecords(-1).size(), 8u); // visible songs
    EXPECT_TRUE(library->lists().randomArtistNames(0).empty());
}

TEST_F(LibraryListsTest, MissingFieldsMapOnlyTheSixTagKeys)
{
    EXPECT_EQ(sortedOf(library->lists().songRecordsMissingFields({"composer"}, false)),
              QStringList({"delta", "echo", "gamma", "joga", "loose", "pieces", "wall"}));
    // With true a song must lack every field named: gamma has no composer but drops out here
    // because it has a genre.
    EXPECT_EQ(sortedOf(library->lists().songRecordsMissingFields({"composer", "genre"}, true)),
              QStringList({"delta", "echo", "joga", "loose", "pieces", "wall"}));

    // Keys outside the six do not reach the database at all.
    execute("ALTER TABLE songs RENAME TO songs_away");
    // An empty answer alone would prove nothing, since a failed read is empty too. With the table
    // renamed any statement on songs would fail and be counted, so an unchanged count shows that
    // none ran. "Title" shows that keys are matched by case.
    const auto failuresBefore = library->readFailureCount();
    EXPECT_TRUE(library->lists().songRecordsMissingFields({"rating", "year", "Title"}, false).empty());
    EXPECT_EQ(library->readFailureCount(), failuresBefore);
    execute("ALTER TABLE songs_away RENAME TO songs");
}

TEST_F(LibraryListsTest, AFailedStatementIsCountedAndAnswersEmpty)
{
    execute("ALTER TABLE songs RENAME TO songs_away");
    bumpVersion();
    for (const ListCase& c : listCases()) {
        // Taken anew for each list, so that one list's failure cannot stand in for another's. The
        // check asks for an increase and not for exactly one, which leaves a list free to run
        // several statements.
        const auto failuresBefore = library->readFailureCount();
        EXPECT_TRUE(c.read(*library).isEmpty()) << c.name;
        EXPECT_GT(library->readFailureCount(), failuresBefore) << c.name;
    }
    execute("ALTER TABLE songs_away RENAME TO songs");
}

TEST_F(LibraryListsTest, WhileARestoreRestartIsAwaitedListsAreEmptyAndTheDatabaseStaysClosed)
{
    library->closeDatabaseForRestore();
    const auto failuresBefore = library->readFailureCount();
    for (const ListCase& c : listCases())
        EXPECT_TRUE(c.read(*library).isEmpty()) << c.name;
    // Being closed for a restore is not a failure, so the count stays as it was, unlike with a
    // missing table.
    EXPECT_EQ(library->readFailureCount(), failuresBefore);
    // Checked after all the reads, because a read that opened the database again would show up
    // only now.
    EXPECT_EQ(library->openedDatabase(), nullptr);
}

// Reconciliation and the snapshot import write what this returns: a failure must not read as "no songs".
TEST_F(LibraryListsTest, TheWholeLibraryReadFailsLoudly)
{
    EXPECT_EQ(sortedOf(library->lists().materializeAllSongs()),
              QStringList({"alpha", "beta", "delta", "echo", "gamma", "joga", "loose", "pieces", "wall"}));

    execute("ALTER TABLE songs RENAME TO songs_away");
    try {
        library->lists().materializeAllSongs();
        // FAIL() returns from the test, and is reached only if the call did not throw.
        FAIL() << "a failed read must throw";
    } catch (const LibraryError& error) {
        EXPECT_EQ(error.code(), LibraryErrorCode::readFailed);
    }
    execute("ALTER TABLE songs_away RENAME TO songs");

    // Closing comes last because the database stays closed from then on. The error code tells the
    // two cases apart: a statement that failed, and no database to ask.
    library->closeDatabaseForRestore();
    try {
        library->lists().materializeAllSongs();
        FAIL() << "a closed database must throw";
    } catch (const LibraryError& error) {
        EXPECT_EQ(error.code(), LibraryErrorCode::databaseUnavailable);
    }
}

} // namespace
