// Pushing files to a device: announced only where taken, once at a time; a missing file fails alone.
#include "TolvaCore/Nearby/Files/MultipeerFileSender.h"

#include "FileFakes.h"

#include "Support/EventLoop.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

#include <gtest/gtest.h>

using namespace Tolva::Multipeer;
using namespace NearbyTest;

namespace {

Peer pushTarget(bool push)
{
    Peer peer;
    peer.displayName = QStringLiteral("Study");
    peer.fingerprint = QStringLiteral("study-fingerprint");
    peer.supportsPush = push;
    return peer;
}

class FileSenderTest : public ::testing::Test {
protected:
    std::shared_ptr<MultipeerFileSender> make()
    {
        return std::make_shared<MultipeerFileSender>(MultipeerFileSender::Parts{
            courier,
            [](const QUrl& url) -> std::optional<QString> {
                if (url.fileName().startsWith(QStringLiteral("missing")))
                    return std::nullopt;
                return QStringLiteral("/library/") + url.fileName();
            },
            awake.maker()});
    }
    // Lets the background look-up and its hand-back run, however loaded the machine; the glance after it
    // stays for what should not happen.
    void settle()
    {
        VeskKitCore::waitForBackgroundWork();
        EXPECT_TRUE(TestSupport::processMainQueueTurns());
        TestSupport::processEventsFor(std::chrono::milliseconds(20));
    }

    std::shared_ptr<RecordingCourier> courier = std::make_shared<RecordingCourier>();
    AwakeCounter awake;
};

const QList<QUrl> pushedFiles{QUrl(QStringLiteral("file:///m/a.mp3")), QUrl(QStringLiteral("file:///m/b,%20c.flac")),
                         QUrl(QStringLiteral("file:///m/c.m4a"))};

TEST_F(FileSenderTest, APushIsAnnouncedOnlyToADeviceThatTakesPushesAndOnceAtATime)
{
    const auto sender = make();
    sender->announcePush(pushedFiles, pushTarget(false), MessageKind::offerFiles);
    EXPECT_TRUE(courier->sent.empty());
    EXPECT_FALSE(sender->hasPendingPush());

    sender->announcePush(pushedFiles, pushTarget(true), MessageKind::offerFiles);
    sender->announcePush(pushedFiles, pushTarget(true), MessageKind::incomingFiles);
    ASSERT_EQ(courier->sent.size(), 1u);
    EXPECT_EQ(courier->lists(MessageKind::offerFiles)[0],
              (QStringList{QStringLiteral("a.mp3"), QStringLiteral("b, c.flac"), QStringLiteral("c.m4a")}));
}

TEST_F(FileSenderTest, ReadySendsThePushOnceAndTheDeviceSleepsAfterTheLastFile)
{
    const auto sender = make();
    sender->announcePush(pushedFiles, pushTarget(true), MessageKind::offerFiles);
    Peer other = pushTarget(true);
    other.fingerprint = QStringLiteral("other");
    sender->handlePushReady(other);
    settle();
    EXPECT_TRUE(courier->resources.empty()) << "ready from another device is ignored";

    sender->handlePushReady(pushTarget(true));
    sender->handlePushReady(pushTarget(true));
    settle();
    ASSERT_EQ(courier->resources.size(), 3u);
    EXPECT_EQ(courier->resources[1], std::make_pair(QStringLiteral("/library/b, c.flac"), QStringLiteral("b, c.flac")));
    EXPECT_EQ(awake.holds, 0);
    EXPECT_EQ(sender->filesToSend(), 0);
}

TEST_F(FileSenderTest, AFileNotInTheLibraryFailsAloneAndTheDeviceStillSleeps)
{
    const auto sender = make();
    sender->sendFiles({QUrl(QStringLiteral("file:///m/a.mp3")), QUrl(QStringLiteral("file:///m/missing%20one.mp3"))}, pushTarget(true));
    EXPECT_EQ(awake.holds, 1);
    settle();
    EXPECT_EQ(courier->resources.size(), 1u);
    ASSERT_EQ(courier->count(MessageKind::fileTransferFailed), 1);
    EXPECT_EQ(courier->sent.back().argument, QStringLiteral("missing one.mp3"));
    EXPECT_EQ(courier->count(MessageKind::responseFailed), 0);
    EXPECT_EQ(awake.holds, 0);
}

TEST_F(FileSenderTest, AFileThatCouldNotBeSentIsToldAsFailed)
{
    courier->deliverResources = false;
    const auto sender = make();
    sender->sendFiles({QUrl(QStringLiteral("file:///m/a.mp3"))}, pushTarget(true));
    settle();
    ASSERT_EQ(courier->count(MessageKind::fileTransferFailed), 1);
    EXPECT_EQ(awake.holds, 0);
}

TEST_F(FileSenderTest, DeniedForgetsThePendingPushOfThatDeviceOnly)
{
    const auto sender = make();
    sender->announcePush(pushedFiles, pushTarget(true), MessageKind::offerFiles);
    Peer other = pushTarget(true);
    other.fingerprint = QStringLiteral("other");
    sender->handlePushDenied(other);
    EXPECT_TRUE(sender->hasPendingPush());
    sender->handlePushDenied(pushTarget(true));
    EXPECT_FALSE(sender->hasPendingPush());
}

} // namespace
