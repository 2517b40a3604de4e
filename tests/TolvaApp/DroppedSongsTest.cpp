// Dropped songs arrive in the dropped order, less those deleted since; a failed read is the window's notice.
#include "Tolva/Common/DroppedSongs.h"

#include "Support/HeardNotices.h"
#include "TolvaCore/Library/LibraryStateForTests.h"
#include "TolvaModel/Entities/Song.h"

#include "../TolvaCore/LibraryTestFixture.h"

#include <deque>
#include <optional>

namespace {

using namespace Tolva;

// Songs in the library, read by identifiers dropped in another order; background work waits for the test.
class DroppedSongsTest : public LibraryTesting::LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        saveRows({LibraryTesting::songRow(QStringLiteral("a"), QStringLiteral("Angel")),
                  LibraryTesting::songRow(QStringLiteral("b"), QStringLiteral("Blue Monday")),
                  LibraryTesting::songRow(QStringLiteral("c"), QStringLiteral("Ceremony"))});
        bumpVersion();
        settle();
    }

    // The identifiers of what reached `then`, or nothing when it did not run.
    std::optional<QStringList> read(std::vector<QString> identifiers)
    {
        std::optional<QStringList> reached;
        // Jobs are queued instead of run on the spot, so the helper can start the read and then
        // run the background part itself.
        std::deque<std::function<void()>> jobs;
        DroppedSongs::read(library, std::move(identifiers), [&jobs](std::function<void()> job) { jobs.push_back(std::move(job)); },
                           QStringLiteral("Road Trip"), [&reached](const SongList& songs) {
                               // The list is made before the loop, so a read that delivers no
                               // songs gives an empty list, while a callback that never ran leaves
                               // nothing.
                               reached.emplace();
                               for (const SongPtr& song : songs)
                                   reached->push_back(song->identifier());
                           });
        // The queue is checked again after each job, so a job queued by another job runs too. Each
        // one is moved out and popped before it is called, which leaves the queue free to grow
        // meanwhile.
        while (!jobs.empty()) {
            auto job = std::move(jobs.front());
            jobs.pop_front();
            job();
        }
        // The callback writes to a local by reference, so pending work has to finish before the
        // function returns.
        settle();
        return reached;
    }
};

TEST_F(DroppedSongsTest, SongsArriveInTheDroppedOrderWithoutThoseDeletedSinceTheDragBegan)
{
    // The order c, a, b matches neither the saved order nor the order by title, so a sorted result
    // would fail. No row was saved for "gone".
    const auto reached = read({QStringLiteral("c"), QStringLiteral("gone"), QStringLiteral("a"), QStringLiteral("b")});
    ASSERT_TRUE(reached);
    EXPECT_EQ(*reached, (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(DroppedSongsTest, ALibraryThatCannotBeReadIsTheWindowsNoticeAndNothingActs)
{
    TestSupport::HeardNotices heard;
    hideSongsTable();
    LibraryTesting::bumpEntityVersion(*library); // nothing cached answers for the table
    EXPECT_FALSE(read({QStringLiteral("a")}));
    restoreSongsTable();
    // The name passed to the read comes back as the notice's detail, exactly once.
    EXPECT_EQ(heard.detailsOf(Notice::Kind::writeFailed), QStringList{QStringLiteral("Road Trip")});
}

TEST_F(DroppedSongsTest, NothingIsReadForAnEmptyDropOrOnceTheLibraryIsGone)
{
    EXPECT_FALSE(read({}));
    std::deque<std::function<void()>> jobs;
    bool reached = false;
    // Called directly because the helper runs its jobs while the library still lives. Here the
    // jobs must wait until it is gone.
    DroppedSongs::read(library, {QStringLiteral("a")}, [&jobs](std::function<void()> job) { jobs.push_back(std::move(job)); },
                       QString(), [&reached](const SongList&) { reached = true; });
    // A weak pointer does not keep the library alive, so its expiry shows that neither the jobs
    // nor the pending work held on to it.
    std::weak_ptr<Library> watched = library;
    library.reset();
    // This loop relies on no job queueing another, since adding to a deque invalidates its
    // iterators.
    for (auto& job : jobs)
        job();
    time.runPending();
    EXPECT_TRUE(watched.expired());
    EXPECT_FALSE(reached);
}

} // namespace
