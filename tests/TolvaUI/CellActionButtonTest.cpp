// Download buttons follow a transfer's progress, polling fast only while it moves, and finish on the checkmark.
#include "TolvaUI/Cells/CellActionButton.h"

#include "Support/VirtualTime.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaCore/Nearby/NearbyEvents.h"

#include <gtest/gtest.h>

using namespace Tolva;
using Kind = CellActionButton::Kind;
using State = CellActionButton::DownloadState;

namespace {

// Progress source the tests control by hand. fileProgress() returns a copy of the map, but the
// copy shares the TransferProgress objects, so a test can change a fraction in place, or edit
// entries to add, swap or drop a transfer. Either way the button learns of it only when it next
// asks.
class FakeSource : public ProgressSource {
public:
    std::map<QString, TransferProgressPtr> fileProgress() const override { return entries; }
    // The context object bounds the connection: Qt drops it when the context is destroyed, so a
    // button that has gone is not called back.
    void followDeviceLost(QObject& context, std::function<void()> lost) const override
    {
        QObject::connect(&nearby, &Multipeer::NearbyEvents::browsedPeerLost, &context, std::move(lost));
    }
    std::map<QString, TransferProgressPtr> entries;
    Multipeer::NearbyEvents nearby;
};

// The title is the last path component: "/Music/Artist/Album/01 First.mp3" gives "01 First.mp3",
// the same text the tests use as the key in entries.
SongPtr song(const QString& path)
{
    Song::Parameters parameters;
    parameters.assetUrl = QUrl::fromLocalFile(path);
    parameters.title = path.section(QLatin1Char('/'), -1);
    return std::make_shared<Song>(parameters);
}

// A stub stands for a placeholder rather than a running transfer. The difference shows in the
// polling: the tests expect 2/3 s between looks at a stub and 1/15 s for a real transfer under
// way.
TransferProgressPtr progress(double fraction, bool stub = false)
{
    auto p = std::make_shared<TransferProgress>(stub);
    p->setFractionCompleted(fraction);
    return p;
}

class CellActionButtonTest : public ::testing::Test {
protected:
    // Sets up a button the way an owner does, then runs the work already due, so the first lookup
    // is finished when the button is returned. A test that wants a transfer tracked from the start
    // must fill entries before calling this.
    std::shared_ptr<CellActionButton> downloadButton(const MediaEntityPtr& entity)
    {
        auto button = CellActionButton::make();
        button->setKind(Kind::download);
        button->setEntity(entity);
        button->setProgressSource(source);
        time.runPending();
        return button;
    }

