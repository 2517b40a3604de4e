// Two real programs pair, browse, copy songs in batches, push and unpair.
#include "TolvaCore/Nearby/Files/MultipeerFileSender.h"

#include "ManagedDevice.h"

#include "ChildTalk.h"
#include "Support/ChildProcess.h"
#include "Support/TemporaryHome.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>


using namespace Tolva::Multipeer;
using NearbyTest::ManagedDevice;
using TestSupport::processEventsUntil;

namespace {

const char* const filesChildVariable = "TOLVA_TEST_NEARBY_FILES_CHILD";
constexpr int childSongCount = 9;

QByteArray childSongBytes(int i)
{
    return QByteArray(1000 + i * 4099, static_cast<char>('a' + i));
}

// The other device: this program again, in a home and library folder of its own, with songs. It accepts
// what it is asked, says what it showed and what it received, and ends once the parent has unpaired it.
TEST(DISABLED_NearbyFilesChild, SharesItsSongsTakesAPushAndEndsWhenUnpaired)
{
    if (qgetenv(filesChildVariable).isEmpty())
        GTEST_SKIP();
    TestSupport::TemporaryHome home;
    ManagedDevice study(QStringLiteral("Study"));
    for (int i = 0; i < childSongCount; ++i)
        study.song(QStringLiteral("Album %1/song %2.flac").arg(i % 2).arg(i), childSongBytes(i));
    NearbyTest::tellParent(QStringLiteral("child %1 %2 %3").arg(study.port).arg(study.identity.fingerprint, QString::fromUtf8(study.musicFolder().toUtf8().toPercentEncoding())));
    ASSERT_TRUE(processEventsUntil([&] { return !study.list->fingerprints(Status::paired).isEmpty(); }, std::chrono::seconds(60)));
    NearbyTest::tellParent(QStringLiteral("child-paired %1").arg(study.user->seen[0].pairingCode));
    ASSERT_TRUE(processEventsUntil([&] { return study.importer->streamEnds > 0; }, std::chrono::seconds(60)));
    NearbyTest::tellParent(QStringLiteral("child-received %1").arg(study.importer->streamed.size()));
    ASSERT_TRUE(processEventsUntil([&] { return study.list->fingerprints(Status::paired).isEmpty(); }, std::chrono::seconds(60)));
    NearbyTest::tellParent(QStringLiteral("child-unpaired"));
    TestSupport::processEventsFor(std::chrono::milliseconds(200));
}

TEST(FileProcessTest, TwoProgramsPairBrowseCopySongsInBatchesPushAndUnpair)
{
    TestSupport::TemporaryHome home;
    ManagedDevice kitchen(QStringLiteral("Kitchen"));
    TestSupport::RunningProgram child(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=DISABLED_NearbyFilesChild.*"), QStringLiteral("--gtest_also_run_disabled_tests")},
        {QStringLiteral("%1=1").arg(QString::fromLatin1(filesChildVariable))});
    const QStringList hello = NearbyTest::nextChildWords(child, QStringLiteral("child"));
    ASSERT_EQ(hello.size(), 4);
    const QString studyFingerprint = hello[2];
    const QString studyMusic = QString::fromUtf8(QByteArray::fromPercentEncoding(hello[3].toUtf8()));

    kitchen.manager->addPeer({QStringLiteral("127.0.0.1"), hello[1].toUShort()});
    std::optional<Peer> study;
    ASSERT_TRUE(processEventsUntil([&] {
        for (const Peer& p : kitchen.manager->discoveredPeers())
            if (p.fingerprint == studyFingerprint)
                study = p;
        return study.has_value();
    }, std::chrono::seconds(30)));

    kitchen.manager->pair(*study);
    ASSERT_TRUE(processEventsUntil([&] { return kitchen.list->status(studyFingerprint) == Status::paired; }, std::chrono::seconds(30)));
    EXPECT_EQ(NearbyTest::nextChildWords(child, QStringLiteral("child-paired")).value(1), kitchen.user->seen[0].pairingCode) << "both screens showed one code";

    std::optional<bool> browsed;
    kitchen.manager->browseLibrary(*study, [&](std::optional<QByteArray> payload, auto) { browsed = payload.has_value(); });
    ASSERT_TRUE(processEventsUntil([&] { return browsed.has_value(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(*browsed);

    // The user picks the songs of the browsed library: they come in batches and go to the confirmation.
    QList<QUrl> songs;
    for (int i = 0; i < childSongCount; ++i)
        songs.push_back(QUrl::fromLocalFile(studyMusic + QStringLiteral("/Album %1/song %2.flac").arg(i % 2).arg(i)));
    kitchen.manager->requestFiles(songs);
    ASSERT_TRUE(processEventsUntil([&] { return !kitchen.importer->confirmed.isEmpty(); }, std::chrono::seconds(60)));
    QSet<QByteArray> received;
    for (const QString& name : QDir(kitchen.staging()).entryList(QDir::Files))
        received.insert(NearbyTest::readBytes(kitchen.staging() + u'/' + name));
    QSet<QByteArray> sent;
    for (int i = 0; i < childSongCount; ++i)
        sent.insert(childSongBytes(i));
    EXPECT_EQ(received, sent);

    kitchen.manager->offerFiles({kitchen.song(QStringLiteral("gift.mp3"), "a gift"), kitchen.song(QStringLiteral("gift, too.mp3"), "another")},
                                *study);
    // This side answers the child's readiness and sends while the test waits, so its loop runs meanwhile.
    ASSERT_TRUE(processEventsUntil([&] {
        return !kitchen.manager->fileSender().hasPendingPush() && kitchen.manager->fileSender().filesToSend() == 0;
    }, std::chrono::seconds(60)));
    EXPECT_EQ(NearbyTest::nextChildWords(child, QStringLiteral("child-received")).value(1), QStringLiteral("2"));

    kitchen.manager->stopBrowsing();
    kitchen.manager->revoke(Status::paired, *study);
    EXPECT_EQ(kitchen.list->status(studyFingerprint), Status::none);
    EXPECT_EQ(NearbyTest::nextChildWords(child, QStringLiteral("child-unpaired")).value(0), QStringLiteral("child-unpaired"));
    EXPECT_EQ(kitchen.awake.holds, 0);
}

} // namespace
