// The library goes only to devices allowed it, hidden songs only to paired ones; artwork follows its address.
#include "TolvaCore/Nearby/Transport/MultipeerWorker.h"
#include "TolvaCore/Nearby/Transport/SyncFrames.h"

#include "FakeLibrarySource.h"
#include "TrustFixture.h"

#include "Support/EventLoop.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QBuffer>
#include <QJsonDocument>

#include <cstdlib>


using namespace Tolva;
using namespace Tolva::Multipeer;

namespace {

// Runs one worker against a fake library and a messenger that records what it is given, so no
// connection is involved. In the sending tests the worker answers a device, and the test then
// reads the recorded data frames and short messages. In the receiving tests a callback is first
// registered for a device or an address, then bytes are fed in as if they had arrived, and the
// callback's record is checked. The messenger's record grows through a whole test, so the sizes
// checked are running totals. Frames may be sent by background work, so they are read through a
// helper that waits for it.
class MultipeerWorkerTest : public NearbyTest::TrustFixture {
protected:
    // What was sent, once the background work that sends it has run.
    std::vector<std::pair<QString, QByteArray>> dataSent()
    {
        // Reading the list without this wait could miss a frame still being made. The list is
        // returned by value, so what a test holds does not change with later sends.
        VeskKitCore::waitForBackgroundWork();
        return messenger->dataSent;
    }
    std::optional<LibraryManifest> manifestSentTo(const Peer& p)
    {
        // The first manifest frame addressed to this fingerprint wins. The magic is checked before
        // unpacking, so library frames and images sent to the same device are passed over.
        for (const auto& [to, bytes] : dataSent()) {
            if (to == p.fingerprint && bytes.startsWith(manifestMagic))
                return LibraryManifest::fromJson(QJsonDocument::fromJson(unpackFrame(bytes)).object());
        }
        // Nothing found means no manifest went to this device, even if others were sent one.
        return std::nullopt;
    }

