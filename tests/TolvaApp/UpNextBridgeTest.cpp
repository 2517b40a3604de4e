// The plug-in's Up Next panel: moves and removals are single queue changes, stray positions ignored.
#include "Tolva/Plugin/BridgeCallables.h"
#include "Tolva/Plugin/UpNextManager.h"

#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Playback/Queue/Queue.h"
#include "TolvaCore/Shell/UpNextDescription.h"

#include "Platform/Audio/RecordingAudioOutput.h"
#include "Support/TemporaryHome.h"
#include "TolvaCore/Playback/PlaybackTestSupport.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace Tolva;
using Role = UpNextDescription::Section::Role;

// The up-next side of the desktop plug-in, as the program reaches it.
class FakeUpNextPanel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant isUpNextPanelVisible MEMBER visible)

public:
    QVariant visible = true;
    // One entry for each update received, oldest first; the tests read both the number of updates
    // and the rows in the last one.
    std::vector<QVariantList> sent;
    QByteArray placeholder;
    // The manager fills these handlers during setup through the setters below. A test calls run on
    // them to act as the user working in the panel.
    BridgeMoveHandler move;
    BridgeMoveManyHandler moveMany;
    BridgeIndexHandler remove;
    BridgeIndicesHandler removeMany;
    BridgeIndexHandler play;
    BridgeAction clear;

    // The calls are invokable and the visibility is a property, so the manager can reach this
    // object by name through Qt's meta-object system, without knowing its type.
    Q_INVOKABLE void toggleUpNextPanel() { visible = !visible.toBool(); }
    Q_INVOKABLE void updateUpNext(const QVariant& sections) { sent.push_back(sections.toList()); }
    Q_INVOKABLE void setUpNextPlaceholderArtwork(const QVariant& data) { placeholder = data.toByteArray(); }
    Q_INVOKABLE void setUpNextMoveHandler(const QVariant& handler) { move = handler.value<BridgeMoveHandler>(); }
    Q_INVOKABLE void setUpNextMoveMultipleHandler(const QVariant& handler) { moveMany = handler.value<BridgeMoveManyHandler>(); }
    Q_INVOKABLE void setUpNextRemoveHandler(const QVariant& handler) { remove = handler.value<BridgeIndexHandler>(); }
    Q_INVOKABLE void setUpNextRemoveManyHandler(const QVariant& handler) { removeMany = handler.value<BridgeIndicesHandler>(); }
    Q_INVOKABLE void setUpNextPlayHandler(const QVariant& handler) { play = handler.value<BridgeIndexHandler>(); }
    Q_INVOKABLE void setUpNextClearHandler(const QVariant& handler) { clear = handler.value<BridgeAction>(); }
};

// Each test starts with eight songs titled a to h, the first one playing, and a panel that is
// visible but has been sent nothing yet. Panel actions go through the handlers to the manager and
// change the queue; queue changes come back to the panel as updates once the event loop has run.
class UpNextBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int index = 0; index < 8; ++index)
            songs.push_back(source->add(QString(QChar('a' + index))));
        queue = Queue::create(Queue::Options{source, {}, false});
        player = HybridPlayer::create(HybridPlayer::Options{queue, std::make_unique<Platform::RecordingAudioOutput>(), false});
        player->play(songs, false, nullptr, 0, RepeatMode::off);
        // The empty answer means that no artwork is at hand yet. The completion is kept so that a
        // test can deliver the picture at a moment of its choosing, and the titles show which rows
        // were asked for.
        manager = std::make_unique<UpNextManager>(player, [this](const SongPtr& song, ArtworkCompletion later) {
            asked << song->title().value_or(QString());
            waiting.push_back(std::move(later));
            return ArtworkAnswer{};
        });
        // The panel stays hidden while setup and the first play settle, because a hidden panel is
        // sent no updates. Without this the counts of updates in the tests would include those
        // from starting up.
        panel.visible = false;
        manager->setup(&panel);
        settle();
        panel.visible = true;
    }

    // A change reaches the panel a few turns of the main queue later: the queue's item change hops
    // twice through the main queue before it is posted, and the refresh waits for the next turn.
    void settle()
    {
        for (int round = 0; round < 8; ++round)
            QCoreApplication::processEvents();
    }

    // Joined together, the one-letter titles spell the queue order, so "acb" would mean that the
    // second and third songs changed places.
    QStringList order() const { return PlaybackTesting::titles(queue->active()); }

    TestSupport::TemporaryHome home;
    std::shared_ptr<PlaybackTesting::FakeSongSource> source = std::make_shared<PlaybackTesting::FakeSongSource>();
    SongList songs;
    std::shared_ptr<Queue> queue;
    std::shared_ptr<HybridPlayer> player;
    FakeUpNextPanel panel;
    // Declared after the player and the panel, so it is destroyed before both of them.
    std::unique_ptr<UpNextManager> manager;
    QStringList asked;
    std::vector<ArtworkCompletion> waiting;
};

