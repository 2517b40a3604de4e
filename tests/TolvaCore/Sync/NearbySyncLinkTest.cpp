// A run over the nearby link: it reads the device's library without taking the browse of the device's
// page, and its end, complete or failed, is posted as the sync's report with its last word.
#include "TolvaCore/Sync/NearbySyncLink.h"

#include "TolvaCore/Sync/LibrarySynchronizer.h"
#include "TolvaCore/Sync/SyncProfileStorage.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include "../Nearby/ManagedDevice.h"
#include "SyncRunFakes.h"

#include "Support/EventLoop.h"
#include "Support/HeardNotices.h"
#include "Support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace NearbySyncLinkCases {

using namespace SyncRunFakes;
using Multipeer::MultipeerWorker;
using NearbyTest::ManagedDevice;
using TestSupport::processEventsUntil;

class NearbySyncLinkTest : public testing::Test {
protected:
    void SetUp() override
    {
        const std::optional<Multipeer::Peer> found = NearbyTest::meet(kitchen, study);
        ASSERT_TRUE(found);
        peer = *found;
        ASSERT_TRUE(NearbyTest::pair(kitchen, study, peer));
    }

    TestSupport::TemporaryHome home;
    QTemporaryDir folder;
    TestSupport::HeardNotices heard;
    ManagedDevice kitchen{QStringLiteral("Kitchen")};
    ManagedDevice study{QStringLiteral("Study")};
    Multipeer::Peer peer;
    std::shared_ptr<FakeLocal> local = std::make_shared<FakeLocal>();
    std::shared_ptr<SyncProfileStorage> profiles =
        SyncProfileStorage::open(folder.filePath(QStringLiteral("profiles.json")));
    std::shared_ptr<LibrarySynchronizer> synchronizer =
        LibrarySynchronizer::make(std::make_shared<NearbySyncLink>(kitchen.manager), local, profiles);
};

// The user syncs from the card above the device's library: the page, which opened the browse, must keep
// following the device once the run has its answer (the card tells the device offline otherwise).
TEST_F(NearbySyncLinkTest, ARunLeavesThePagesBrowseOfTheDeviceAsItWas)
{
    std::vector<std::optional<QByteArray>> shown;
    const std::uint64_t page =
        kitchen.manager->browseLibrary(peer, [&](std::optional<QByteArray> payload, MultipeerWorker::Refusal) {
            shown.push_back(std::move(payload));
        });
    ASSERT_TRUE(processEventsUntil([&] { return !shown.empty(); }, NearbyTest::slowMachineTimeout));

    ASSERT_EQ(synchronizer->pullAndRun(peer, pullRequest(peer, *profiles)), LibrarySynchronizer::Start::started);
    ASSERT_TRUE(processEventsUntil([&] { return !synchronizer->isRunning(); }, NearbyTest::slowMachineTimeout));

    EXPECT_TRUE(kitchen.manager->isCurrentBrowse(page));
    ASSERT_TRUE(kitchen.manager->browsedPeer());
    EXPECT_EQ(kitchen.manager->browsedPeer()->fingerprint, study.identity.fingerprint);
    EXPECT_TRUE(kitchen.manager->syncDebugInfo().isConnected);
    // The device still shares its library with the page, which sees its changes.
    study.library->setPayload("changed");
    emit study.libraryEvents.changed({});
    EXPECT_TRUE(processEventsUntil([&] { return shown.back() == std::optional<QByteArray>("changed"); },
                                   NearbyTest::slowMachineTimeout));
}

TEST_F(NearbySyncLinkTest, ARunsEndIsPostedAsTheSyncsReportWithItsLastWord)
{
    const struct {
        const char* name;
        bool libraryUnreadable;
        const char* title;
        const char* detail; // contained in the notice's detail
    } cases[] = {
        {"complete", false, "Sync.Phase.Complete.Title", "Sync completed in"},
        {"failed", true, "Sync.Phase.Failed.Title", "the database is locked"},
    };
    local->songs = localSongs({QStringLiteral("Kept")});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        local->unreadable = c.libraryUnreadable;
        const std::size_t before = heard.all().size();
        ASSERT_EQ(
            synchronizer->run(peer, pullRequest(peer, *profiles), libraryOf(remoteSongs({QStringLiteral("Kept")}))),
            LibrarySynchronizer::Start::started);
        ASSERT_TRUE(processEventsUntil([&] { return heard.all().size() > before; }, NearbyTest::slowMachineTimeout));
        const Notice& told = heard.all().back();
        EXPECT_EQ(told.kind, Notice::Kind::syncReport);
        EXPECT_EQ(told.text, VeskKitCore::localizedString(QString::fromLatin1(c.title), QStringLiteral("Multipeer")));
        EXPECT_TRUE(told.detail.contains(QLatin1String(c.detail))) << told.detail.toStdString();
        EXPECT_EQ(heard.all().size(), before + 1);
    }
}

} // namespace NearbySyncLinkCases