    // Declared first, so the virtual clock exists before the other members are built and is
    // destroyed after them.
    TestSupport::VirtualTime time;
    std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
    SongPtr first = song(QStringLiteral("/Music/Artist/Album/01 First.mp3"));
    SongPtr second = song(QStringLiteral("/Music/Artist/Album/02 Second.mp3"));
    SongPtr third = song(QStringLiteral("/Music/Artist/Album/03 Third.mp3"));
};

TEST_F(CellActionButtonTest, AnUntrackedSongShowsTheArrowAndPollsSlowly)
{
    auto button = downloadButton(first);
    EXPECT_FALSE(button->downloadState());
    EXPECT_TRUE(button->isInteractionEnabled());
    EXPECT_EQ(button->imageName(), QStringLiteral("arrow.down"));
    ASSERT_TRUE(button->pollInterval());
    EXPECT_NEAR(*button->pollInterval(), 2.0 / 3.0, 1e-9);

    // A placeholder for the file appears: the next slow tick picks it up.
    source->entries[QStringLiteral("01 First.mp3")] = progress(0.2, true);
    // 0.7 s spans exactly one slow tick: the first falls at about 0.667 s, the second only at
    // 1.333 s.
    time.advanceSeconds(0.7);
    EXPECT_EQ(button->downloadState(), State::downloading);
    EXPECT_FALSE(button->isInteractionEnabled());
    ASSERT_TRUE(button->overallProgress());
    EXPECT_DOUBLE_EQ(*button->overallProgress(), 0.2);
    EXPECT_TRUE(button->imageName().isEmpty());
}

TEST_F(CellActionButtonTest, RealProgressPollsFastThenFinishesWithTheCheckmark)
{
    // The test keeps its own pointer to the transfer, so it can move the same object the button is
    // reading.
    auto transfer = progress(0.5);
    source->entries[QStringLiteral("01 First.mp3")] = transfer;
    auto button = downloadButton(first);
    EXPECT_EQ(button->downloadState(), State::downloading);
    ASSERT_TRUE(button->pollInterval());
    EXPECT_NEAR(*button->pollInterval(), 1.0 / 15.0, 1e-9);
    transfer->setFractionCompleted(1.0);
    // One fast tick, at about 0.067 s, falls inside this step, and it must be enough to notice the
    // end of the transfer.
    time.advanceSeconds(0.1);
    EXPECT_EQ(button->downloadState(), State::done);
    EXPECT_FALSE(button->pollInterval());
    EXPECT_EQ(button->imageName(), QStringLiteral("checkmark"));
    EXPECT_EQ(button->accessibilityLabel(), QStringLiteral("Downloaded"));

    // Writes of the owner keep a finished transfer; only a reset clears it.
    button->setEntity(second);
    button->setProgressSource(source);
    button->setWaiting(true);
    EXPECT_EQ(button->downloadState(), State::done);
    button->resetForReuse();
    EXPECT_FALSE(button->downloadState());
    EXPECT_EQ(button->imageName(), QStringLiteral("arrow.down"));
}

TEST_F(CellActionButtonTest, ATransferThatHasBarelyStartedKeepsBeingPolled)
{
    // Half a percent is close enough to zero to be taken for a transfer that isn't moving. Only
    // the presence of an interval is checked here, and the 0.7 s step below is long enough for the
    // slow rate as well as the fast one.
    auto transfer = progress(0.005);
    source->entries[QStringLiteral("01 First.mp3")] = transfer;
    auto button = downloadButton(first);
    ASSERT_TRUE(button->pollInterval());
    transfer->setFractionCompleted(0.3);
    time.advanceSeconds(0.7);
    ASSERT_TRUE(button->overallProgress());
    EXPECT_DOUBLE_EQ(*button->overallProgress(), 0.3);
    ASSERT_TRUE(button->pollInterval());
    EXPECT_NEAR(*button->pollInterval(), 1.0 / 15.0, 1e-9);
}

TEST_F(CellActionButtonTest, AlbumFinishesOnlyWhenEverySongWasTracked)
{
    // The album holds three songs, while only two get an entry at first. Completion is judged
    // against the album's songs, not against the entries found.
    auto album = std::make_shared<Album>(QStringLiteral("Album"), QStringLiteral("Artist"), SongList{first, second, third},
                                         false, 3, std::nullopt);
    auto a = progress(0.5);
    auto b = progress(0.5);
    source->entries[QStringLiteral("01 First.mp3")] = a;
    source->entries[QStringLiteral("02 Second.mp3")] = b;
    auto button = downloadButton(album);
    EXPECT_EQ(button->downloadState(), State::downloading);
    a->setFractionCompleted(1.0);
    b->setFractionCompleted(1.0);
    // Both known transfers are now complete, yet the third song never had an entry, so the button
    // goes back to no state instead of showing the checkmark.
    time.advanceSeconds(0.1);
    EXPECT_FALSE(button->downloadState()) << "two of three songs transferred";

    auto c = progress(1.0);
    // The first two are set back to half so that the new button starts out with transfers still
    // under way, then sees them finish. The third is complete from the outset and counts as
    // tracked.
    a->setFractionCompleted(0.5);
    b->setFractionCompleted(0.5);
    source->entries[QStringLiteral("03 Third.mp3")] = c;
    auto full = downloadButton(album);
    a->setFractionCompleted(1.0);
    b->setFractionCompleted(1.0);
    time.advanceSeconds(0.1);
    EXPECT_EQ(full->downloadState(), State::done);
}

TEST_F(CellActionButtonTest, PlaceholdersReplacedByTransfersRestartTheTracking)
{
    auto album = std::make_shared<Album>(QStringLiteral("Album"), QStringLiteral("Artist"), SongList{first, second}, false,
                                         2, std::nullopt);
    source->entries[QStringLiteral("01 First.mp3")] = progress(0.0, true);
    source->entries[QStringLiteral("02 Second.mp3")] = progress(0.0, true);
    auto button = downloadButton(album);
    EXPECT_NEAR(*button->pollInterval(), 2.0 / 3.0, 1e-9);
    // These are new objects under the old keys. A button that kept reading the placeholders it
    // found first would stay at 0.0, so it has to look the entries up again.
    source->entries[QStringLiteral("01 First.mp3")] = progress(0.6);
    source->entries[QStringLiteral("02 Second.mp3")] = progress(0.4);
    time.advanceSeconds(0.7);
    // Lets whatever the tick queued finish before the state is read.
    time.runPending();
    ASSERT_TRUE(button->overallProgress());
    // The album's progress is the mean of its songs: (0.6 + 0.4) / 2 = 0.5.
    EXPECT_DOUBLE_EQ(*button->overallProgress(), 0.5);
    EXPECT_NEAR(*button->pollInterval(), 1.0 / 15.0, 1e-9);
}

TEST_F(CellActionButtonTest, ARemovedEntryReturnsToTheArrow)
{
    source->entries[QStringLiteral("01 First.mp3")] = progress(0.5);
    auto button = downloadButton(first);
    EXPECT_EQ(button->downloadState(), State::downloading);
    source->entries.clear();
    // The transfer was being polled at the fast rate, so 0.1 s is enough for the button to find
    // its entry gone.
    time.advanceSeconds(0.1);
    EXPECT_FALSE(button->downloadState());
    EXPECT_TRUE(button->isInteractionEnabled());
}

TEST_F(CellActionButtonTest, LosingThePeerClearsOnlyWhatIsTracked)
{
    auto idle = downloadButton(first);
    int changes = 0;
    // Attached after the setup, so only changes caused by the lost peer are counted. A button with
    // nothing tracked must stay silent, or each idle row would be repainted for no reason.
    idle->setChangeHandler([&] { ++changes; });
    emit source->nearby.browsedPeerLost();
    time.runPending();
    EXPECT_EQ(changes, 0);

    source->entries[QStringLiteral("02 Second.mp3")] = progress(0.5);
    auto busy = downloadButton(second);
    // The entry is removed first, so a fresh lookup has nothing to find. The clock is not advanced
    // afterwards, so it is the signal, not a later poll, that clears the state.
    source->entries.clear();
    emit source->nearby.browsedPeerLost();
    time.runPending();
    EXPECT_FALSE(busy->downloadState());
}

TEST_F(CellActionButtonTest, WaitingTurnsInteractionOffForEveryKind)
{
    // No entity or source is set: waiting alone produces the downloading state. The play button
    // keeps its icon meanwhile, whereas a tracked download button gives up its arrow.
    auto button = CellActionButton::make();
    button->setKind(Kind::play);
    button->setWaiting(true);
    EXPECT_EQ(button->downloadState(), State::downloading);
    EXPECT_FALSE(button->isInteractionEnabled());
    EXPECT_EQ(button->imageName(), QStringLiteral("play.fill"));
    button->setWaiting(false);
    EXPECT_TRUE(button->isInteractionEnabled());
}

TEST_F(CellActionButtonTest, ProgressKeysMatchWholePathComponents)
{
    // Only the keys matter to the match, so each one gets a transfer at 0.0.
    const auto key = [](const SongPtr& s, std::initializer_list<const char*> keys) {
        std::map<QString, TransferProgressPtr> map;
        for (const char* k : keys)
            map[QString::fromUtf8(k)] = progress(0.0);
        return CellActionButton::progressKey(*s, map);
    };
    auto banana = song(QStringLiteral("/Music/Fruit/Banana.mp3"));
    // Both keys are plain text endings of "/Music/Fruit/Banana.mp3", so a bare suffix comparison
    // would accept them. A key has to begin right after a slash.
    EXPECT_FALSE(key(banana, {"a.mp3", "nana.mp3"})) << "a short name inside another must not match";
    // The exact file name is preferred even to a longer matching path; length decides only among
    // relative paths, as in the next case.
    EXPECT_EQ(key(banana, {"Banana.mp3", "Fruit/Banana.mp3"}), QStringLiteral("Banana.mp3")) << "the exact name first";
    EXPECT_EQ(key(banana, {"Fruit/Banana.mp3", "Music/Fruit/Banana.mp3"}), QStringLiteral("Music/Fruit/Banana.mp3"))
        << "the longest relative path wins";
    // The file name agrees in both keys, but the "Other" folder isn't in the song's path, so that
    // key is no match.
    EXPECT_EQ(key(banana, {"Other/Banana.mp3", "Fruit/Banana.mp3"}), QStringLiteral("Fruit/Banana.mp3"));
    EXPECT_FALSE(key(banana, {}));
    auto spaced = song(QStringLiteral("/Music/My Album/01 Song.mp3"));
    // The key is compared with the decoded path; a URL-encoded "My%20Album" would not match it.
    EXPECT_EQ(key(spaced, {"My Album/01 Song.mp3"}), QStringLiteral("My Album/01 Song.mp3"));
}

TEST_F(CellActionButtonTest, KindsOtherThanDownloadNeverTrack)
{
    // The song has a live entry under its own name, so the kind is the only thing that keeps this
    // button from tracking it.
    source->entries[QStringLiteral("01 First.mp3")] = progress(0.5);
    auto button = CellActionButton::make();
    button->setKind(Kind::add);
    button->setEntity(first);
    button->setProgressSource(source);
    time.runPending();
    EXPECT_FALSE(button->downloadState());
    EXPECT_FALSE(button->pollInterval());
    EXPECT_EQ(button->accessibilityLabel(), QStringLiteral("Add"));
}

TEST_F(CellActionButtonTest, AReleasedButtonStopsPolling)
{
    auto button = downloadButton(first);
    ASSERT_TRUE(button->pollInterval());
    button.reset();
    // Long enough for about three slow ticks. One still tied to the destroyed button would run
    // here, and getting through this step is the whole check.
    time.advanceSeconds(2.0);
    SUCCEED();
}

} // namespace

