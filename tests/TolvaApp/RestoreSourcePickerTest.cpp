// The restore source picker: its rows of nearby devices, the folder row and the system library's row.
#include "Tolva/Shell/RestoreSourcePicker.h"

#include "VeskKit/Modal/ModalViewControllers.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListWidget>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;
using Multipeer::Peer;

// Builds pickers over a made-up list of nearby devices and reads their rows straight from the list
// widget. The picker asks a function for its devices and keeps the answer until the peer list
// signal or refreshPeers() makes it ask again. Rows stand in a fixed order: a header and the
// devices if there are any, then the folder, then the system library. A click finds its handler by
// the kind of row, so the row numbers used here shift with the number of devices.
Peer device(const char* name, const char* fingerprint)
{
    return Peer{QString::fromUtf8(name), QStringLiteral("uuid-") + QLatin1String(fingerprint), QLatin1String(fingerprint),
                QStringLiteral("computer")};
}

TEST(RestoreSourcePickerTest, WithoutDevicesThePickerOffersTheFolderAndTheUnavailableSystemLibraryAndCanBePresented)
{
    VeskKit::ModalSupportingViewController host;
    host.resize(800, 600);
    // Made with new and not deleted here, because the host takes it over when it is presented.
    auto* picker = new SearchingForTolvasViewController;
    EXPECT_TRUE(picker->peers().empty());
    ASSERT_EQ(picker->tableView()->count(), 2);
    EXPECT_TRUE(picker->tableView()->item(0)->flags() & Qt::ItemIsEnabled); // the folder
    EXPECT_FALSE(picker->tableView()->item(1)->flags() & Qt::ItemIsEnabled); // the system library
    EXPECT_TRUE(picker->tableView()->item(1)->text().contains(QStringLiteral("unavailable on this platform")));
    EXPECT_FALSE(picker->titleLabel()->text().isEmpty());
    EXPECT_FALSE(picker->explainerLabel()->text().isEmpty());
    EXPECT_DOUBLE_EQ(picker->cardCornerRadius(), 20.0);
    EXPECT_TRUE(picker->dismissButton());
    EXPECT_FALSE(picker->bottomBarView()); // no "Done" bar
    picker->present(&host);
    EXPECT_EQ(host.presentedModal(), picker); // and goes with its host
}

TEST(RestoreSourcePickerTest, DevicesFollowThePeerListAndTheirNamesStayPlainText)
{
    std::vector<Peer> nearby{device("<b>Ana</b>'s Laptop", "a")};
    Multipeer::NearbyEvents events;
    SearchingForTolvasViewController picker([&] { return nearby; }, &events);
    ASSERT_EQ(picker.peers().size(), 1u);
    EXPECT_EQ(picker.tableView()->count(), 4); // header, device, folder, system library
    EXPECT_TRUE(picker.tableView()->item(1)->text().startsWith(QStringLiteral("<b>Ana</b>'s Laptop\ncomputer")));
    nearby.push_back(device("Den", "b"));
    // The list behind the function has grown, but the picker still shows its earlier answer until
    // the signal comes.
    EXPECT_EQ(picker.peers().size(), 1u);
    emit events.peerListChanged();
    EXPECT_EQ(picker.peers().size(), 2u);
    EXPECT_EQ(picker.tableView()->count(), 5);
    nearby.clear();
    // No signal is sent this time; the direct call must ask for the devices again by itself.
    picker.refreshPeers();
    EXPECT_EQ(picker.tableView()->count(), 2); // no header without devices
}

TEST(RestoreSourcePickerTest, RowsCallTheirHandlersOnceTheyAreSet)
{
    std::vector<Peer> nearby{device("Den", "d")};
    SearchingForTolvasViewController picker([&] { return nearby; });
    QListWidget* list = picker.tableView();
    // Emits the list's signal directly, so even a disabled row reaches the picker, and ignoring it
    // is up to the picker's own code.
    const auto choose = [list](int row) { emit list->itemClicked(list->item(row)); };
    // With one device, row 0 is the header, 1 the device, 2 the folder and 3 the system library.
    choose(1);
    choose(2); // no handlers yet: nothing happens

    QStringList chosen;
    picker.onSelectPeer = [&](const Peer& peer) { chosen << peer.fingerprint; };
    picker.onSelectFolder = [&] { chosen << QStringLiteral("folder"); };
    choose(0); // the header
    choose(1);
    choose(2);
    choose(3); // the system library
    // Four rows were chosen and two handlers ran, so the header and the system library call
    // nothing.
    EXPECT_EQ(chosen, (QStringList{QStringLiteral("d"), QStringLiteral("folder")}));
    // A chosen row does not stay marked, so the same one can be chosen again.
    EXPECT_TRUE(list->selectedItems().isEmpty());
}

} // namespace
