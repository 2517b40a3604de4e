// Row artwork loads once per row, drops late answers, reloads on an update and keeps its cache bounded.
#include "TolvaUI/Cells/RowArtworkLoader.h"
#include "TolvaCore/Artwork/ArtworkEvents.h"
#include "TolvaUI/Cells/LibraryMenuPresenting.h"
#include "TolvaUI/Resources/ViewUtilities.h"

#include "Support/VirtualTime.h"

#include "TolvaModel/Entities/Song.h"

#include <QListView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

// Answers requests only when the test says so.
class ManualProvider : public ArtworkProvider {
public:
    // One recorded request. Entries are never removed from the list, so an index keeps naming the
    // same request, in order of arrival, even after it is cancelled.
    struct Pending {
        MediaEntityPtr entity;
        Completion completion;
        std::shared_ptr<bool> cancelled;
    };
    // The handle the loader holds. Cancelling only raises the flag shared with the Pending entry;
    // the stored completion stays callable, which is what lets a test deliver a late answer.
    class Request : public PendingArtwork {
    public:
        explicit Request(std::shared_ptr<bool> flag) : flag_(std::move(flag)) {}
        void cancel() override { *flag_ = true; }

    private:
        std::shared_ptr<bool> flag_;
    };

    std::unique_ptr<PendingArtwork> requestArtwork(const MediaEntityPtr& entity, const QSizeF&, Completion completion) override
    {
        // Shared between handle and entry, so the test can still read it after the loader has
        // destroyed the handle.
        auto flag = std::make_shared<bool>(false);
        // The completion is stored and not called here, so an answer can arrive only after
        // requestArtwork has returned.
        pending.push_back({entity, std::move(completion), flag});
        return std::make_unique<Request>(flag);
    }
    // Ignores the cancelled flag on purpose: dropping late answers is the loader's job. at()
    // throws when no such request was made, so a missing request fails the test.
    void answer(std::size_t i, const QImage& image) { pending.at(i).completion(image); }
    ArtworkEvents* events() const override { return &updates; }

    std::vector<Pending> pending;
    // Mutable because events() is const but hands out a non-const pointer.
    mutable ArtworkEvents updates;
};

// Builds a new object on each call, with the asset URL made from the name: "a.mp3" becomes the
// local file /Music/a.mp3. Different names therefore give different URLs.
SongPtr song(const QString& name)
{
    Song::Parameters parameters;
    parameters.assetUrl = QUrl::fromLocalFile(QStringLiteral("/Music/") + name);
    parameters.title = name;
    return std::make_shared<Song>(parameters);
}

QImage filled()
{
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::green);
    return image;
}

TEST(ArtworkLoaderTest, LoadsOnceAndTellsTheOwnerWhichRow)
{
    auto provider = std::make_shared<ManualProvider>();
    std::vector<MediaEntityPtr> arrived;
    RowArtworkLoader loader(QSizeF(40, 40), [&](const MediaEntityPtr& e) { arrived.push_back(e); }, 100, provider);
    auto a = song(QStringLiteral("a.mp3"));
    // The first call has nothing cached and starts the request; the second finds it running and
    // must not start another. Both return a null image.
    EXPECT_TRUE(loader.artwork(a).isNull());
    EXPECT_TRUE(loader.artwork(a).isNull());
    EXPECT_EQ(provider->pending.size(), 1u) << "one request per entity";
    provider->answer(0, filled());
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0], a);
    EXPECT_FALSE(loader.artwork(a).isNull());
    EXPECT_EQ(loader.runningRequests(), 0u);
}

TEST(ArtworkLoaderTest, LateAnswersOfCancelledRequestsAreDropped)
{
    auto provider = std::make_shared<ManualProvider>();
    int arrivals = 0;
    auto loader = std::make_unique<RowArtworkLoader>(QSizeF(40, 40), [&](const MediaEntityPtr&) { ++arrivals; }, 100, provider);
    auto a = song(QStringLiteral("a.mp3"));
    loader->artwork(a);
    loader->cancel(a);
    EXPECT_TRUE(*provider->pending[0].cancelled);
    // Asking again after the cancel records a second request at index 1, while index 0 still holds
    // the cancelled completion answered next.
    loader->artwork(a);
    provider->answer(0, filled());
    EXPECT_EQ(arrivals, 0) << "the first request was replaced";
    EXPECT_TRUE(loader->artwork(a).isNull());
    provider->answer(1, filled());
    EXPECT_EQ(arrivals, 1);
    // An answer after the loader is gone is harmless.
    loader->artwork(song(QStringLiteral("b.mp3")));
    // Destroys the loader while request 2 is outstanding. The provider still owns that completion,
    // so calling it must not reach into the destroyed loader, and the flag shows that destruction
    // cancelled the request.
    loader.reset();
    provider->answer(2, filled());
    EXPECT_TRUE(*provider->pending[2].cancelled);
}

