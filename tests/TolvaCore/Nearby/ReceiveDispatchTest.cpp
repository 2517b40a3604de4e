// Incoming device messages reach only what each device may have; refused requests are answered with the reason.
#include "TolvaCore/Nearby/Transport/ReceiveDispatch.h"
#include "Support/HeardNotices.h"

#include "Support/EventLoop.h"
#include "TolvaCore/Nearby/Trust/BrowsingSession.h"

#include "TrustFixture.h"

using namespace Tolva::Multipeer;

namespace {

// Feeds a ReceiveDispatch encoded messages and raw bytes as if devices had sent them, and checks
// where each ends up. What the dispatch hands on lands in RecordingTargets, which only appends
// what it is given; what it answers lands in the fixture's messenger, as pairs of kind and
// fingerprint beside a list of arguments. A device's status is set before its message is fed in,
// because the outcome can depend on it. Both recorders fill up over a test, so sizes and indexes
// count from its start unless the test clears them.
struct RecordingTargets final : ReceiveTargets {
    void frame(const Peer& peer, MessageClass kind, const QByteArray&) override { frames.emplace_back(peer.fingerprint, kind); }
    void image(const Peer& peer, const QUrl& url, const QByteArray& bytes) override
    {
        images.push_back({peer.fingerprint, url, bytes});
    }
    void artworkRequested(const Peer&, const QUrl& url) override { artwork.push_back(url); }
    void downloadURLRequested(const Peer& peer) override { downloadAsks.push_back(peer.fingerprint); }
    void stoppedBrowsing(const Peer& peer) override { stopped.push_back(peer.fingerprint); }
    void message(const Peer& peer, const TextMessage& message) override { messages.emplace_back(peer.fingerprint, message); }

    struct Image {
        QString from;
        QUrl url;
        QByteArray bytes;
    };
    std::vector<std::pair<QString, MessageClass>> frames;
    std::vector<Image> images;
    std::vector<QUrl> artwork;
    std::vector<QString> downloadAsks;
    std::vector<QString> stopped;
    std::vector<std::pair<QString, TextMessage>> messages;
};

class ReceiveDispatchTest : public NearbyTest::TrustFixture {
protected:
    // Goes through the same byte entry point that the tests use for images and frames, so telling
    // text from raw bytes is exercised as well.
    void receive(const Peer& from, MessageKind kind, const std::optional<QString>& argument = std::nullopt)
    {
        dispatch.receive(from, TextMessage{kind, argument}.encoded());
    }
    // Blocking goes straight to the list, while trust and pairing go through the bouncer.
    // Status::none matches no branch, so the peer keeps whatever status it had.
    void makeStatus(const Peer& p, Status status)
    {
        if (status == Status::blocked)
            list->assign(Status::blocked, p.fingerprint);
        else if (status == Status::trusted)
            bouncer->trust(p);
        else if (status == Status::paired)
            bouncer->markPaired(p);
    }

