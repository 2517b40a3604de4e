// A device's subscription entries: subscribe offered to a device taking part in syncs, then its run and
// its detail once subscribed, the run disabled while it goes on.
#include "Tolva/Sync/SubscriptionMenu.h"

#include "TolvaCore/Sync/SubscribeFakes.h"
#include "TolvaCore/Sync/SyncRunFakes.h"

#include "Support/VirtualTime.h"

#include "TolvaCore/Sync/Subscriptions.h"
#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Graphics/MenuItem.h"

#include <gtest/gtest.h>

namespace SubscriptionMenuCases {

using namespace SubscribeFakes;

class SubscriptionMenuTest : public testing::Test {
public:
    void SetUp() override
    {
        peer = SyncRunFakes::partner();
        peer.supportsSyncV2 = true;
        link->statuses.insert(peer.fingerprint, Multipeer::Status::paired);
    }
    void TearDown() override { settle(); }

    void settle() { SubscribeFakes::settle(time); }
    VeskKitCore::Menu::Children entries()
    {
        return SubscriptionMenu::entries(
            peer, {sessions, [this](const SyncRelationshipRecord& shown) { opened.push_back(shown); }, {}});
    }
    static QStringList titles(const VeskKitCore::Menu::Children& children)
    {
        QStringList list;
        for (const auto& child : children)
            list << child->title;
        return list;
    }
    static void choose(const VeskKitCore::Menu::Children& children, int index)
    {
        auto item = std::dynamic_pointer_cast<VeskKitCore::MenuItem>(children.at(static_cast<std::size_t>(index)));
        ASSERT_TRUE(item && item->action);
        item->action(*item);
    }

    TestSupport::VirtualTime time;
    Multipeer::Peer peer;
    std::shared_ptr<LibraryDatabase> database{LibraryDatabase::openInMemory()};
    // As in the program, the subscriptions tell the sessions' events of their saves.
    std::shared_ptr<Multipeer::NearbyEvents> nearby = std::make_shared<Multipeer::NearbyEvents>();
    std::shared_ptr<Subscriptions> subscriptions = std::make_shared<Subscriptions>(
        [db = std::weak_ptr(database)] { return db.lock(); }, nullptr, Subscriptions::Writer{}, nearby);
    std::shared_ptr<FakeSubscribeLink> link = std::make_shared<FakeSubscribeLink>();
    std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
    std::shared_ptr<SubscribeSessions> sessions =
        SubscribeSessions::make({link, subscriptions, std::make_shared<SyncRunFakes::FakeLocal>(), prompts, nearby});
    std::vector<SyncRelationshipRecord> opened;
};

TEST_F(SubscriptionMenuTest, SubscribeIsOfferedOnlyToADeviceTakingPartInSyncs)
{
    EXPECT_EQ(titles(entries()), QStringList{QStringLiteral("Subscribe…")});
    choose(entries(), 0);
    ASSERT_FALSE(prompts->shown.empty());
    EXPECT_EQ(prompts->shown.back().title, QStringLiteral("Subscribe.Confirm.Title"));
    peer.supportsSyncV2 = false;
    EXPECT_TRUE(entries().empty());
}

TEST_F(SubscriptionMenuTest, ASubscribedDeviceOffersItsRunAndItsDetail)
{
    // Found after the save's own due check, so that the run below is the user's.
    const SyncRelationshipRecord saved = *subscriptions->save(peer);
    settle();
    link->peers = {peer};
    const auto children = entries();
    ASSERT_EQ(titles(children), (QStringList{QStringLiteral("Sync Now"), QStringLiteral("Subscription…")}));
    choose(children, 1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front().id, saved.id);

    // Its run asks the device; while it goes on, the entry waits.
    choose(children, 0);
    EXPECT_EQ(link->manifestRequests, 1);
    EXPECT_TRUE(entries().front()->attributes.size() == 1
                && entries().front()->attributes.front() == VeskKitCore::MenuElement::Attribute::disabled);
}

} // namespace SubscriptionMenuCases
