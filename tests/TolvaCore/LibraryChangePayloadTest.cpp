// Library change news: merged payloads cover every change, a pass reaches observers once, batches are throttled.
#include "LibraryTestFixture.h"
#include "TolvaCore/Library/LibraryStateForTests.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"

#include "VeskKitCore/Defaults/Defaults.h"

using namespace Tolva;
using namespace LibraryTesting;
using Kind = LibraryChangePayload::ChangeKind;

namespace {

// Checks how library changes are merged, announced and held back. Noting a change raises the
// entity version at once, while the payload reaches observers only when settle() lets the waiting
// work run, united with the others of that pass. Further tests cover the pause between streaming
// announcements, the settings that make cached albums stale, and the deferred work that is pending
// until the next settle(). The fixture collects each delivered payload in order, so the tests can
// check both the number and the content.
QSet<QString> idSet(std::initializer_list<const char*> ids)
{
    QSet<QString> set;
    for (const char* id : ids)
        set.insert(QString::fromUtf8(id));
    return set;
}

TEST(LibraryChangePayloadMergeTest, MergedPayloadsCoverEveryChangeTheyStandFor)
{
    struct Case {
        LibraryChangePayload waiting;
        LibraryChangePayload incoming;
        LibraryChangePayload expected;
    };
    // The same kind unites the songs, and a song named on both sides stays one entry. A full
    // refresh on either side wins, and two different kinds become one too, since a payload carries
    // a single kind.
    const Case cases[] = {
        {{Kind::songsAdded, idSet({"a"})}, {Kind::songsAdded, idSet({"b"})}, {Kind::songsAdded, idSet({"a", "b"})}},
        {{Kind::metadataUpdated, idSet({"a"})}, {Kind::metadataUpdated, idSet({"a"})}, {Kind::metadataUpdated, idSet({"a"})}},
        {{Kind::songsAdded, idSet({"a"})}, LibraryChangePayload::fullRefresh(), LibraryChangePayload::fullRefresh()},
        {LibraryChangePayload::fullRefresh(), {Kind::songsRemoved, idSet({"a"})}, LibraryChangePayload::fullRefresh()},
        {{Kind::songsAdded, idSet({"a"})}, {Kind::songsRemoved, idSet({"b"})}, LibraryChangePayload::fullRefresh()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LibraryChangePayload::merged(c.waiting, c.incoming), c.expected);
}

TEST(LibraryChangePayloadMergeTest, AFullRefreshNeverNamesSongs)
{
    // The song x given with a full refresh is dropped by the constructor, so the payload equals
    // one made without songs.
    EXPECT_TRUE(LibraryChangePayload(Kind::fullRefresh, idSet({"x"})).changedSongIDs().isEmpty());
    EXPECT_EQ(LibraryChangePayload(Kind::fullRefresh, idSet({"x"})), LibraryChangePayload::fullRefresh());
}

class LibraryChangeNotificationsTest : public LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        QObject::connect(&library->events(), &LibraryEvents::changed, &receiver,
                         [this](const LibraryChangePayload& payload) { delivered.push_back(payload); });
        delivered.clear();
    }

    // Declared before the receiver and so destroyed after it, which keeps the connected lambda
    // from writing to a vector that is gone.
    std::vector<LibraryChangePayload> delivered;
    QObject receiver; // of the library's changes
};

TEST_F(LibraryChangeNotificationsTest, ChangesOfOnePassReachObserversOnceWithTheirIdsUnited)
{
    const std::uint64_t before = library->entityVersion();
    library->changes().noteChange(Kind::metadataUpdated, idSet({"a"}));
    // The version moves with each note, before anything is delivered, so a reader comparing
    // versions sees the change without waiting for the news.
    EXPECT_EQ(library->entityVersion(), before + 1);
    library->changes().noteChange(Kind::metadataUpdated, idSet({"b"}));
    EXPECT_EQ(library->entityVersion(), before + 2);
    EXPECT_TRUE(delivered.empty());

    settle();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0], LibraryChangePayload(Kind::metadataUpdated, idSet({"a", "b"})));
}