    std::shared_ptr<RecordingTargets> targets = std::make_shared<RecordingTargets>();
    // Must stay declared below targets: members are initialised in declaration order, and placed
    // above it the dispatch would be given a pointer not yet constructed.
    ReceiveDispatch dispatch{auth, bouncer, messenger, targets};
    const Peer kitchen = NearbyTest::peer(QStringLiteral("Kitchen"));
    const Peer study = NearbyTest::peer(QStringLiteral("Study"));
    const QString art = QStringLiteral("tolva://artwork/song/42");
    // Starts with none of the tags that mark a frame, such as TOLM or TOLU; tests put one in front
    // when they need a frame.
    const QByteArray jpeg = QByteArray::fromHex("ffd8ffe000104a464946");
};

TEST_F(ReceiveDispatchTest, ArtworkGoesOnlyToDevicesAllowedToBrowseAndOnlyToTheOneThatAsked)
{
    receive(kitchen, MessageKind::artworkImageRequest, art);
    EXPECT_TRUE(targets->artwork.empty());
    ASSERT_EQ(messenger->sent.size(), 1u);
    // A device without a status is answered with responseEmpty carrying the URL it asked for, and
    // the target never hears of the request.
    EXPECT_EQ(messenger->sent[0], std::pair(MessageKind::responseEmpty, kitchen.fingerprint));
    EXPECT_EQ(messenger->arguments[0], art);

    makeStatus(study, Status::trusted);
    receive(study, MessageKind::artworkImageRequest, art);
    EXPECT_EQ(targets->artwork, std::vector<QUrl>{QUrl(art)});
    // Study may browse by now, so this request fails on its argument alone and the count stays at
    // 1.
    receive(study, MessageKind::artworkImageRequest, QStringLiteral("not a url"));
    EXPECT_EQ(targets->artwork.size(), 1u);
}

TEST_F(ReceiveDispatchTest, TheDownloadAddressGoesOnlyWithTheDownloadRight)
{
    receive(kitchen, MessageKind::downloadURLRequest);
    EXPECT_TRUE(targets->downloadAsks.empty());
    // The refusal is an ordinary downloadURL message whose argument is the text "nil", not a
    // message without an argument.
    ASSERT_EQ(messenger->arguments, std::vector<QString>{QStringLiteral("nil")});
    EXPECT_EQ(messenger->sent[0].first, MessageKind::downloadURL);

    // Being paired is enough for the download right. The dispatch sends no address itself; it
    // tells the target which device asked.
    makeStatus(study, Status::paired);
    receive(study, MessageKind::downloadURLRequest);
    EXPECT_EQ(targets->downloadAsks, std::vector<QString>{study.fingerprint});
}

TEST_F(ReceiveDispatchTest, RestoreRequestsAreSettledByStatusAndOtherwiseAsked)
{
    struct Case {
        Status status;
        std::optional<MessageKind> reply; // none: handed on to be asked
    };
    const Case cases[] = {
        {Status::paired, MessageKind::restoreGranted},
        {Status::trusted, MessageKind::restoreGranted},
        {Status::blocked, MessageKind::restoreDeclined},
        {Status::none, std::nullopt},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets a fresh device, "device 0" to "device 3", so a status set for one case
        // cannot settle the next.
        const Peer p = NearbyTest::peer(QStringLiteral("device %1").arg(n++));
        makeStatus(p, c.status);
        // Cleared after makeStatus, so that anything recorded while the status was set up is not
        // taken for the reply.
        messenger->sent.clear();
        targets->messages.clear();
        receive(p, MessageKind::restoreRequest);
        if (c.reply) {
            // Compares the whole list, so a second reply or one sent to another device fails as
            // well.
            EXPECT_EQ(messenger->sent, (std::vector<std::pair<MessageKind, QString>>{{*c.reply, p.fingerprint}}));
            EXPECT_TRUE(targets->messages.empty());
        } else {
            EXPECT_TRUE(messenger->sent.empty());
            ASSERT_EQ(targets->messages.size(), 1u);
            EXPECT_EQ(targets->messages[0].second.kind, MessageKind::restoreRequest);
        }
    }
}

TEST_F(ReceiveDispatchTest, AnImageIsTakenOnlyFromTheDeviceThatAnnouncedIt)
{
    receive(kitchen, MessageKind::incomingImageData, art);
    dispatch.receive(study, jpeg); // another device's bytes are not that image
    ASSERT_EQ(targets->frames.size(), 1u);
    // Bytes that carry no tag and were not announced by their own sender are passed on as a
    // library frame. Kitchen's announcement stays open meanwhile, as its image is still accepted
    // below.
    EXPECT_EQ(targets->frames[0], std::pair(study.fingerprint, MessageClass::library));
    EXPECT_TRUE(targets->images.empty());

    dispatch.receive(kitchen, jpeg);
    ASSERT_EQ(targets->images.size(), 1u);
    EXPECT_EQ(targets->images[0].from, kitchen.fingerprint);
    EXPECT_EQ(targets->images[0].url, QUrl(art));
    EXPECT_EQ(targets->images[0].bytes, jpeg);

    // Only one image per announcement; frames are told by their magic even while one is expected.
    dispatch.receive(kitchen, jpeg);
    // Announces again so that an image is expected when the TOLM frame arrives. The frame must
    // still go to frames, and images stays at the one taken earlier.
    receive(kitchen, MessageKind::incomingImageData, art);
    dispatch.receive(kitchen, QByteArray("TOLM") + jpeg);
    EXPECT_EQ(targets->frames.back(), std::pair(kitchen.fingerprint, MessageClass::manifestFrame));
    EXPECT_EQ(targets->images.size(), 1u);
}

TEST_F(ReceiveDispatchTest, AFailureEndsTheExpectedImageOrElseReachesTheTransfer)
{
    receive(kitchen, MessageKind::incomingImageData, art);
    receive(kitchen, MessageKind::responseFailed);
    ASSERT_EQ(targets->images.size(), 1u);
    // The failure uses up the announcement and is told as an image with empty bytes, so whoever
    // waits for that URL gets an end. The message itself is not handed on.
    EXPECT_TRUE(targets->images[0].bytes.isEmpty());
    EXPECT_TRUE(targets->messages.empty());

    // The same message a second time finds no image expected, so now it is handed on as a plain
    // message.
    receive(kitchen, MessageKind::responseFailed);
    ASSERT_EQ(targets->messages.size(), 1u);
    EXPECT_EQ(targets->messages[0].second.kind, MessageKind::responseFailed);

    receive(study, MessageKind::incomingImageData, art);
    // Forgetting a device ends its expected image the same way, with empty bytes. It is at index 1
    // because kitchen's failed image is still at 0.
    dispatch.forget(study);
    ASSERT_EQ(targets->images.size(), 2u);
    EXPECT_EQ(targets->images[1].from, study.fingerprint);
    EXPECT_TRUE(targets->images[1].bytes.isEmpty());
}

// Not heard, but not left waiting either: each request is refused with the reason, answers are not
// answered, and the user here is told once.
TEST_F(ReceiveDispatchTest, ADeviceUnderAnIdentifierBoundToAnotherCertificateIsNotHeard)
{
    makeStatus(kitchen, Status::paired);
    const Peer fake = NearbyTest::impostor(kitchen, QStringLiteral("Fake"));
    // Notices posted before this are not counted: their hops run first, however loaded the machine.
    ASSERT_TRUE(TestSupport::processMainQueueTurns());
    TestSupport::processEventsFor(std::chrono::milliseconds(50));
    TestSupport::HeardNotices heard;
    const std::vector<Tolva::Notice>& told = heard.all();
    for (MessageKind kind : {MessageKind::restoreRequest, MessageKind::manifestRequest, MessageKind::unpaired,
                             MessageKind::downloadURLRequest, MessageKind::browseLibraryRequest, MessageKind::requestDenied})
        receive(fake, kind);
    dispatch.receive(fake, QByteArray("TOLV") + jpeg);
    const std::pair refusal(MessageKind::requestDenied, fake.fingerprint);
    // Six messages and one frame give four refusals: unpaired and requestDenied are not requests
    // and get no answer, and neither does the frame.
    EXPECT_EQ(messenger->sent, (std::vector{refusal, refusal, refusal, refusal}));
    EXPECT_EQ(messenger->arguments, std::vector<QString>(4, certificateChangedReason));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !told.empty(); }));
    // Keeps the loop running after the first notice, so that a second one would have time to show
    // before the count is checked.
    TestSupport::processEventsFor(std::chrono::milliseconds(50));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].detail.contains(fake.displayName));
    EXPECT_TRUE(targets->messages.empty());
    EXPECT_TRUE(targets->frames.empty());
    // The impostor also sent unpaired; had it been heard, the real device's pairing would be gone.
    EXPECT_EQ(list->status(kitchen.fingerprint), Status::paired);
    EXPECT_TRUE(audited(Tolva::Multipeer::MultipeerAuditLogger::EventType::identityRefused,
                        QStringLiteral("Identifier bound to another certificate: %1").arg(kitchen.fingerprint)));
}

