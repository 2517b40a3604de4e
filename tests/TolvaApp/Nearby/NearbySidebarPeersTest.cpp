#include "Tolva/Nearby/NearbyPages.h"
#include "Tolva/Nearby/NearbySidebarPeers.h"
#include "Tolva/Nearby/PeerLibraryPage.h"
#include "Tolva/Window/PaneStacks.h"
#include "Tolva/Window/RegularContentViewController.h"
#include "Tolva/Window/SidebarModel.h"
#include "Tolva/Window/WindowServices.h"

#include "TolvaCore/Nearby/ManagedDevice.h"
#include "TolvaCore/Nearby/Trust/IdentifierList.h"

#include "Support/EventLoop.h"
#include "Support/TemporaryHome.h"

#include "VeskKit/Pane/PaneNavigationController.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QLabel>
#include <QStringListModel>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;
using NearbyTest::ManagedDevice;
using NearbyTest::slowMachineTimeout;
using TestSupport::processEventsUntil;

// A library as a device sends it: one section of the songs given.
QByteArray libraryText(const QByteArray& songs)
{
    return QByteArray(R"({"version":1,"generatedAt":0,"sortedArtists":[],"sortedAlbums":[],"sortedSongs":[[)") + songs +
           R"(]],"playlists":[]})";
}

QByteArray wireSong(const char* title, const char* artist, bool hidden)
{
    return QByteArray(R"({"assetURLString":"file:///x.flac","albumTrackNumber":1,"albumTrackCount":1,"discNumber":1,"discCount":1,)"
                      R"("partOfCompilation":false,"playbackDuration":10,"isSystemLibraryItem":false,"title":")")
           + title + R"(","artistName":")" + artist + R"(","isHidden":)" + (hidden ? "true" : "false") + "}";
}

QStringList fingerprints(const std::vector<Multipeer::Peer>& peers)
{
    QStringList listed;
    for (const Multipeer::Peer& peer : peers)
        listed << peer.fingerprint;
    return listed;
}

// The kitchen meets the study and a stranger by address and pairs with the study only.
class NearbySidebarPeersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kitchen.manager->addPeer({QStringLiteral("127.0.0.1"), study.port});
        kitchen.manager->addPeer({QStringLiteral("127.0.0.1"), stranger.port});
        ASSERT_TRUE(processEventsUntil([&] { return kitchen.peer(study) && kitchen.peer(stranger); }, slowMachineTimeout));
        kitchen.manager->pair(*kitchen.peer(study));
        ASSERT_TRUE(processEventsUntil([&] { return kitchen.list->status(study.identity.fingerprint) == Multipeer::Status::paired; },
                                       slowMachineTimeout));
    }

    TestSupport::TemporaryHome home;
    ManagedDevice kitchen{QStringLiteral("Kitchen")};
    ManagedDevice study{QStringLiteral("Study")};
    ManagedDevice stranger{QStringLiteral("Stranger")};
    std::shared_ptr<NearbySidebarPeers> peers = std::make_shared<NearbySidebarPeers>([this] { return kitchen.manager; });
};

TEST_F(NearbySidebarPeersTest, OnlyThePairedDeviceIsListedByItsCertificate)
{
    EXPECT_EQ(fingerprints(peers->trustedPeers()), QStringList{study.identity.fingerprint});
    // Before nearby sharing runs there is no manager, and no device.
    EXPECT_TRUE(NearbySidebarPeers([] { return std::shared_ptr<Multipeer::MultipeerManager>(); }).trustedPeers().empty());
}

TEST_F(NearbySidebarPeersTest, APairedDevicesLibraryIsListedAndLeftWithItsPage)
{
    struct Case {
        QByteArray payload;
        PeerLibraryPage::State state;
        QStringList rows;
    };
    const Case cases[] = {
        {libraryText(wireSong("Shown", "Band", false) + "," + wireSong("Hidden", "Band", true) + "," + wireSong("Alone", "", false)),
         PeerLibraryPage::State::listed, {QStringLiteral("Shown — Band"), QStringLiteral("Alone")}},
        {QByteArrayLiteral("{\"version\":1,\"songs\":[]}"), PeerLibraryPage::State::unreadable, {}},
    };
    for (const Case& c : cases) {
        study.library->payload = c.payload;
        auto page = std::make_unique<PeerLibraryPage>(study.identity.fingerprint, peers, [](std::function<void()> work) { work(); });
        EXPECT_EQ(page->state(), PeerLibraryPage::State::loading);
        ASSERT_TRUE(processEventsUntil([&] { return page->state() != PeerLibraryPage::State::loading; }, slowMachineTimeout));
        EXPECT_EQ(page->state(), c.state);
        EXPECT_EQ(page->songs()->stringList(), c.rows);
        EXPECT_EQ(page->stateLabel()->isHidden(), c.state == PeerLibraryPage::State::listed);
        ASSERT_TRUE(processEventsUntil([&] { return study.manager->browsingPeer().has_value(); }, slowMachineTimeout));
        page.reset(); // leaving the page ends the browse
        EXPECT_TRUE(processEventsUntil([&] { return !study.manager->browsingPeer(); }, slowMachineTimeout));
    }
}

TEST_F(NearbySidebarPeersTest, AStrangersLibraryIsNeverAskedFor)
{
    const std::size_t promptsBefore = stranger.user->seen.size();
    PeerLibraryPage page(stranger.identity.fingerprint, peers, {});
    EXPECT_EQ(page.state(), PeerLibraryPage::State::unavailable);
    EXPECT_EQ(page.stateLabel()->text(), VeskKitCore::localizedString("Connections.Unreachable.Title", "Multipeer")); // not named
    EXPECT_FALSE(kitchen.manager->browsedPeer());
    processEventsUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(stranger.user->seen.size(), promptsBefore);
    EXPECT_FALSE(stranger.manager->browsingPeer());
}

TEST_F(NearbySidebarPeersTest, TheSidebarListsTheTrustedDeviceAndNotTheStrangerUntilItsPairingEnds)
{
    WindowServices services;
    services.inBackground = [](std::function<void()> work) { work(); };
    services.peers = peers;
    auto pages = std::make_shared<PageFactories>();
    installNearbyPages(*pages, peers);
    services.pages = pages;
    RegularContentViewController content(services);
    content.resize(1000, 600);
    content.show();
    const QString studyKey = SidebarPeers::key(study.identity.fingerprint);
    ASSERT_TRUE(processEventsUntil([&] { return content.sidebarModel()->rowForKey(studyKey) >= 0; }, slowMachineTimeout));
    EXPECT_EQ(content.sidebarModel()->rowForKey(SidebarPeers::key(stranger.identity.fingerprint)), -1);
    const int row = content.sidebarModel()->rowForKey(studyKey);
    EXPECT_EQ(content.sidebarModel()->index(row).data(Qt::DisplayRole).toString(), kitchen.peer(study)->displayName);
    content.select(studyKey); // the row opens the device's library
    auto* library = qobject_cast<PeerLibraryPage*>(content.panes()->current()->viewController(0));
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(processEventsUntil([&] { return library->state() == PeerLibraryPage::State::unreadable; }, slowMachineTimeout));

    kitchen.manager->revoke(Multipeer::Status::paired, *kitchen.peer(study));
    EXPECT_TRUE(processEventsUntil([&] { return content.sidebarModel()->rowForKey(studyKey) < 0; }, slowMachineTimeout));
}

} // namespace