    // Must stay above the worker: members are initialised in the order they are declared, and the
    // worker is built from this pointer. The test keeps its share so that it can make the library
    // fail or change its payload later.
    std::shared_ptr<NearbyTest::FakeLibrary> library = std::make_shared<NearbyTest::FakeLibrary>();
    MultipeerWorker worker{auth, messenger, library, {}};
    const Peer kitchen = NearbyTest::peer(QStringLiteral("Kitchen"));
    const Peer study = NearbyTest::peer(QStringLiteral("Study"));
};

// One worker and one messenger serve all five rows, so each row needs a device of its own.
// Otherwise the lookup would find the manifest sent for an earlier row. Of the library's two songs
// one is hidden, hence 2 for the paired device and 1 for the trusted one.
TEST_F(MultipeerWorkerTest, TheManifestGoesWithHiddenSongsToPairedDevicesWithoutThemToTrustedOnesAndToNoOneElse)
{
    struct Case {
        std::optional<Status> status; // none: an impostor of a paired device
        std::optional<qsizetype> songs;
    };
    const Case cases[] = {
        {Status::paired, 2}, {Status::trusted, 1}, {Status::none, std::nullopt}, {Status::blocked, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Names run from "device 0" to "device 4", but n has already moved on when the checks
        // print it, so a failure in the first row is reported as 1.
        Peer p = NearbyTest::peer(QStringLiteral("device %1").arg(n++));
        if (c.status) {
            list->assign(*c.status, p.fingerprint);
        } else {
            // The genuine device is paired first, then p is replaced. From there on both the
            // sending and the lookup concern the impostor, while the pairing belongs to the other.
            bouncer->markPaired(p);
            p = NearbyTest::impostor(p, QStringLiteral("impostor"));
        }
        worker.sendManifest(p);
        const std::optional<LibraryManifest> sent = manifestSentTo(p);
        // Has to be an ASSERT: once both sides agree on having a value, the expected count below
        // can be dereferenced.
        ASSERT_EQ(sent.has_value(), c.songs.has_value()) << n;
        if (sent) {
            EXPECT_EQ(sent->songs.size(), *c.songs) << n;
        }
    }
}

// The device is paired, so only the failing library can be what stops the answer. Unlike a library
// that fails, which is answered with responseFailed, a failed manifest sends neither data nor a
// message.
TEST_F(MultipeerWorkerTest, AManifestThatCannotBeBuiltIsNotAnswered)
{
    list->assign(Status::paired, kitchen.fingerprint);
    library->failing = true;
    worker.sendManifest(kitchen);
    // Asked first because it waits for background work, which also settles the list of messages
    // read on the next line.
    EXPECT_TRUE(dataSent().empty());
    EXPECT_TRUE(messenger->sent.empty());
}

TEST_F(MultipeerWorkerTest, TheLibraryGoesAsACompressedFrameOrElseAFailureIsSaid)
{
    // A run of 20000 equal bytes packs down to very little, so the limit of 2000 below can only be
    // met if the frame is compressed.
    library->setPayload(QByteArray(20000, 'x'));
    worker.sendLibrary(kitchen);
    ASSERT_EQ(dataSent().size(), 1u);
    EXPECT_FALSE(library->askedForUserState) << "likes and plays go only to a device this one syncs with";
    const QByteArray frame = dataSent()[0].second;
    EXPECT_TRUE(frame.startsWith(libraryMagic));
    EXPECT_LT(frame.size(), 2000);
    EXPECT_EQ(unpackFrame(frame), library->payload());

    // The third argument asks for the user state, which the call above left out. The flag was
    // checked as false before this, so it can only have been set here.
    worker.sendLibrary(kitchen, std::nullopt, true);
    EXPECT_EQ(dataSent().size(), 2u);
    EXPECT_TRUE(library->askedForUserState);

    library->failing = true;
    worker.sendLibrary(study);
    // The count stays at 2 because the failed send adds no frame; the study gets the single
    // message checked below instead.
    EXPECT_EQ(dataSent().size(), 2u);
    EXPECT_EQ(messenger->sent, (std::vector<std::pair<MessageKind, QString>>{{MessageKind::responseFailed, study.fingerprint}}));
}

TEST_F(MultipeerWorkerTest, ArtworkIsAnnouncedThenSentAsJpegToTheDeviceThatAsked)
{
    const QUrl art(QStringLiteral("tolva://artwork/song/1"));
    worker.answerArtworkRequest(study, art);
    // Waiting for each reply before the next request fixes the order of the two messages, which
    // the comparison below relies on.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return messenger->sent.size() == 1; }));
    worker.answerArtworkRequest(kitchen, QUrl(QStringLiteral("tolva://artwork/song/none")));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return messenger->sent.size() == 2; }));
    const auto data = dataSent();
    // Two requests give one piece of data: the address without artwork is answered by
    // responseEmpty alone, with no image after it.
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].first, study.fingerprint);
    EXPECT_FALSE(QImage::fromData(data[0].second, "JPG").isNull());
    EXPECT_EQ(messenger->sent, (std::vector<std::pair<MessageKind, QString>>{{MessageKind::incomingImageData, study.fingerprint},
                                                                            {MessageKind::responseEmpty, kitchen.fingerprint}}));
    // Both kinds of reply carry the address they answer, so the device can tell which of its
    // requests came back empty.
    EXPECT_EQ(messenger->arguments, (std::vector<QString>{art.toString(), QStringLiteral("tolva://artwork/song/none")}));
}

TEST_F(MultipeerWorkerTest, ManyArtworkAnswersAtOnceEachFollowTheirOwnAnnouncement)
{
    // The device reads each image as that of the URL announced just before it, so the two must never
    // be split by another answer's.
    const QStringList colours{QStringLiteral("red"), QStringLiteral("lime"), QStringLiteral("blue"), QStringLiteral("yellow"),
                              QStringLiteral("cyan"), QStringLiteral("magenta"), QStringLiteral("black"), QStringLiteral("white")};
    for (int round = 0; round < 4; ++round)
        for (const QString& colour : colours)
            worker.answerArtworkRequest(study, QUrl(QStringLiteral("tolva://artwork/song/%1#%2").arg(round).arg(colour)));
    const std::size_t answers = 4 * static_cast<std::size_t>(colours.size());
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return messenger->sent.size() == answers; }));
    const auto data = dataSent();
    ASSERT_EQ(data.size(), answers);
    // Announcement i is compared with image i, not with request i, so the answers may finish in
    // any order as long as each pair stays together.
    for (std::size_t i = 0; i < answers; ++i) {
        const QImage image = QImage::fromData(data[i].second, "JPG");
        const QColor expected(QUrl(messenger->arguments[i]).fragment());
        const QColor got = image.pixelColor(4, 4);
        // The limit of 60 leaves room for JPEG loss. Any two of the eight colours differ by at
        // least 255 in this sum, as red (255,0,0) and yellow (255,255,0) do, so a swapped image
        // cannot pass.
        EXPECT_LT(std::abs(got.red() - expected.red()) + std::abs(got.green() - expected.green()) + std::abs(got.blue() - expected.blue()), 60)
            << messenger->arguments[i].toStdString();
    }
}