TEST(ArtworkLoaderTest, AnArtworkUpdateReloadsEveryRow)
{
    TestSupport::VirtualTime time;
    auto provider = std::make_shared<ManualProvider>();
    std::vector<MediaEntityPtr> arrived;
    RowArtworkLoader loader(QSizeF(40, 40), [&](const MediaEntityPtr& e) { arrived.push_back(e); }, 100, provider);
    auto a = song(QStringLiteral("a.mp3"));
    loader.artwork(a);
    provider->answer(0, filled());
    // Forgets the first arrival, so the count of one below belongs to the update alone.
    arrived.clear();
    emit provider->updates.updateNeeded();
    // The update's effects are checked only after the pending work has run.
    time.runPending();
    EXPECT_EQ(arrived.size(), 1u);
    EXPECT_TRUE(loader.artwork(a).isNull());
    // The original request plus one made since the update: the old image is no longer served and
    // has to be fetched again.
    EXPECT_EQ(provider->pending.size(), 2u);
}

TEST(ArtworkLoaderTest, TheCacheStaysBounded)
{
    auto provider = std::make_shared<ManualProvider>();
    // An empty callback is accepted: nobody is told of arrivals here, and the images are still
    // answered into the loader.
    RowArtworkLoader loader(QSizeF(40, 40), {}, 8, provider);
    for (int i = 0; i < 40; ++i) {
        auto s = song(QStringLiteral("%1.mp3").arg(i));
        loader.artwork(s);
        // Each pass asks for a new name and so makes exactly one request, which keeps the request
        // index equal to i.
        provider->answer(static_cast<std::size_t>(i), filled());
    }
    // An upper bound and not an exact count, so the loader may evict more than one image at a
    // time: 40 answers, at most 8 kept.
    EXPECT_LE(loader.cachedCount(), 8u);
}

TEST(ArtworkLoaderTest, ThePlaceholderProviderAnswersNothing)
{
    RowArtworkLoader loader(QSizeF(40, 40), {}, 8, std::make_shared<PlaceholderArtworkProvider>());
    EXPECT_TRUE(loader.artwork(song(QStringLiteral("a.mp3"))).isNull());
}

// Counts badge updates, so the test can tell that each state change redraws once.
class Badged : public LibraryMenuPresenting {
public:
    void updateBadges() override { ++updates; }
    void setLoading(bool) override {}
    int updates = 0;
};

TEST(LibraryMenuPresentingTest, RefreshAndReset)
{
    Badged badged;
    // Without a block the refresh leaves both states false, yet it still counts as an update.
    badged.refreshState();
    EXPECT_FALSE(badged.isLiked());
    EXPECT_FALSE(badged.isSkipped());
    badged.setStateUpdateBlock([] { return LibraryMenuPresenting::LikeSkipState{true, true}; });
    badged.refreshState();
    EXPECT_TRUE(badged.isLiked());
    EXPECT_TRUE(badged.isSkipped());
    badged.resetState();
    EXPECT_FALSE(badged.isLiked());
    // The reset drops the block as well as the states, so a later refresh cannot bring the old
    // row's state back.
    EXPECT_FALSE(badged.stateUpdateBlock());
    // One update for each of the two refreshes and one for the reset.
    EXPECT_EQ(badged.updates, 3);
}

TEST(ViewUtilitiesTest, FirstScrollViewFollowsFirstChildren)
{
    QWidget root;
    // The list is the first child of the first child, so following first children from the root
    // reaches it.
    auto* plain = new QWidget(&root);
    auto* list = new QListView(plain);
    EXPECT_EQ(firstScrollView(&root), list);
    QWidget other;
    new QWidget(&other);
    new QListView(&other);
    EXPECT_EQ(firstScrollView(&other), nullptr) << "a scroll view that is only the second child is not found";
}

TEST(ViewUtilitiesTest, DragThresholdBeginsAfterTheMinimumMovement)
{
    // The distance is measured in a straight line. From (10, 10) to (12, 12) is about 2.83, under
    // 3, although the two axes add up to 4. To (10, 13) is exactly 3, which is enough.
    DragThreshold threshold(nullptr, 3.0);
    threshold.press(QPointF(10, 10));
    EXPECT_FALSE(threshold.move(QPointF(12, 12)));
    EXPECT_TRUE(threshold.move(QPointF(10, 13)));
    EXPECT_TRUE(threshold.hasBegun());
    // Once the drag has begun the press location is cleared, and move() returns true only for the
    // move that began it.
    EXPECT_FALSE(threshold.initialLocation());
    EXPECT_FALSE(threshold.move(QPointF(40, 40))) << "later moves are the drag's own";
    // With a threshold of zero the first move begins the drag even if the pointer has not moved.
    DragThreshold immediate(nullptr, 0.0);
    immediate.press(QPointF(0, 0));
    EXPECT_TRUE(immediate.move(QPointF(0, 0)));
    // Without a press there is no start to measure from, so no drag begins, whatever the
    // threshold.
    DragThreshold unpressed(nullptr, 0.0);
    EXPECT_FALSE(unpressed.move(QPointF(5, 5)));
}

} // namespace
