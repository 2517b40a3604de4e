// User playlist edits count revisions and save the whole list once; out-of-range edits change nothing.
#include "CoreTestSupport.h"

#include "TolvaCore/Playlists/SystemLibraryPlaylist.h"
#include "TolvaCore/Playlists/UserPlaylist.h"

#include <QRegularExpression>

using namespace CoreTest;

namespace {

// Checks that edits to a user playlist give the right order of songs, move its revision by the
// right amount and reach the library's save and announcement counters. Playlists are built over
// the fixture's shared library, whose counters run on through a test, so the tests compare
// differences where several edits or lists share them. Announcements are read after
// time.runPending. The remaining tests cover references without a song and reading playlists back
// from JSON.
class UserPlaylistTest : public CoreFixture {
protected:
    SongList songs{makeSong("A"), makeSong("B"), makeSong("C"), makeSong("D")};

    UserPlaylistTest() { library.setSongs(songs); }

    // Walks the references, not the resolved songs, so an entry without a song still takes up a
    // place; a missing title shows as "-".
    static QStringList titles(const UserPlaylist& list)
    {
        QStringList result;
        for (const auto& ref : list.songRefs())
            result << ref->songTitle().value_or("-");
        return result;
    }
};

TEST_F(UserPlaylistTest, EditsCountRevisionsAndSaveTheWholeListOnce)
{
    const auto list = std::make_shared<UserPlaylist>(QStringLiteral("Mine"), SongList{songs[0]}, sharedLibrary);
    struct Case {
        const char* name;
        std::function<void()> edit;
        QStringList titles;
        // Counts single steps, not calls: a move is a removal plus an insertion and so gives 2.
        std::int64_t revisions;
    };
    // The cases build on each other: each starts from the titles the one before left, so their
    // order matters. In the move, taking A from A B C D leaves B C D, and putting it at 2 gives B
    // C A D; the target counts places after the removal.
    const Case cases[] = {
        {"add", [&] { list->addSongs({songs[1], songs[2], songs[3]}); }, {"A", "B", "C", "D"}, 1},
        {"add none", [&] { list->addSongs({}); }, {"A", "B", "C", "D"}, 1},
        {"move", [&] { list->moveFrom(0, 2); }, {"B", "C", "A", "D"}, 2},
        {"insert at end", [&] { list->insertSongs({songs[0]}, 4); }, {"B", "C", "A", "D", "A"}, 1},
        {"insert one", [&] { list->insert(songs[3], 0); }, {"D", "B", "C", "A", "D", "A"}, 1},
        {"remove first occurrence", [&] { list->removeSongs({songs[0]}); }, {"D", "B", "C", "D", "A"}, 1},
        {"remove twice", [&] { list->removeSongs({songs[3], songs[3]}); }, {"B", "C", "A"}, 2},
        {"remove missing", [&] { list->removeSongs({makeSong("Z")}); }, {"B", "C", "A"}, 0},
        {"remove at", [&] { list->removeAt(1); }, {"B", "A"}, 1},
    };
    for (const auto& test : cases) {
        const auto revision = list->refsRevision();
        const int saves = library.saves.load();
        test.edit();
        EXPECT_EQ(titles(*list), test.titles) << test.name;
        EXPECT_EQ(list->refsRevision() - revision, test.revisions) << test.name;
        // A save is expected even when the titles stay the same, as with "add none" and "remove
        // missing".
        EXPECT_EQ(library.saves.load() - saves, 1) << test.name;
    }
    time.runPending();
    EXPECT_EQ(library.announcements.load(), library.saves.load());
}

TEST_F(UserPlaylistTest, IndexesOutsideTheReferencesChangeNothingAndSaveNothing)
{
    const auto list = std::make_shared<UserPlaylist>(QStringLiteral("Mine"), SongList{songs[0], songs[1]}, sharedLibrary);
    list->removeAt(2);
    list->removeAt(-1);
    // Two references allow insertion at 0, 1 or 2, the last being the end, so 3 is the first place
    // outside.
    list->insert(songs[2], 3);
    list->insertSongs({songs[2]}, -1);
    // A move's target must be a place the list has after the move, here 0 or 1.
    list->moveFrom(0, 2);
    list->moveFrom(2, 0);
    EXPECT_EQ(titles(*list), (QStringList{"A", "B"}));
    EXPECT_EQ(list->refsRevision(), 0);
    EXPECT_EQ(library.saves.load(), 0);
}

TEST_F(UserPlaylistTest, SeveralPlacesRemovedAtOnceAreStoredAndAnnouncedOnce)
{
    struct Case {
        const char* name;
        std::vector<qint64> indexes;
        QStringList titles;
        std::int64_t revisions;
        int stores;
    };
    // Indexes mean places in the list before the call. For {2, 0}, C and A go and B D stays;
    // removing 0 first and then 2 from the shortened list would have taken D. A repeated index
    // counts once, so {3, 1, 3, 9, -1} makes two revisions.
    const Case cases[] = {
        {"in any order", {2, 0}, {"B", "D"}, 2, 1},
        {"a place twice and one outside", {3, 1, 3, 9, -1}, {"A", "C"}, 2, 1},
        {"only outside", {4, -2}, {"A", "B", "C", "D"}, 0, 0},
    };
    for (const auto& test : cases) {
        const auto list = std::make_shared<UserPlaylist>(QStringLiteral("Mine"), songs, sharedLibrary);
        const int saves = library.saves.load();
        const int announcements = library.announcements.load();
        list->removeAt(test.indexes);
        time.runPending();
        EXPECT_EQ(titles(*list), test.titles) << test.name;
        EXPECT_EQ(list->refsRevision(), test.revisions) << test.name;
        EXPECT_EQ(library.saves.load() - saves, test.stores) << test.name;
        EXPECT_EQ(library.announcements.load() - announcements, test.stores) << test.name;
    }
}

TEST_F(UserPlaylistTest, IndexesCountReferencesThatDoNotResolve)
{
    const auto list = std::make_shared<UserPlaylist>(QStringLiteral("Mine"), SongList{songs[0], songs[1], songs[2]}, sharedLibrary);
    library.refs->resetForTesting();
    library.setSongs({songs[0], songs[2]});
    // B no longer resolves but still holds place 1. Counting resolved songs alone would make C the
    // one at 1 and remove the wrong entry.
    list->removeAt(1);
    EXPECT_EQ(titles(*list), (QStringList{"A", "C"}));
}

TEST_F(UserPlaylistTest, IdentifiersAreNewUpperCaseUuidsAlsoWhenReadBack)
{
    // QUuid's default text is lower case inside braces, which this pattern rejects.
    const QRegularExpression uuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    const auto list = std::make_shared<UserPlaylist>(QStringLiteral("Mine"), songs, sharedLibrary);
    EXPECT_TRUE(uuid.match(list->uuid()).hasMatch()) << list->uuid().toStdString();
    const auto first = UserPlaylist::fromJson(list->toJson(), sharedLibrary);
    // The same JSON is read twice to show that the identifier is made anew on each read, so two
    // copies of one playlist can exist side by side.
    const auto second = UserPlaylist::fromJson(list->toJson(), sharedLibrary);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(uuid.match(first->uuid()).hasMatch());
    EXPECT_NE(first->uuid(), list->uuid());
    EXPECT_NE(first->uuid(), second->uuid());
    EXPECT_EQ(first->resolvedSongs(), songs);
}

TEST_F(UserPlaylistTest, SystemLibraryPlaylistsKeepSettingsInTheObject)
{
    const auto list = std::make_shared<SystemLibraryPlaylist>(QStringLiteral("From the system"), songs, sharedLibrary);
    const auto read = SystemLibraryPlaylist::fromJson(list->toJson(), sharedLibrary);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->resolvedSongs(), songs);
    // An object without the expected fields gives a null pointer, not an empty playlist.
    EXPECT_EQ(SystemLibraryPlaylist::fromJson(QJsonObject{}), nullptr);
}

} // namespace