TEST_F(MultipeerWorkerTest, AManifestCompletesOnlyTheRequestMadeOfItsSender)
{
    const LibraryManifest sent = library->manifest(true);
    const QByteArray json = QJsonDocument(sent.toJson()).toJson(QJsonDocument::Compact);
    std::vector<std::optional<LibraryManifest>> answers;
    // The request is kept under the kitchen. The study's manifest below must neither answer it nor
    // use it up, as the kitchen's own still has to complete it.
    worker.expectManifest(kitchen, [&](std::optional<LibraryManifest> m) { answers.push_back(std::move(m)); });

    worker.receiveManifest(study, packFrame(manifestMagic, json)); // nobody asked the study
    EXPECT_TRUE(answers.empty());
    worker.receiveManifest(kitchen, QByteArray(manifestMagic) + json); // plain JSON is read too
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0]);
    EXPECT_EQ(answers[0]->songs, sent.songs);
    EXPECT_EQ(answers[0]->libraryHash, sent.libraryHash);

    worker.expectManifest(kitchen, [&](std::optional<LibraryManifest> m) { answers.push_back(std::move(m)); });
    // This is valid JSON but no manifest the worker accepts. The callback still runs, with nothing
    // in it, so the asker is not left waiting.
    worker.receiveManifest(kitchen, QByteArray(manifestMagic) + "{\"version\":2}");
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[1]);
}