TEST_F(ReceiveDispatchTest, PairingMessagesReachTheBouncer)
{
    receive(kitchen, MessageKind::pairRequest);
    ASSERT_EQ(prompts->alerts.size(), 1u);
    EXPECT_EQ(prompts->alerts[0].pairingCode.size(), 6);
    // Runs the alert's primary action by hand in place of the user's click; the pairing checked
    // next comes from it.
    prompts->alerts[0].primaryActions();
    EXPECT_EQ(list->status(kitchen.fingerprint), Status::paired);

    // A blocked device must not be able to change its own status: neither unpaired, which clears a
    // paired device below, nor pairConfirmed may lift the block.
    makeStatus(study, Status::blocked);
    receive(study, MessageKind::unpaired);
    receive(study, MessageKind::pairConfirmed);
    EXPECT_EQ(list->status(study.fingerprint), Status::blocked);
    receive(kitchen, MessageKind::unpaired);
    EXPECT_EQ(list->status(kitchen.fingerprint), Status::none);
}

TEST_F(ReceiveDispatchTest, LeavingTheLibraryEndsTheBrowsingSession)
{
    auto session = std::make_shared<BrowsingSession>(kitchen, BrowsingSession::SessionTrustLevel::temporary);
    session->grant(BrowsingSession::Operation::browse);
    sessions->registerSession(session);
    receive(kitchen, MessageKind::stoppedBrowsingLibrary);
    // The test holds its own pointer, so it can see that the session was invalidated and not
    // merely dropped from the registry.
    EXPECT_FALSE(session->isValid());
    EXPECT_FALSE(sessions->session(kitchen.fingerprint));
    EXPECT_EQ(targets->stopped, std::vector<QString>{kitchen.fingerprint});
    EXPECT_TRUE(audited(Tolva::Multipeer::MultipeerAuditLogger::EventType::sessionEnded,
                        QStringLiteral("Session ") + session->sessionText()));
}

TEST_F(ReceiveDispatchTest, OtherKindsAndFramesAreHandedOnAsTheyCame)
{
    // The first name contains a comma and a space, so a list merely joined and split at commas
    // would come back as three names, not two.
    receive(kitchen, MessageKind::offerFiles, encodeList({QStringLiteral("a, b.mp3"), QStringLiteral("c.mp3")}));
    dispatch.receive(kitchen, QByteArray("TOLU") + jpeg);
    ASSERT_EQ(targets->messages.size(), 1u);
    EXPECT_EQ(decodeList(*targets->messages[0].second.argument),
              (QStringList{QStringLiteral("a, b.mp3"), QStringLiteral("c.mp3")}));
    ASSERT_EQ(targets->frames.size(), 1u);
    EXPECT_EQ(targets->frames[0].second, MessageClass::userStateFrame);
}

} // namespace
