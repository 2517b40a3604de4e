// Received likes are set through the library's songs and stamped as the sender's.
#include "TolvaCore/LibraryTestFixture.h"

#include "TolvaCore/Library/Reading/LibraryLookups.h"
#include "TolvaCore/Sync/FlagMirrorLibrary.h"

#include "TolvaModel/Entities/Song.h"

#include <future>

using namespace Tolva;
using namespace Tolva::Sync;
using namespace LibraryTesting;

namespace {

class LibraryFlagMirrorTest : public LibraryFixture {};

// Off the main thread, as the mirror's queue reads them.
std::vector<FlagSyncRow> rowsOf(FlagMirrorLibrary& mirror)
{
    // get() blocks this thread until the worker is done, so flagRows() must not wait for the main
    // event loop. A missing result becomes an empty list here; a test that has to tell the two
    // apart calls flagRows() itself.
    return std::async(std::launch::async, [&] { return mirror.flagRows(); }).get().value_or(std::vector<FlagSyncRow>());
}

TEST_F(LibraryFlagMirrorTest, ReceivedValuesAreSetThroughTheSongsAndStampedAsTheSenders)
{
    auto row = songRow(QStringLiteral("s"), QStringLiteral("Go"));
    row.artistName = QStringLiteral("Ada");
    row.playbackDuration = 200;
    saveRows({row});
    bumpVersion();
    const std::shared_ptr<FlagMirrorLibrary> mirror = makeLibraryFlagMirror(library);
    const auto before = rowsOf(*mirror);
    ASSERT_EQ(before.size(), 1u);
    // A song nobody has marked has neither a value nor an owner.
    EXPECT_FALSE(before[0].favorite.value);
    EXPECT_FALSE(before[0].favorite.owner);

    const QDateTime sent(QDate(2025, 3, 1), QTime(10, 0), Qt::UTC);
    const std::vector<FlagSyncMerge::Change> changes{
        {QStringLiteral("s"), SyncedSongFlag::isFavorite, {true, sent, QStringLiteral("OTHER")}},
        // Gone from the library meanwhile.
        {QStringLiteral("gone"), SyncedSongFlag::isFavorite, {true, sent, QStringLiteral("OTHER")}},
    };
    const auto applied = mirror->applyChanges(changes);
    // Just the changes that found their song come back, so "gone" is dropped without failing the
    // other one.
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_TRUE(library->lookups().songForId(QStringLiteral("s"))->isFavorite());
    // Takes what was applied, after it was applied: the row must end with OTHER and the sent time
    // of 10:00, not with this device and the present moment.
    mirror->restamp(applied);
    settle();

    const auto after = rowsOf(*mirror);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].favorite, (FlagSyncRow::FlagState{true, QStringLiteral("OTHER"), sent}));
}

TEST_F(LibraryFlagMirrorTest, NoLibraryNoRows)
{
    const std::shared_ptr<FlagMirrorLibrary> mirror = makeLibraryFlagMirror(std::weak_ptr<Library>());
    // No library gives no result at all, which is not the same as a library without songs.
    EXPECT_FALSE(std::async(std::launch::async, [&] { return mirror->flagRows(); }).get());
    EXPECT_TRUE(mirror->applyChanges({{QStringLiteral("s"), SyncedSongFlag::isHidden, {}}}).empty());
}

} // namespace
