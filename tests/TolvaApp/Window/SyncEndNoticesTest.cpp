// The end of a real sync run with a nearby device, complete or failed with why, reaches the window's banners.

#include "TolvaCore/Sync/LibrarySynchronizer.h"
#include "TolvaCore/Sync/NearbySyncLink.h"
#include "TolvaCore/Sync/SyncProfileStorage.h"
#include "TolvaUI/Views/ContextualMessage.h"
#include "TolvaUI/Views/NoticeStack.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include "TolvaCore/Nearby/ManagedDevice.h"
#include "TolvaCore/Sync/SyncRunFakes.h"

#include "Support/EventLoop.h"
#include "BannerWindow.h"
#include "Support/TemporaryHome.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace SyncEndNoticesCases {

using namespace SyncRunFakes;
using NearbyTest::ManagedDevice;
using TestSupport::processEventsUntil;

// Runs the real synchronizer from one managed device against another and reads the window's
// banners once the run has ended. The fixture shows the window and fills the fake local library
// first; a test then meets the peer, pairs if its case needs it, starts the run and processes
// events until a banner appears. A banner is read as one text, title and detail joined by " | ",
// and expected titles are looked up by key through phaseTitle instead of being spelled out. The
// same end is also counted among the notices heard and looked for in the stored profile.
QString phaseTitle(const char* key)
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QStringLiteral("Multipeer"));
}

class SyncEndNoticesTest : public testing::Test {
protected:
    SyncEndNoticesTest()
    {
        shown.window.show();
        local->songs = localSongs({QStringLiteral("Kept")});
    }

    // The kitchen finds the study by address.
    Multipeer::Peer meet()
    {
        const std::optional<Multipeer::Peer> found = NearbyTest::meet(kitchen, study);
        EXPECT_TRUE(found);
        // EXPECT does not stop a function that returns a value, so a failed meeting goes on with
        // an empty peer; the tests check HasFailure before they use it.
        return found.value_or(Multipeer::Peer{});
    }
    void pair(const Multipeer::Peer& peer) { EXPECT_TRUE(NearbyTest::pair(kitchen, study, peer)); }

    QStringList banners() const { return shown.banners(); }
    bool bannerShown()
    {
        return processEventsUntil([this] { return !banners().isEmpty(); }, NearbyTest::slowMachineTimeout);
    }

    // Members are built in this order and destroyed in reverse. The synchronizer takes the
    // kitchen's manager, the local library and the profiles, so it must stay below them, and the
    // profiles below the folder that holds their file.
    TestSupport::TemporaryHome home;
    QTemporaryDir folder;
    TolvaAppTesting::BannerWindow shown;
    ManagedDevice kitchen{QStringLiteral("Kitchen")};
    ManagedDevice study{QStringLiteral("Study")};
    std::shared_ptr<FakeLocal> local = std::make_shared<FakeLocal>();
    std::shared_ptr<SyncProfileStorage> profiles =
        SyncProfileStorage::open(folder.filePath(QStringLiteral("profiles.json")));
    std::shared_ptr<LibrarySynchronizer> synchronizer =
        LibrarySynchronizer::make(std::make_shared<NearbySyncLink>(kitchen.manager), local, profiles);
};

TEST_F(SyncEndNoticesTest, ARunThatCompletesIsToldWithItsLastWord)
{
    const Multipeer::Peer peer = meet();
    pair(peer);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(synchronizer->run(peer, pullRequest(peer, *profiles), libraryOf(remoteSongs({QStringLiteral("Kept")}))),
              LibrarySynchronizer::Start::started);
    ASSERT_TRUE(bannerShown());
    ASSERT_EQ(banners().size(), 1);
    const QString title = phaseTitle("Sync.Phase.Complete.Title");
    EXPECT_TRUE(banners().front().startsWith(title + QStringLiteral(" | "))) << banners().front().toStdString();
    // The 3 is the length of " | ": for a title of 8 characters the banner needs at least 12, so a
    // title with an empty detail fails.
    EXPECT_GT(banners().front().size(), title.size() + 3) << "the run's last status is the detail";
    ASSERT_EQ(shown.heard.of(Notice::Kind::syncReport).size(), 1u);
    EXPECT_TRUE(profiles->profileFor(peer.uuid)->lastSyncDate) << "the run really ended: its profile is stamped";
}

// Each way a run stops says why in the banner's detail.
TEST_F(SyncEndNoticesTest, ARunThatFailsIsToldWithWhy)
{
    // The order matters: both cases use one peer, and pairing in the second is not undone, so the
    // unpaired case has to come first.
    const struct {
        const char* name;
        bool paired;
        bool libraryUnreadable;
        const char* why;
    } cases[] = {
        {"a device not paired", false, false, "not paired"},
        {"this library unreadable", true, true, "the database is locked"},
    };
    const Multipeer::Peer peer = meet();
    ASSERT_FALSE(HasFailure());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A banner left from the case before would end the wait at once and be read as this run's.
        shown.window.noticeStack()->dismissAll();
        if (c.paired) {
            pair(peer);
        }
        local->unreadable = c.libraryUnreadable;
        // Counted before the run and compared by difference, so what the earlier case reported
        // does not disturb this one.
        const std::size_t told = shown.heard.of(Notice::Kind::syncReport).size();
        synchronizer->run(peer, pullRequest(peer, *profiles), libraryOf(remoteSongs({QStringLiteral("New")})));
        ASSERT_TRUE(bannerShown());
        ASSERT_EQ(banners().size(), 1);
        EXPECT_TRUE(banners().front().startsWith(phaseTitle("Sync.Phase.Failed.Title") + QStringLiteral(" | ")))
            << banners().front().toStdString();
        EXPECT_TRUE(banners().front().contains(QLatin1String(c.why))) << banners().front().toStdString();
        EXPECT_EQ(shown.heard.of(Notice::Kind::syncReport).size(), told + 1) << "a failed end is a sync's report too";
        EXPECT_FALSE(profiles->profileFor(peer.uuid)->lastSyncDate);
    }
}

} // namespace SyncEndNoticesCases
