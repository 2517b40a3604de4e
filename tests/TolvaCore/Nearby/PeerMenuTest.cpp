// A device's menu follows its status; pairing is offered only to a device with none, and its symbol fits its type.
#include "TolvaCore/Nearby/Trust/PeerMenu.h"

#include "VeskKitCore/Graphics/MenuItem.h"

#include <gtest/gtest.h>

using namespace Tolva::Multipeer;

namespace {

// Checks how a device is shown to the user: the symbol for its type, the type this machine reports
// for itself, and the menu its status allows. The menu tests do not look at titles. Each action
// handed to peerMenu records a word in a shared list, the items are run from top to bottom, and
// the recorded words are compared with the expected ones, which checks both the choice of items
// and their order.
TEST(PeerMenuTest, DeviceTypesTakeTheFirstSymbolTheyContain)
{
    // "Big MacBook Pro" shows that a match may stand anywhere in the text; an empty or unknown
    // type falls back to the question mark.
    const std::vector<std::pair<QString, QString>> cases{
        {"Mac Studio", "macstudio.fill"}, {"Big MacBook Pro", "macbook"}, {"iPhone", "iphone"}, {"", "questionmark.square.dashed"},
        {"Macmini", "desktopcomputer"},  {"Laptop", "laptopcomputer"},  {"Desktop", "desktopcomputer"}, {"toaster", "questionmark.square.dashed"},
    };
    for (const auto& [type, symbol] : cases)
        EXPECT_EQ(deviceSymbolName(type), symbol) << type.toStdString();
}

TEST(PeerMenuTest, ThisDeviceIsALaptopOnlyOnAPortableChassis)
{
    // The text is passed with its line end still on it, which must not spoil the comparison. With
    // no text at all the answer is Desktop.
    EXPECT_EQ(localDeviceType(QStringLiteral("10\n")), QStringLiteral("Laptop"));
    EXPECT_EQ(localDeviceType(QStringLiteral("3\n")), QStringLiteral("Desktop"));
    EXPECT_EQ(localDeviceType(QString()), QStringLiteral("Desktop"));
}

TEST(PeerMenuTest, TheMenuFollowsTheStatusAndTheSubscription)
{
    Peer peer;
    peer.displayName = QStringLiteral("Study");
    peer.supportsSyncV2 = true;
    std::vector<QString> done;
    PeerMenuActions actions;
    actions.subscribe = [&](const Peer&) { done.push_back(QStringLiteral("subscribe")); };
    actions.syncNow = [&] { done.push_back(QStringLiteral("sync")); };
    actions.trust = [&](const Peer&) { done.push_back(QStringLiteral("trust")); };
    // The status passed back tells which removal was asked for, so one callback serves both
    // unblocking and ending trust.
    actions.removeStatus = [&](Status status, const Peer&) { done.push_back(status == Status::blocked ? "unblock" : "untrust"); };

    struct Case {
        Status status;
        bool subscribed;
        bool syncCapable;
        std::vector<QString> actions; // what each item does, in order; empty: no menu
    };
    // A paired device gets no menu and a blocked one only its unblocking, even when subscribed.
    // For a trusted device, being subscribed swaps "subscribe" for "sync". The last row still
    // offers "sync" although the peer is not marked as capable, because the subscription exists.
    const std::vector<Case> cases{
        {Status::paired, true, true, {}},
        {Status::blocked, true, true, {"unblock"}},
        {Status::trusted, true, true, {"sync", "untrust"}},
        {Status::trusted, false, true, {"subscribe", "untrust"}},
        {Status::none, false, false, {"trust"}},
        {Status::none, true, false, {"sync", "trust"}},
    };
    for (const Case& c : cases) {
        actions.status = c.status;
        actions.subscribed = c.subscribed;
        peer.supportsSyncV2 = c.syncCapable;
        const std::shared_ptr<VeskKitCore::Menu> menu = peerMenu(peer, actions);
        // Having nothing to offer is reported as a null pointer, not as a menu without items, so
        // callers must test the pointer before using it.
        if (c.actions.empty()) {
            EXPECT_FALSE(menu);
            continue;
        }
        ASSERT_TRUE(menu);
        // The list outlives each case; without this, words from the case before would be counted
        // again.
        done.clear();
        for (const auto& child : menu->children) {
            // An entry of another kind, which could not be run, fails the test here instead of
            // being passed over.
            auto* item = dynamic_cast<VeskKitCore::MenuItem*>(child.get());
            ASSERT_TRUE(item);
            item->action(*item);
        }
        EXPECT_EQ(done, c.actions);
    }
}

// A device with no status is offered pairing beside trust when the screen gives a way to pair; a
// trusted, paired or blocked one never.
TEST(PeerMenuTest, PairingIsOfferedOnlyForADeviceWithNoStatus)
{
    Peer peer;
    peer.displayName = QStringLiteral("Study");
    std::vector<QString> done;
    PeerMenuActions actions;
    actions.trust = [&](const Peer&) { done.push_back(QStringLiteral("trust")); };
    // The test above leaves this action unset and gets only "trust" for a device with no status;
    // setting it puts "pair" ahead of "trust".
    actions.pair = [&](const Peer&) { done.push_back(QStringLiteral("pair")); };
    // The status is ignored, so ending trust and unblocking both record "remove".
    actions.removeStatus = [&](Status, const Peer&) { done.push_back(QStringLiteral("remove")); };
    const struct {
        Status status;
        std::vector<QString> actions;
    } cases[] = {{Status::none, {"pair", "trust"}}, {Status::trusted, {"remove"}}, {Status::blocked, {"remove"}}, {Status::paired, {}}};
    for (const auto& c : cases) {
        actions.status = c.status;
        done.clear();
        // A null menu leaves the list empty, which is what the paired case expects.
        if (const std::shared_ptr<VeskKitCore::Menu> menu = peerMenu(peer, actions))
            for (const auto& child : menu->children)
                if (auto* item = dynamic_cast<VeskKitCore::MenuItem*>(child.get()))
                    item->action(*item);
        EXPECT_EQ(done, c.actions);
    }
}

} // namespace