TEST(UpNextDescriptionTest, RowsStandForTheirQueuePositions)
{
    // The rows after the current song start at current + 1, with the songs added to play next
    // first. With current 4 and two such songs, row 1 of them is 4 + 1 + 1 = 6 and row 0 of the
    // rest is 4 + 1 + 2 = 7. Rows of the other role are queue positions already. Without a current
    // song, the two relative roles have no position at all.
    const struct {
        Role role;
        std::int64_t row;
        std::optional<std::int64_t> current;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {Role::playingAfter, 0, 4, 7}, // after two songs added to play next
        {Role::playingNext, 1, 4, 6},
        {Role::other, 3, 4, 3},
        {Role::playingAfter, 0, std::nullopt, std::nullopt},
        {Role::playingNext, 0, std::nullopt, std::nullopt},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(UpNextDescription::queueIndex(testCase.role, testCase.row, testCase.current, 2), testCase.expected);
}

TEST(UpNextDescriptionTest, SubtitlesJoinArtistAndAlbum)
{
    // A missing value and an empty one count the same: the dash appears only when both parts have
    // text.
    const struct {
        std::optional<QString> artist;
        std::optional<QString> album;
        QString expected;
    } cases[] = {
        {QStringLiteral("North"), QStringLiteral("Blue"), QStringLiteral("North \u2014 Blue")},
        {QString(), QStringLiteral("Blue"), QStringLiteral("Blue")},
        {std::nullopt, std::nullopt, QString()},
        {QStringLiteral("North"), QString(), QStringLiteral("North")},
    };
    for (const auto& testCase : cases) {
        Song::Parameters parameters;
        parameters.assetUrl = QUrl::fromLocalFile(QStringLiteral("/music/x.mp3"));
        parameters.artistName = testCase.artist;
        parameters.albumTitle = testCase.album;
        EXPECT_EQ(UpNextDescription::rowSubtitle(Song(parameters)), testCase.expected);
    }
}

TEST_F(UpNextBridgeTest, SeveralSongsMoveTogetherOnceEachAndNeverGetLost)
{
    // The destination is a gap in the order before the move, and the songs keep their queue order
    // whatever the order of the selection. Positions 3 and 1 with destination 5 put b and d, in
    // that order, in front of f, giving "acebdfgh". A negative destination means the front, even
    // ahead of the song playing.
    const struct {
        QVariantList positions;
        qint64 destination;
        QString expected;
    } cases[] = {
        {{3, 1}, 5, QStringLiteral("acebdfgh")},
        {{1, 1, 2}, 5, QStringLiteral("adebcfgh")}, // a repeated position moves its song once
        {{2, 3}, -4, QStringLiteral("cdabefgh")},
        {{1, 7}, 8, QStringLiteral("acdefgbh")},    // to the end: both stay in the queue
        {{1, 99}, 3, QStringLiteral("abcdefgh")},   // one position outside: nothing moves
        {{0, 2}, 5, QStringLiteral("abcdefgh")},    // the song playing does not move
        {{QStringLiteral("x")}, 5, QStringLiteral("abcdefgh")},
    };
    for (const auto& testCase : cases) {
        // Playing the list again restores the order a to h, so no case builds on the one before.
        player->play(songs, false, nullptr, 0, RepeatMode::off);
        panel.moveMany.run(testCase.positions, testCase.destination);
        // The order is read without settling first: the handler has to change the queue before it
        // returns, and only the refresh of the panel comes later.
        EXPECT_EQ(order().join(QString()), testCase.expected) << testCase.destination;
        EXPECT_EQ(queue->active().size(), songs.size());
    }
}

TEST_F(UpNextBridgeTest, PositionsOutsideTheQueueAreIgnored)
{
    // The largest 64-bit value is a hard case for a range check, as adding one to it before
    // comparing would overflow.
    constexpr qint64 notFound = std::numeric_limits<qint64>::max();
    for (const qint64 position : {qint64(-1), qint64(8), notFound}) {
        panel.play.run(position);
        panel.remove.run(position);
        panel.move.run(position, 2);
        // With eight songs, 8 is the gap after the last one and so a fair destination; 9 is the
        // first one outside. Unlike the move of several songs, a single move ignores a negative
        // destination instead of taking it as the front.
        panel.move.run(2, position == 8 ? 9 : position);
    }
    settle();
    EXPECT_EQ(order().join(QString()), QStringLiteral("abcdefgh"));
    EXPECT_EQ(queue->currentIndex(), 0);

    panel.remove.run(0); // the song playing stays
    // Each call works on the order the last one left: removing position 2 takes out c and leaves
    // "abdefgh", then moving 1 to gap 3 puts b in front of e, giving "adbefgh".
    panel.remove.run(2);
    panel.move.run(1, 3);
    EXPECT_EQ(order().join(QString()), QStringLiteral("adbefgh"));
    // Position 3 is now e; playing it moves the current index and leaves the order alone.
    panel.play.run(3);
    settle();
    EXPECT_EQ(queue->currentIndex(), 3);
}

TEST_F(UpNextBridgeTest, ASelectionIsRemovedAsOneQueueChangeAndOneRefresh)
{
    int changes = 0;
    QObject counting;
    QObject::connect(&queue->events(), &QueueEvents::contentsChanged, &counting, [&changes] { ++changes; });
    panel.sent.clear();
    constexpr qint64 notFound = std::numeric_limits<qint64>::max();
    // The song playing, positions outside the queue and the marker stay out of it.
    panel.removeMany.run({QStringLiteral("x"), qint64(1)}); // a list with something else than positions: nothing
    settle();
    EXPECT_EQ(changes, 0);
    // Positions 5, 3 and 1 stand for f, d and b as they were before the call, which leaves
    // "acegh". Here a position outside the queue is merely skipped, while in a move of several
    // songs it cancels the whole move.
    panel.removeMany.run({qint64(5), qint64(3), qint64(1), qint64(0), qint64(99), notFound});
    settle();
    EXPECT_EQ(order().join(QString()), QStringLiteral("acegh"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(panel.sent.size(), 1u);
    EXPECT_EQ(queue->currentIndex(), 0);
}

TEST_F(UpNextBridgeTest, ArtworkIsAskedForTheFirstRowsOnceAndSentWhenItArrives)
{
    // This makes 88 songs, so the list is longer than the number of rows that get artwork and the
    // limit shows.
    for (int index = 0; index < 80; ++index)
        songs.push_back(source->add(QStringLiteral("s%1").arg(index)));
    panel.visible = false;
    player->play(songs, false, nullptr, 0, RepeatMode::off);
    settle();
    panel.visible = true;
    // Cleared only after the hidden replay has settled, so that requests and updates from starting
    // the longer list are not counted.
    asked.clear();
    waiting.clear();
    panel.sent.clear();

    manager->sendUpdate();
    EXPECT_EQ(asked.size(), UpNextManager::rowsWithArtwork);
    ASSERT_FALSE(panel.sent.empty());
    // Reads the first song of the first section in the newest update. A missing level gives an
    // empty map instead of a crash, but there must be at least one update, hence the assertion
    // above.
    const auto firstRow = [this] {
        return panel.sent.back().value(0).toMap().value(QStringLiteral("songs")).toList().value(0).toMap();
    };
    EXPECT_FALSE(firstRow().contains(QStringLiteral("artworkData")));

    // The picture is not square on purpose: the one sent must still come out as a square of
    // artworkPoints a side.
    QImage cover(300, 200, QImage::Format_RGB32);
    cover.fill(Qt::red);
    // Answers the request for the first row only; the new update is sent on a later turn of the
    // event loop, so the test settles before reading it.
    waiting.front()(cover, QUrl());
    settle();
    const QByteArray data = firstRow().value(QStringLiteral("artworkData")).toByteArray();
    const QImage sent = QImage::fromData(data, "JPG");
    EXPECT_EQ(sent.size(), QSize(UpNextManager::artworkPoints, UpNextManager::artworkPoints));

    asked.clear();
    // Just one request has been answered by now, so this also shows that rows still waiting are
    // not asked for a second time.
    manager->sendUpdate();
    EXPECT_TRUE(asked.isEmpty()); // kept or still on its way
}

TEST_F(UpNextBridgeTest, AHiddenPanelIsBroughtUpToDateWhenShown)
{
    panel.visible = false;
    queue->removeSong(5);
    settle();
    EXPECT_TRUE(panel.sent.empty());
    manager->togglePanel();
    // The toggle sends the update before it returns, and exactly one. Of the seven songs left, the
    // one playing is not a row, which leaves six rows starting at queue position 1.
    ASSERT_EQ(panel.sent.size(), 1u);
    const QVariantList rows = panel.sent[0].value(0).toMap().value(QStringLiteral("songs")).toList();
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0].toMap().value(QStringLiteral("queueIndex")).toLongLong(), 1);
    EXPECT_FALSE(panel.placeholder.isEmpty());
}

} // namespace

#include "UpNextBridgeTest.moc"
