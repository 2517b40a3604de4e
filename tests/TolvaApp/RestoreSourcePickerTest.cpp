// The restore picker offers the backup row, reads devices only when made or refreshed, rows call their handlers.
#include "Tolva/Shell/RestoreSourcePicker.h"

#include "VeskKit/Modal/ModalViewControllers.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListWidget>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;

TEST(RestoreSourcePickerTest, WithoutDevicesThePickerOffersTheBackupRowAndCanBePresented)
{
    VeskKit::ModalSupportingViewController host;
    host.resize(800, 600);
    auto* picker = new SearchingForTolvasViewController;
    EXPECT_TRUE(picker->peers().empty());
    ASSERT_EQ(picker->tableView()->count(), 1);
    EXPECT_FALSE(picker->titleLabel()->text().isEmpty());
    EXPECT_FALSE(picker->explainerLabel()->text().isEmpty());
    EXPECT_DOUBLE_EQ(picker->cardCornerRadius(), 20.0);
    EXPECT_TRUE(picker->dismissButton());
    EXPECT_FALSE(picker->bottomBarView()); // no "Done" bar
    picker->present(&host);
    EXPECT_EQ(host.presentedModal(), picker); // and goes with its host
}

TEST(RestoreSourcePickerTest, DevicesAreReadAtCreationAndOnRefreshOnly)
{
    std::vector<NearbyPeer> nearby{{QStringLiteral("Ana's Laptop"), QStringLiteral("a")}};
    SearchingForTolvasViewController picker([&] { return nearby; });
    ASSERT_EQ(picker.peers().size(), 1u);
    EXPECT_EQ(picker.tableView()->count(), 3); // header, device, backup
    nearby.push_back({QStringLiteral("Den"), QStringLiteral("b")});
    EXPECT_EQ(picker.peers().size(), 1u);
    picker.refreshPeers();
    EXPECT_EQ(picker.peers().size(), 2u);
    EXPECT_EQ(picker.tableView()->count(), 4);
}

TEST(RestoreSourcePickerTest, RowsCallTheirHandlersOnceTheyAreSet)
{
    SearchingForTolvasViewController picker([] { return std::vector<NearbyPeer>{{QStringLiteral("Den"), QStringLiteral("d")}}; });
    QListWidget* list = picker.tableView();
    const auto choose = [list](int row) { emit list->itemClicked(list->item(row)); };
    choose(1);
    choose(2); // no handlers yet: nothing happens

    QStringList chosen;
    picker.onSelectPeer = [&](const NearbyPeer& peer) { chosen << peer.identifier; };
    picker.onSelectFolder = [&] { chosen << QStringLiteral("folder"); };
    choose(0); // the header
    choose(1);
    choose(2);
    EXPECT_EQ(chosen, (QStringList{QStringLiteral("d"), QStringLiteral("folder")}));
    EXPECT_TRUE(list->selectedItems().isEmpty());
}

} // namespace