// A single read of a device's library and a browse of it wait side by side, whichever was asked first:
// the first library answers both, later ones only the browse, and leaving the browse leaves the read.
TEST_F(MultipeerWorkerTest, ASingleReadAndABrowseOfTheSameDeviceAreEachAnsweredOnTheirOwn)
{
    struct Case {
        const char* name;
        bool readFirst;
    };
    // Both rows use the same worker, and the callbacks refer to vectors local to one pass. Each
    // pass must therefore end with the browse stopped and the read answered, or a later library
    // would call into vectors that are gone.
    for (const Case& c : {Case{"read, then browse", true}, Case{"browse, then read", false}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::optional<QByteArray>> browsed, read;
        const auto browse = [&] {
            worker.expectLibrary(kitchen, [&](std::optional<QByteArray> payload, MultipeerWorker::Refusal) { browsed.push_back(payload); });
        };
        const auto readOnce = [&] {
            worker.expectLibraryOnce(kitchen, [&](std::optional<QByteArray> payload, MultipeerWorker::Refusal) { read.push_back(payload); });
        };
        c.readFirst ? (readOnce(), browse()) : (browse(), readOnce());
        worker.receiveLibrary(study, packFrame(libraryMagic, "study's")); // another device's answers neither
        EXPECT_TRUE(browsed.empty());
        EXPECT_TRUE(read.empty());
        worker.receiveLibrary(kitchen, packFrame(libraryMagic, "first"));
        EXPECT_EQ(browsed, (std::vector<std::optional<QByteArray>>{QByteArray("first")}));
        EXPECT_EQ(read, (std::vector<std::optional<QByteArray>>{QByteArray("first")}));
        EXPECT_FALSE(worker.awaitsLibraryOnce(kitchen));
        worker.receiveLibrary(kitchen, packFrame(libraryMagic, "changed"));
        EXPECT_EQ(browsed.size(), 2u) << "the browse follows the device's changes";
        EXPECT_EQ(read.size(), 1u) << "a single read is answered once";

        // A read asked while the browse is open outlives the browse's end and is answered after it.
        readOnce();
        // The two calls end the browse and must leave the read asked just before. The browse's
        // count then stays at 2 while "later" reaches only the read.
        worker.stopFollowingLibrary();
        worker.browseEnded(kitchen);
        EXPECT_TRUE(worker.awaitsLibraryOnce(kitchen));
        worker.receiveLibrary(kitchen, packFrame(libraryMagic, "later"));
        EXPECT_EQ(read.back(), std::optional<QByteArray>("later"));
        EXPECT_EQ(browsed.size(), 2u);
    }
}

// Each row ends the wait in another way. Only declining carries a refusal; a lost device and data
// without the library magic both give no payload and Refusal::none.
TEST_F(MultipeerWorkerTest, ASingleReadEndsWithTheRefusalOrTheDeviceAndNeverTwice)
{
    struct Case {
        const char* name;
        std::function<void(MultipeerWorker&, const Peer&)> end;
        std::optional<QByteArray> answer;
        MultipeerWorker::Refusal refusal;
    };
    const Case cases[] = {
        {"declined", [](MultipeerWorker& w, const Peer& p) { w.endLibraryRequest(p, MultipeerWorker::Refusal::declined); },
         std::nullopt, MultipeerWorker::Refusal::declined},
        {"gone", [](MultipeerWorker& w, const Peer& p) { w.peerDisconnected(p); }, std::nullopt, MultipeerWorker::Refusal::none},
        {"an old form", [](MultipeerWorker& w, const Peer& p) { w.receiveLibrary(p, QByteArray("bplist00")); }, std::nullopt,
         MultipeerWorker::Refusal::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::optional<QByteArray>, MultipeerWorker::Refusal>> answers;
        // Two askers wait on the same device, so the second must not replace the first, and one
        // ending has to answer both.
        for (int asker = 0; asker < 2; ++asker)
            worker.expectLibraryOnce(kitchen, [&](std::optional<QByteArray> payload, MultipeerWorker::Refusal refusal) {
                answers.emplace_back(payload, refusal);
            });
        c.end(worker, kitchen);
        ASSERT_EQ(answers.size(), 2u) << "each asker is answered";
        for (const auto& [payload, refusal] : answers) {
            EXPECT_EQ(payload, c.answer);
            EXPECT_EQ(refusal, c.refusal);
        }
        // Nobody waits any more, so a library arriving after the end must not raise the count
        // beyond 2.
        worker.receiveLibrary(kitchen, packFrame(libraryMagic, "late"));
        EXPECT_EQ(answers.size(), 2u);
    }
}

TEST_F(MultipeerWorkerTest, WhatWaitsOnADeviceEndsEmptyWhenItGoesAndOnlyThat)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The pixels are never set, as only whether the bytes decode as an image matters here.
    QImage(4, 4, QImage::Format_RGB32).save(&buffer, "PNG");
    const QUrl first(QStringLiteral("tolva://artwork/1"));
    const QUrl second(QStringLiteral("tolva://artwork/2"));
    const QUrl third(QStringLiteral("tolva://artwork/3"));
    // A missing entry means the callback has not run, false that it ran without an image, and true
    // that it brought one.
    std::map<QString, std::optional<bool>> images; // url -> whether an image came
    const auto keep = [&](const QUrl& url) {
        return [&images, url](std::optional<QImage> image) { images[url.toString()] = image.has_value(); };
    };
    // The outer optional says whether the callback ran, the inner one whether it brought a
    // manifest.
    std::optional<std::optional<LibraryManifest>> manifest;
    worker.expectImage(kitchen, first, keep(first));
    worker.expectImage(kitchen, second, keep(second));
    worker.expectImage(study, third, keep(third));
    worker.expectManifest(kitchen, [&](std::optional<LibraryManifest> m) { manifest = std::move(m); });

    // An image is matched by its address alone, with no device given. It is answered before the
    // kitchen goes; a second, empty answer at that point would overwrite its entry with false.
    worker.receiveImage(first, png);
    worker.peerDisconnected(kitchen);
    EXPECT_EQ(images[first.toString()], std::optional<bool>(true));
    EXPECT_EQ(images[second.toString()], std::optional<bool>(false));
    // Uses contains because indexing the map would itself create the entry. The study is still
    // there, so its request is still open.
    EXPECT_FALSE(images.contains(third.toString()));
    ASSERT_TRUE(manifest);
    EXPECT_FALSE(*manifest);

    worker.receiveImage(third, QByteArray("not an image"));
    EXPECT_EQ(images[third.toString()], std::optional<bool>(false));
}

} // namespace