#include "TolvaUI/Cells/DownloadButtons.h"

namespace {

TEST_F(CellActionButtonTest, DownloadButtonsReportTheRowsToRepaint)
{
    std::vector<MediaEntityPtr> changed;
    DownloadButtons buttons([&](const MediaEntityPtr& entity) { changed.push_back(entity); });
    buttons.setProgressSource(source);
    // This query is what makes the collection start following the song, since nothing else has
    // named it. With no transfer known yet, the answer is an invalid QVariant rather than a state
    // number.
    EXPECT_FALSE(buttons.downloadState(first).isValid());
    time.runPending();
    auto transfer = progress(0.3);
    source->entries[QStringLiteral("01 First.mp3")] = transfer;
    // Drops reports from the setup, so what is collected below comes from the tick that finds the
    // new transfer.
    changed.clear();
    time.advanceSeconds(0.7);
    EXPECT_EQ(buttons.downloadState(first).toInt(), static_cast<int>(State::downloading));
    EXPECT_DOUBLE_EQ(buttons.downloadProgress(first).toDouble(), 0.3);
    ASSERT_FALSE(changed.empty());
    EXPECT_EQ(changed.back(), first);
    buttons.release(first);
    EXPECT_EQ(buttons.count(), 0u);
    changed.clear();
    // The transfer still moves, and a full second covers both polling rates, so a button left
    // alive after release() would report a change.
    transfer->setFractionCompleted(0.9);
    time.advanceSeconds(1.0);
    EXPECT_TRUE(changed.empty()) << "a released row is no longer tracked";
}

} // namespace
