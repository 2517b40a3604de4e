// A paired device gets the files it asks for, over the session or by HTTP; a stranger gets none.
#include "TolvaCore/Nearby/FileServer/HttpFileServer.h"
#include "TolvaCore/Nearby/Files/MultipeerFileSender.h"

#include "ManagedDevice.h"

#include "Support/TemporaryHome.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace Tolva::Multipeer;
using NearbyTest::ManagedDevice;
using TestSupport::processEventsUntil;

namespace {

// What a staging folder holds: each file's bytes, by content (names are made unique there).
QSet<QByteArray> stagedContents(const QString& folder)
{
    // Equal contents would merge into one entry, so the tests give each song different bytes.
    QSet<QByteArray> out;
    // Hidden files are not listed, so partial files with a leading dot do not count here;
    // stagedPartials looks for those.
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        out.insert(NearbyTest::readBytes(folder + u'/' + name));
    return out;
}

QStringList stagedPartials(const QString& folder)
{
    // The names begin with a dot, so the Hidden flag is needed to find them at all.
    return QDir(folder).entryList({QStringLiteral(".tolva-partial-*")}, QDir::Files | QDir::Hidden);
}

// Two devices in one process: in most tests the kitchen asks or offers and the study answers. A
// test calls meet first, then pair with the Peer it returned, and leaves pair out to stay a
// stranger.
class FileTransferTest : public ::testing::Test {
protected:
    // Only one side is given the address, but both must see each other before it returns. The
    // result is how the first device sees the second; after a timeout it is an empty Peer, and the
    // test runs on with the failure recorded.
    Peer meet(ManagedDevice& from, ManagedDevice& to)
    {
        from.manager->addPeer({QStringLiteral("127.0.0.1"), to.port});
        EXPECT_TRUE(processEventsUntil([&] { return from.peer(to) && to.peer(from); }, NearbyTest::slowMachineTimeout));
        return from.peer(to).value_or(Peer{});
    }
    void pair(ManagedDevice& from, ManagedDevice& to, const Peer& other)
    {
        from.manager->pair(other);
        // The two lists may change at different moments, so both must say paired before files are
        // asked for.
        ASSERT_TRUE(processEventsUntil([&] {
            return from.list->status(to.identity.fingerprint) == Status::paired && to.list->status(from.identity.fingerprint) == Status::paired;
        }, NearbyTest::slowMachineTimeout));
    }
    // The study's songs: two of one name in different folders, one with a list separator in its name,
    // one large enough for several chunks, and one the study does not have.
    void makeSongs()
    {
        // expected[i] holds the bytes of files[i] for the first five; the first is 3145739 bytes
        // long. The sixth URL, gone.mp3, has no entry because that file is never written.
        expected = {NearbyTest::patternBytes(3 * 1024 * 1024 + 11, 1), NearbyTest::patternBytes(1000, 2), NearbyTest::patternBytes(2000, 3), NearbyTest::patternBytes(10, 4), NearbyTest::patternBytes(77, 5)};
        files = {study.song(QStringLiteral("A/One/01 Intro.mp3"), expected[0]), study.song(QStringLiteral("B/Two/01 Intro.mp3"), expected[1]),
                 study.song(QStringLiteral("C/x, y | z %.flac"), expected[2]), study.song(QStringLiteral("d.m4a"), expected[3]),
                 study.song(QStringLiteral("e.mp3"), expected[4]),
                 QUrl::fromLocalFile(study.musicFolder() + QStringLiteral("/gone.mp3"))};
    }

