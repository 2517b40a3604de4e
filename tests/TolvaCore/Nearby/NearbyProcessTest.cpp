// Two real processes pair by the code both show and unpair; another certificate under that name gets refusals.
#include "NearbyDevice.h"
#include "TolvaCore/Nearby/Transport/ReceiveDispatch.h"

#include "ChildTalk.h"
#include "Support/ChildProcess.h"
#include "Support/TemporaryHome.h"

#include <QCoreApplication>

#include <gtest/gtest.h>


using namespace Tolva::Multipeer;
using NearbyTest::NearbyDevice;
using TestSupport::processEventsUntil;

namespace {

// Checks pairing and identity over real loopback connections. One test starts this same program as
// a second process, whose disabled test plays the other device. The child reports each step as a
// line of words led by a tag, and the parent reads these in the order child, child-paired,
// child-unpaired, so the two sides must change together. The last test keeps three devices in one
// process, the third using the identifier of a paired device with a certificate of its own. This
// variable, set by the parent alone, tells the program that it is the child.
const char* const childVariable = "TOLVA_TEST_NEARBY_CHILD";

// The other device: this program again, in a home of its own, running only this test. It accepts what
// it is asked, says what it showed, and ends once the parent has unpaired it.
TEST(DISABLED_NearbyProcessChild, PairsWhenAskedAndEndsWhenUnpaired)
{
    // The DISABLED prefix keeps this out of ordinary runs. The check also covers a run that
    // includes disabled tests but has no parent, which would otherwise wait a minute for a pairing
    // and fail.
    if (qgetenv(childVariable).isEmpty())
        GTEST_SKIP();
    TestSupport::TemporaryHome home;
    NearbyDevice device(QStringLiteral("Study"));
    // Sends the tag, the port and the fingerprint, three words in all. The port is known only once
    // start has returned, and it is 0 if listening did not begin in time.
    NearbyTest::tellParent(QStringLiteral("child %1 %2").arg(device.start()).arg(device.identity.fingerprint));
    ASSERT_TRUE(processEventsUntil([&] { return !device.list->fingerprints(Status::paired).isEmpty(); },
                                   std::chrono::seconds(60)));
    // The wait above guarantees a paired fingerprint to index. The code comes from the first
    // prompt this device's user saw, which the parent compares with its own.
    NearbyTest::tellParent(QStringLiteral("child-paired %1 %2").arg(device.list->fingerprints(Status::paired)[0], device.user->seen[0].pairingCode));
    ASSERT_TRUE(processEventsUntil([&] { return device.list->fingerprints(Status::paired).isEmpty(); },
                                   std::chrono::seconds(60)));
    NearbyTest::tellParent(QStringLiteral("child-unpaired"));
    TestSupport::processEventsFor(std::chrono::milliseconds(200));
}

TEST(NearbyProcessTest, TwoProcessesPairByTheCodeBothShowAndUnpairAgain)
{
    TestSupport::TemporaryHome home;
    NearbyDevice kitchen(QStringLiteral("Kitchen"));
    ASSERT_NE(kitchen.start(), 0);
    // Both flags are needed: the filter picks the child's test, and the other lets a disabled test
    // run at all.
    TestSupport::RunningProgram child(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=DISABLED_NearbyProcessChild.*"), QStringLiteral("--gtest_also_run_disabled_tests")},
        {QStringLiteral("%1=1").arg(QString::fromLatin1(childVariable))});
    const QStringList hello = NearbyTest::nextChildWords(child, QStringLiteral("child"));
    // Checked before indexing, as a child that failed to start gives no port or fingerprint to
    // read.
    ASSERT_EQ(hello.size(), 3);
    const QString studyFingerprint = hello[2];

    kitchen.communicator->addPeer({QStringLiteral("127.0.0.1"), hello[1].toUShort()});
    ASSERT_TRUE(processEventsUntil([&] { return kitchen.peer(studyFingerprint).has_value(); }, std::chrono::seconds(30)));
    const Peer study = *kitchen.peer(studyFingerprint);
    EXPECT_EQ(study.displayName, QStringLiteral("Study"));

    // The user answers inside the call, so the prompt is already recorded on the next line without
    // waiting for events. The pairing itself needs the other process and is waited for further
    // down.
    kitchen.bouncer->confirmShare(ShareType::pair, study);
    ASSERT_EQ(kitchen.user->seen.size(), 1u);
    const QString shownHere = kitchen.user->seen[0].pairingCode;
    ASSERT_TRUE(processEventsUntil([&] { return kitchen.list->status(studyFingerprint) == Status::paired; },
                                   std::chrono::seconds(30)));
    const QStringList paired = NearbyTest::nextChildWords(child, QStringLiteral("child-paired"));
    ASSERT_EQ(paired.size(), 3);
    EXPECT_EQ(paired[1], kitchen.identity.fingerprint);
    EXPECT_EQ(paired[2], shownHere); // both screens showed the same code

    // The kitchen's own status is gone when the call returns. The child learns of it over the
    // connection, which its last line confirms.
    kitchen.bouncer->askToRemoveStatus(Status::paired, study);
    EXPECT_EQ(kitchen.list->status(studyFingerprint), Status::none);
    // Using value(0) gives an empty string for an empty list, so a child that says nothing fails
    // the comparison instead of causing an index out of range.
    EXPECT_EQ(NearbyTest::nextChildWords(child, QStringLiteral("child-unpaired")).value(0), QStringLiteral("child-unpaired"));
}

TEST(NearbyProcessTest, AnotherCertificateUnderAPairedIdentifierGetsOnlyRefusals)
{
    TestSupport::TemporaryHome home;
    NearbyDevice kitchen(QStringLiteral("Kitchen"));
    NearbyDevice study(QStringLiteral("Study"));
    const quint16 kitchenPort = kitchen.start();
    study.start();
    study.communicator->addPeer({QStringLiteral("127.0.0.1"), kitchenPort});
    ASSERT_TRUE(processEventsUntil([&] { return kitchen.peer(study.identity.fingerprint).has_value(); }, NearbyTest::slowMachineTimeout));
    kitchen.bouncer->confirmShare(ShareType::pair, *kitchen.peer(study.identity.fingerprint));
    ASSERT_TRUE(processEventsUntil([&] { return kitchen.list->status(study.identity.fingerprint) == Status::paired; }, NearbyTest::slowMachineTimeout));

    // A third device replays the study's identifier with a certificate of its own.
    NearbyDevice replay(QStringLiteral("Study"), study.uuid);
    replay.start();
    replay.communicator->addPeer({QStringLiteral("127.0.0.1"), kitchenPort});
    // The connection itself succeeds, so the refusals below are made message by message and not by
    // turning the device away.
    ASSERT_TRUE(processEventsUntil([&] { return replay.peer(kitchen.identity.fingerprint).has_value(); }, NearbyTest::slowMachineTimeout));
    const Peer kitchenSeen = *replay.peer(kitchen.identity.fingerprint);
    // Five kinds here, three messages with an argument and one data frame below make the nine
    // refusals waited for.
    for (MessageKind kind : {MessageKind::manifestRequest, MessageKind::restoreRequest, MessageKind::downloadURLRequest,
                             MessageKind::unpaired, MessageKind::pairConfirmed})
        replay.communicator->send(kind, kitchenSeen);
    replay.communicator->sendWith(MessageKind::artworkImageRequest, QStringLiteral("tolva://artwork/1"), kitchenSeen);
    replay.communicator->sendWith(MessageKind::downloadRequest, QStringLiteral("file:///home/kitchen/Music/a.mp3"), kitchenSeen);
    replay.communicator->sendWith(MessageKind::offerFiles, QStringLiteral("a.mp3"), kitchenSeen);
    // The length is given because the bytes contain a zero; without it the array would end after
    // the first four.
    replay.communicator->sendData(QByteArray("TOLV\x00\x01", 6), kitchenSeen);
    // Counts only refusals recorded against the third device's own fingerprint, so nothing about
    // the genuine study can make up the number.
    const auto refused = [&] {
        int count = 0;
        for (const auto& entry : kitchen.audit())
            count += entry.eventType == MultipeerAuditLogger::EventType::identityRefused
                     && entry.peerFingerprint == replay.identity.fingerprint;
        return count;
    };
    ASSERT_TRUE(processEventsUntil([&] { return refused() == 9; }, NearbyTest::slowMachineTimeout));
    // Leaves time for the last replies to come back, and for any unexpected one to show up in the
    // lists checked below.
    TestSupport::processEventsFor(std::chrono::milliseconds(200));

    EXPECT_TRUE(kitchen.targets->messages.empty());
    EXPECT_TRUE(kitchen.targets->frames.empty());
    // Each request is refused with the reason, so its user is not left waiting; nothing else comes back.
    const TextMessage refusal{MessageKind::requestDenied, certificateChangedReason};
    // Six of the nine are answered. The unpaired and pairConfirmed messages and the data frame ask
    // for nothing, so they are refused without a reply.
    EXPECT_EQ(replay.targets->messages, std::vector<TextMessage>(6, refusal));
    // The unpaired message sent under the study's identifier must not have undone the real study's
    // pairing.
    EXPECT_EQ(kitchen.list->status(study.identity.fingerprint), Status::paired);
}

} // namespace