TEST_F(LibraryChangeNotificationsTest, StreamingBatchesAnnounceAtMostOncePerTwoSeconds)
{
    int completions = 0;
    const auto batch = [&](const char* id) {
        // The completion is expected for each batch, the unannounced one included, which is why
        // three are counted against two payloads.
        library->changes().notifyStreamingChange(idSet({id}), [&] { ++completions; });
        settle();
    };
    batch("first");
    time.advanceSeconds(0.5);
    batch("skipped");
    // Brings the time since the first announcement to 0.5 + 1.6 = 2.1 seconds, just past the
    // two-second pause.
    time.advanceSeconds(1.6);
    batch("second");
    EXPECT_EQ(completions, 3);
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0], LibraryChangePayload(Kind::songsAdded, idSet({"first"})));
    // Names only its own song: the skipped batch is not added to the next announcement.
    EXPECT_EQ(delivered[1], LibraryChangePayload(Kind::songsAdded, idSet({"second"})));
}

TEST_F(LibraryChangeNotificationsTest, AlbumSortingSettingsEmptyTheAlbumCacheOnlyWhenTheyMatter)
{
    auto row = songRow(QStringLiteral("1"), QStringLiteral("One"));
    row.albumTitle = QStringLiteral("Album");
    row.albumArtistName = QStringLiteral("Artist");
    saveRows({row});
    struct Case {
        qint64 librarySorting;
        const VeskKitCore::Defaults::Key* changed;
        bool invalidates;
    };
    // The sorting within an artist matters when the library sorting is 1 and not when it is 0. A
    // setting that has nothing to do with sorting leaves the version alone.
    const Case cases[] = {
        {0, &DefaultsKey::albumSortingInLibrary(), true},
        {1, &DefaultsKey::albumSortingInArtist(), true},
        {0, &DefaultsKey::albumSortingInArtist(), false},
        {1, &DefaultsKey::likedShuffleDefault(), false},
    };
    for (const Case& c : cases) {
        VeskKitCore::Defaults::setInteger(c.librarySorting, DefaultsKey::albumSortingInLibrary());
        // Setting up the case may itself move the version, so this is let through before the
        // starting value is taken.
        settle();
        const std::uint64_t before = library->entityVersion();
        VeskKitCore::Defaults::setInteger(2, *c.changed);
        // Compared without a settle(), so the version has to move within the call that changes the
        // setting.
        EXPECT_EQ(library->entityVersion() != before, c.invalidates) << c.changed->rawValue.toStdString();
    }
}

TEST_F(LibraryChangeNotificationsTest, AUtilityListSettingRebuildsTheUtilityLists)
{
    using Work = LibraryDeferredWork::Work;
    // Lets work left from the set-up finish, so that what is pending below comes from the
    // settings.
    settle();
    EXPECT_FALSE(LibraryTesting::deferredWorkPending(*library, Work::utilityLists));
    VeskKitCore::Defaults::setBool(true, DefaultsKey::utilityListLossless());
    VeskKitCore::Defaults::setBool(true, DefaultsKey::utilityListDuplicates());
    VeskKitCore::Defaults::setBool(true, DefaultsKey::didSetInitialUtilityLists());
    // The settings only mark the lists for rebuilding; the work itself waits for the settle() that
    // follows.
    EXPECT_TRUE(LibraryTesting::deferredWorkPending(*library, Work::utilityLists));
    settle();
    EXPECT_FALSE(LibraryTesting::deferredWorkPending(*library, Work::utilityLists));
}

TEST_F(LibraryChangeNotificationsTest, ConvergenceRequestsOfOnePassReloadOnce)
{
    library->changes().requestConvergence();
    library->changes().requestConvergence();
    EXPECT_TRUE(LibraryTesting::deferredWorkPending(*library, LibraryDeferredWork::Work::convergence));
    settle();
    EXPECT_FALSE(LibraryTesting::deferredWorkPending(*library, LibraryDeferredWork::Work::convergence));
    ASSERT_FALSE(delivered.empty());
    // The reload is told as a full refresh, which names no songs.
    EXPECT_EQ(delivered.back(), LibraryChangePayload::fullRefresh());
}

} // namespace