    // Declared first, so it is set up before both devices and removed only after them.
    TestSupport::TemporaryHome home;
    ManagedDevice kitchen{QStringLiteral("Kitchen")};
    std::unique_ptr<Tolva::FileServer::HttpFileServer> server;
    std::optional<QUrl> serverAddress;
    // The function reads serverAddress each time it is called, so a test can fill it in after the
    // device was built. Left empty, it means that the study has no server to offer.
    ManagedDevice study{QStringLiteral("Study"), [this] { return serverAddress; }};
    QList<QUrl> files;
    QList<QByteArray> expected;
};

TEST_F(FileTransferTest, APairedDeviceSendsAskedFilesOverTheSessionAndTheOneItLacksFailsAlone)
{
    const Peer other = meet(kitchen, study);
    pair(kitchen, study, other);
    makeSongs();

    kitchen.manager->requestFiles(files, other);
    // The stream of arriving files ends once for the whole request, with the missing file settled
    // too.
    ASSERT_TRUE(processEventsUntil([&] { return kitchen.importer->streamEnds == 1; }, NearbyTest::slowMachineTimeout));
    EXPECT_EQ(kitchen.importer->streamed.size(), 5);
    EXPECT_EQ(stagedContents(kitchen.staging()), QSet<QByteArray>(expected.begin(), expected.end()));
    EXPECT_TRUE(stagedPartials(kitchen.staging()).isEmpty());
    // Nothing may stay open: the file that failed has to be counted off like the five that came.
    EXPECT_EQ(kitchen.manager->fileWorker().filesExpected(), 0);
    // Both devices must let go of what keeps them awake; this may happen after the stream has
    // ended, so it is waited for.
    ASSERT_TRUE(processEventsUntil([&] { return study.awake.holds == 0 && kitchen.awake.holds == 0; }, NearbyTest::slowMachineTimeout));
}

TEST_F(FileTransferTest, WithItsServerRunningTheFilesComeOverHttpInBatches)
{
    Tolva::FileServer::HttpFileServer::Options options;
    options.port = 0;
    options.libraryFolder = [folder = study.musicFolder()] { return std::optional<QString>(folder); };
    server = std::make_unique<Tolva::FileServer::HttpFileServer>(options);
    // The outer optional tells whether the callback has come, the inner one whether the server
    // started; both are checked before the address is built.
    std::optional<std::optional<Tolva::FileServer::HttpFileServer::Running>> started;
    server->start([&](std::optional<Tolva::FileServer::HttpFileServer::Running> running) { started = running; });
    ASSERT_TRUE(processEventsUntil([&] { return started.has_value(); }));
    ASSERT_TRUE(*started);
    // Uses the port that the system picked and this run's token, and is set before the devices
    // meet.
    serverAddress = QUrl(QStringLiteral("http://127.0.0.1:%1/%2/").arg((*started)->port).arg((*started)->token));

    const Peer other = meet(kitchen, study);
    pair(kitchen, study, other);
    makeSongs();

    kitchen.manager->requestFiles(files, other);
    ASSERT_TRUE(processEventsUntil([&] { return kitchen.importer->streamEnds == 1; }, NearbyTest::slowMachineTimeout));
    EXPECT_EQ(kitchen.importer->streamed.size(), 5) << "the missing file's 404 is not a song";
    EXPECT_EQ(stagedContents(kitchen.staging()), QSet<QByteArray>(expected.begin(), expected.end()));
    EXPECT_TRUE(stagedPartials(kitchen.staging()).isEmpty());
    // The right files alone would not prove that HTTP was used, since a fallback could bring them
    // too; the absence of its alert does.
    for (const AlertDefinition& alert : kitchen.user->seen) {
        EXPECT_NE(alert.title, QStringLiteral("Multipeer.TransferFallback.Title")) << "no fallback";
    }
}

TEST_F(FileTransferTest, AnOfferToAPairedDeviceIsTakenAndPushed)
{
    const Peer other = meet(kitchen, study);
    pair(kitchen, study, other);
    // The comma in the second name checks that a list of names is not split in the wrong place.
    const QList<QUrl> mine{kitchen.song(QStringLiteral("mine one.mp3"), "first"), kitchen.song(QStringLiteral("mine, two.mp3"), "second")};

    kitchen.manager->offerFiles(mine, other);
    // The study takes the offer and receives both files as one stream.
    ASSERT_TRUE(processEventsUntil([&] { return study.importer->streamEnds == 1; }, NearbyTest::slowMachineTimeout));
    EXPECT_EQ(stagedContents(study.staging()), (QSet<QByteArray>{"first", "second"}));
    EXPECT_FALSE(kitchen.manager->fileSender().hasPendingPush());
}

TEST_F(FileTransferTest, AStrangerGetsNoFilesAndCannotSendAny)
{
    const Peer other = meet(kitchen, study);
    makeSongs();
    // The devices have met but are not paired, and both users decline, so neither direction may go
    // through.
    kitchen.user->accepts = false;
    study.user->accepts = false;

    kitchen.manager->requestFiles(files.mid(0, 2), other);
    ASSERT_TRUE(processEventsUntil([&] { return kitchen.manager->fileWorker().filesExpected() == 0; }, NearbyTest::slowMachineTimeout))
        << "the refusal ends the transfer";
    EXPECT_TRUE(stagedContents(kitchen.staging()).isEmpty());

    kitchen.manager->offerFiles({kitchen.song(QStringLiteral("unwanted.mp3"), "unwanted")}, other);
    // The refusal must also clear the sender's waiting push, or it would stay pending with nobody
    // to take it.
    ASSERT_TRUE(processEventsUntil([&] { return !kitchen.manager->fileSender().hasPendingPush(); }, NearbyTest::slowMachineTimeout));
    // Allows time for a file sent in spite of the refusal to arrive, so that the empty folder
    // means something.
    TestSupport::processEventsFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(stagedContents(study.staging()).isEmpty());
}

} // namespace
