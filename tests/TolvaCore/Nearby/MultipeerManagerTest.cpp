// The nearby manager: paired devices browse the whole library, strangers only what the user allows.
#include "TolvaCore/Nearby/Transport/MultipeerManager.h"
#include "TolvaCore/Nearby/Transport/PeerName.h"
#include "TolvaCore/Nearby/Trust/IdentifierList.h"

#include "ManagedDevice.h"

#include "Support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Tolva::Multipeer;
using TestSupport::processEventsUntil;
using NearbyTest::ManagedDevice;

namespace {

class MultipeerManagerTest : public ::testing::Test {
protected:
    // The kitchen reaches the study by address; both list each other.
    Peer meet()
    {
        const std::optional<Peer> found = NearbyTest::meet(kitchen, study);
        EXPECT_TRUE(found);
        return found.value_or(Peer{});
    }
    void pair(const Peer& other) { ASSERT_TRUE(NearbyTest::pair(kitchen, study, other)); }

    TestSupport::TemporaryHome home;
    ManagedDevice kitchen{QStringLiteral("Kitchen")};
    ManagedDevice study{QStringLiteral("Study")};
};

struct LibraryAnswer {
    std::optional<QByteArray> payload;
    bool denied = false;
};

TEST_F(MultipeerManagerTest, APairedDeviceBrowsesTheLibraryAndGetsTheManifestWithHiddenSongs)
{
    const Peer other = meet();
    pair(other);

    std::optional<LibraryAnswer> library;
    kitchen.manager->browseLibrary(other, [&](std::optional<QByteArray> payload, MultipeerWorker::Refusal refusal) {
        library = LibraryAnswer{std::move(payload), refusal == MultipeerWorker::Refusal::declined};
    });
    ASSERT_TRUE(processEventsUntil([&] { return library.has_value(); }, NearbyTest::slowMachineTimeout));
    EXPECT_EQ(library->payload, study.library->payload());
    EXPECT_FALSE(library->denied);
    ASSERT_TRUE(study.manager->browsingPeer());
    EXPECT_EQ(study.manager->browsingPeer()->fingerprint, kitchen.identity.fingerprint);

    std::optional<std::optional<Tolva::LibraryManifest>> manifest;
    kitchen.manager->requestManifest(other, [&](std::optional<Tolva::LibraryManifest> m) { manifest = std::move(m); });
    ASSERT_TRUE(processEventsUntil([&] { return manifest.has_value(); }, NearbyTest::slowMachineTimeout));
    ASSERT_TRUE(*manifest);
    EXPECT_EQ((*manifest)->songs.size(), 2);

    std::optional<std::optional<QImage>> art;
    kitchen.manager->requestArtworkImage(QUrl(QStringLiteral("tolva://artwork/song/7")),
                                         [&](std::optional<QImage> image) { art = std::move(image); });
    ASSERT_TRUE(processEventsUntil([&] { return art.has_value(); }, NearbyTest::slowMachineTimeout));
    ASSERT_TRUE(*art);
    EXPECT_EQ((*art)->size(), QSize(8, 8));

    kitchen.manager->stopBrowsing();
    ASSERT_TRUE(processEventsUntil([&] { return !study.manager->browsingPeer(); }, NearbyTest::slowMachineTimeout));
    // Still paired after browsing: the library came with pairConfirmed, not unpaired.
    EXPECT_EQ(kitchen.list->status(study.identity.fingerprint), Status::paired);
}

// The setup sheet's single read and the library page's browse of one device: each is answered, the
// browse keeps following the device and its session, and a read alone leaves the device once answered.
TEST_F(MultipeerManagerTest, ASingleReadOfADeviceLeavesItsBrowseAsItWas)
{
    const Peer other = meet();
    pair(other);
    std::optional<QByteArray> read;
    kitchen.manager->readLibraryOnce(other, [&](std::optional<QByteArray> payload, MultipeerWorker::Refusal) { read = payload; });
    ASSERT_TRUE(processEventsUntil([&] { return read.has_value(); }, NearbyTest::slowMachineTimeout));
    EXPECT_EQ(*read, study.library->payload());
    EXPECT_FALSE(kitchen.manager->browsedPeer());
    EXPECT_TRUE(processEventsUntil([&] { return !study.manager->browsingPeer(); }, NearbyTest::slowMachineTimeout))
        << "a read alone tells the device it was left";

    // The page opens, then the sheet asks: the page keeps its browse and sees the device's changes.
    std::vector<std::optional<QByteArray>> browsed;
    const std::uint64_t browse = kitchen.manager->browseLibrary(
        other, [&](std::optional<QByteArray> payload, MultipeerWorker::Refusal) { browsed.push_back(payload); });
    std::optional<QByteArray> second;
    kitchen.manager->readLibraryOnce(other, [&](std::optional<QByteArray> payload, MultipeerWorker::Refusal) { second = payload; });
    ASSERT_TRUE(processEventsUntil([&] { return second.has_value() && !browsed.empty(); }, NearbyTest::slowMachineTimeout));
    TestSupport::processEventsFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(kitchen.manager->isCurrentBrowse(browse));
    ASSERT_TRUE(study.manager->browsingPeer()) << "the device still shares its library with the page";
    study.library->setPayload("changed");
    emit study.libraryEvents.changed({});
    ASSERT_TRUE(processEventsUntil([&] { return browsed.back() == std::optional<QByteArray>("changed"); }, NearbyTest::slowMachineTimeout));
    EXPECT_EQ(*second, *read);

    // The page closes while the sheet waits: the read is still answered.
    std::optional<std::optional<QByteArray>> third;
    kitchen.manager->readLibraryOnce(other, [&](std::optional<QByteArray> payload, MultipeerWorker::Refusal) { third = payload; });
    kitchen.manager->stopBrowsing();
    ASSERT_TRUE(processEventsUntil([&] { return third.has_value(); }, NearbyTest::slowMachineTimeout));
    EXPECT_EQ(*third, std::optional<QByteArray>("changed"));
    EXPECT_TRUE(processEventsUntil([&] { return !study.manager->browsingPeer(); }, NearbyTest::slowMachineTimeout));
}

TEST_F(MultipeerManagerTest, AStrangerTheUserDeclinesGetsNoLibraryManifestOrArtwork)
{
    const Peer other = meet();
    study.user->accepts = false;
    std::optional<LibraryAnswer> library;
    kitchen.manager->browseLibrary(other, [&](std::optional<QByteArray> payload, MultipeerWorker::Refusal refusal) {
        library = LibraryAnswer{std::move(payload), refusal == MultipeerWorker::Refusal::declined};
    });
    ASSERT_TRUE(processEventsUntil([&] { return library.has_value(); }, NearbyTest::slowMachineTimeout));
    EXPECT_FALSE(library->payload);
    EXPECT_TRUE(library->denied);
    EXPECT_FALSE(study.manager->browsingPeer());
    ASSERT_EQ(study.user->seen.size(), 1u);
    EXPECT_EQ(study.user->seen[0].title, QStringLiteral("Multipeer.Ask.Browse.Title"));

    std::optional<std::optional<Tolva::LibraryManifest>> manifest;
    kitchen.manager->requestManifest(other, [&](std::optional<Tolva::LibraryManifest> m) { manifest = std::move(m); });
    std::optional<std::optional<QImage>> art;
    kitchen.manager->requestArtworkImage(QUrl(QStringLiteral("tolva://artwork/song/7")),
                                         [&](std::optional<QImage> image) { art = std::move(image); });
    ASSERT_TRUE(processEventsUntil([&] { return art.has_value(); }, NearbyTest::slowMachineTimeout));
    EXPECT_FALSE(*art); // answered as empty
    TestSupport::processEventsFor(std::chrono::milliseconds(300));
    EXPECT_FALSE(manifest.has_value()); // never answered

    // When the device goes, the request ends with nothing.
    study.manager->stopDiscovery();
    ASSERT_TRUE(processEventsUntil([&] { return manifest.has_value(); }, NearbyTest::slowMachineTimeout));
    EXPECT_FALSE(*manifest);
}

TEST_F(MultipeerManagerTest, AStrangerAllowedOnceBrowsesAndSeesArtworkButGetsNoManifest)
{
    const Peer other = meet();
    std::optional<LibraryAnswer> library;
    kitchen.manager->browseLibrary(other, [&](std::optional<QByteArray> payload, MultipeerWorker::Refusal refusal) {
        library = LibraryAnswer{std::move(payload), refusal == MultipeerWorker::Refusal::declined};
    });
    ASSERT_TRUE(processEventsUntil([&] { return library.has_value(); }, NearbyTest::slowMachineTimeout));
    EXPECT_EQ(library->payload, study.library->payload());
    std::optional<std::optional<QImage>> art;
    kitchen.manager->requestArtworkImage(QUrl(QStringLiteral("tolva://artwork/song/7")),
                                         [&](std::optional<QImage> image) { art = std::move(image); });
    ASSERT_TRUE(processEventsUntil([&] { return art.has_value(); }, NearbyTest::slowMachineTimeout));
    EXPECT_TRUE(*art);

    std::optional<std::optional<Tolva::LibraryManifest>> manifest;
    kitchen.manager->requestManifest(other, [&](std::optional<Tolva::LibraryManifest> m) { manifest = std::move(m); });
    TestSupport::processEventsFor(std::chrono::milliseconds(300));
    EXPECT_FALSE(manifest.has_value());
    // Neither side became paired or trusted by browsing once.
    EXPECT_EQ(study.list->status(kitchen.identity.fingerprint), Status::none);
    EXPECT_EQ(kitchen.list->status(study.identity.fingerprint), Status::none);
}

// Disconnecting ends both sides' sessions as a device that leaves would, and what is asked of the device
// later connects again. The debug snapshot names the device browsed and its browsing session meanwhile.
TEST_F(MultipeerManagerTest, DisconnectingEndsTheSessionsAndTheDeviceCanBeAskedAgain)
{
    // Each user allows the other's browse once: each side holds a browsing session for the other.
    const Peer other = meet();
    // A browse goes on answering (each library sent, the session's end), so what it writes outlives this call.
    const auto browse = [](ManagedDevice& from, const Peer& to) {
        const auto answered = std::make_shared<bool>(false);
        from.manager->browseLibrary(to, [answered](std::optional<QByteArray> payload, MultipeerWorker::Refusal) {
            *answered = payload.has_value();
        });
        return processEventsUntil([answered] { return *answered; }, NearbyTest::slowMachineTimeout);
    };
    ASSERT_TRUE(browse(kitchen, other));
    ASSERT_TRUE(browse(study, *study.peer(kitchen)));
    SyncDebugInfo info = kitchen.manager->syncDebugInfo();
    EXPECT_TRUE(info.isConnected);
    EXPECT_EQ(info.peerFingerprint, study.identity.fingerprint);
    EXPECT_EQ(info.peerUUID, other.uuid);
    EXPECT_TRUE(info.sessionID.has_value()) << "the study browses the kitchen";

    kitchen.manager->disconnect(other);
    ASSERT_TRUE(processEventsUntil([&] { return !study.manager->browsingPeer() && !kitchen.manager->browsingPeer(); },
                                   NearbyTest::slowMachineTimeout));
    EXPECT_FALSE(kitchen.manager->syncDebugInfo().sessionID.has_value());
    // Reached again when asked.
    ASSERT_TRUE(browse(kitchen, other));
    EXPECT_TRUE(processEventsUntil([&] { return study.manager->browsingPeer().has_value(); }, NearbyTest::slowMachineTimeout));
}

TEST_F(MultipeerManagerTest, ANewPeerNameIsWhatOtherDevicesSeeOnceTheTransportRestarts)
{
    // A device whose transport does not follow this process's settings.
    NearbyTest::NearbyDevice den(QStringLiteral("Den"));
    const quint16 port = den.start();
    kitchen.manager->addPeer({QStringLiteral("127.0.0.1"), port});
    const auto seenAs = [&](const QString& name) {
        const std::optional<Peer> seen = den.peer(kitchen.identity.fingerprint);
        return seen && seen->displayName == name;
    };
    ASSERT_TRUE(processEventsUntil([&] { return seenAs(QStringLiteral("Kitchen")); }, NearbyTest::slowMachineTimeout));
    ASSERT_TRUE(PeerName::save(QStringLiteral("Kitchen by the window")));
    ASSERT_TRUE(processEventsUntil([&] { return seenAs(QStringLiteral("Kitchen by the window")); },
                                   NearbyTest::slowMachineTimeout));
}

} // namespace
