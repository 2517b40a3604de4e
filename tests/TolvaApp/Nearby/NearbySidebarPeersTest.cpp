// Devices in the sidebar: listed by certificate, a paired one's library opened, a changed certificate refused.
#include "Tolva/Common/WindowServices.h"
#include "Tolva/Compact/CompactMoreScreen.h"
#include "Tolva/Nearby/NearbyPages.h"
#include "Tolva/Nearby/NearbySidebarPeers.h"
#include "Tolva/Nearby/PeerLibraryPage.h"
#include "Tolva/Nearby/PeerLibraryRoot.h"
#include "Tolva/Nearby/PeerRowsModel.h"
#include "Tolva/Shell/MenuActions.h"
#include "Tolva/Window/PaneStacks.h"
#include "Tolva/Window/RegularContentViewController.h"
#include "Tolva/Sidebar/SidebarModel.h"
#include "TolvaModel/Entities/Album.h"

#include "TolvaCore/Nearby/ManagedDevice.h"
#include "Support/HeardNotices.h"
#include "TolvaCore/Nearby/Trust/IdentifierList.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Graphics/Menu.h"
#include "VeskKitCore/Graphics/MenuItem.h"
#include "TolvaUI/Text/DisplayUtilities.h"

#include "Support/EventLoop.h"
#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include "VeskKit/Pane/PaneNavigationController.h"
#include "VeskKit/Bar/PaneNavigationBar.h"
#include "VeskKit/Pane/PaneWrapperParts.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QDialog>
#include <QDir>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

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

// A song of an album in a library text, its asset URL given.
QByteArray albumSong(const QString& title, const QUrl& url, const char* album)
{
    return QByteArray(R"({"assetURLString":")") + url.toString(QUrl::FullyEncoded).toUtf8() +
           R"(","albumTrackNumber":1,"albumTrackCount":1,"discNumber":1,"discCount":1,"partOfCompilation":false,)"
           R"("playbackDuration":10,"isSystemLibraryItem":false,"isHidden":false,"artistName":"Band","albumArtistName":"Band","title":")" +
           title.toUtf8() + R"(","albumTitle":")" + album + "\"}";
}

QStringList lines(const PeerRowsModel& model)
{
    QStringList out;
    for (const PeerLibraryRow& row : model.rows())
        out << row.line;
    return out;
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

    // The kitchen's window: its sidebar lists the devices its manager found, whose rows open their pages.
    // `more` adds the pages other parts of the window provide.
    std::unique_ptr<RegularContentViewController> kitchenWindow(const std::function<void(PageFactories&)>& more = {})
    {
        auto content = std::make_unique<RegularContentViewController>(kitchenServices(more));
        content->resize(1000, 600);
        content->show();
        return content;
    }

    WindowServices kitchenServices(const std::function<void(PageFactories&)>& more)
    {
        WindowServices services;
        services.inBackground = [](std::function<void()> work) { work(); };
        services.peers = peers;
        services.nearbyManager = [this] { return kitchen.manager; };
        services.nearbyEvents = &kitchen.manager->events();
        services.peerSyncEntries = syncEntries;
        auto pages = std::make_shared<PageFactories>();
        installNearbyPages(*pages, peers);
        if (more)
            more(*pages);
        services.pages = pages;
        return services;
    }

    TestSupport::TemporaryHome home;
    ManagedDevice kitchen{QStringLiteral("Kitchen")};
    ManagedDevice study{QStringLiteral("Study")};
    ManagedDevice stranger{QStringLiteral("Stranger")};
    std::shared_ptr<NearbySidebarPeers> peers =
        std::make_shared<NearbySidebarPeers>([this] { return kitchen.manager; }, &kitchen.manager->events());
    std::function<VeskKitCore::Menu::Children(const Multipeer::Peer&)> syncEntries;
};

TEST_F(NearbySidebarPeersTest, EveryFoundDeviceIsListedByItsCertificate)
{
    QStringList listed = fingerprints(peers->listedPeers());
    listed.sort();
    QStringList expected{study.identity.fingerprint, stranger.identity.fingerprint};
    expected.sort();
    EXPECT_EQ(listed, expected);
    // Before nearby sharing runs there is no manager, and no device.
    EXPECT_TRUE(NearbySidebarPeers([] { return std::shared_ptr<Multipeer::MultipeerManager>(); }).listedPeers().empty());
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
        study.library->setPayload(c.payload);
        auto page = std::make_unique<PeerLibraryPage>(study.identity.fingerprint, peers, [](std::function<void()> work) { work(); });
        EXPECT_EQ(page->state(), PeerLibraryPage::State::loading);
        ASSERT_TRUE(processEventsUntil([&] { return page->state() != PeerLibraryPage::State::loading; }, slowMachineTimeout));
        EXPECT_EQ(page->state(), c.state);
        EXPECT_EQ(lines(*page->songs()), c.rows);
        EXPECT_EQ(page->stateLabel()->isHidden(), c.state == PeerLibraryPage::State::listed);
        ASSERT_TRUE(processEventsUntil([&] { return study.manager->browsingPeer().has_value(); }, slowMachineTimeout));
        page.reset(); // leaving the page ends the browse
        EXPECT_TRUE(processEventsUntil([&] { return !study.manager->browsingPeer(); }, slowMachineTimeout));
    }
}

TEST_F(NearbySidebarPeersTest, ChosenAlbumsAreDownloadedFromTheDeviceAndShowItsArtwork)
{
    const QUrl one = study.song(QStringLiteral("Record/one.flac"), "first song");
    const QUrl two = study.song(QStringLiteral("Record/two.flac"), "second song");
    const QUrl other = study.song(QStringLiteral("Other/none"), "third song"); // the device has no artwork for it
    study.library->setPayload(QByteArray(R"({"version":1,"generatedAt":0,"sortedArtists":[],"sortedAlbums":[[)"
                                         R"({"title":"Record","artistName":"Band","isCompilation":false},)"
                                         R"({"title":"Other","artistName":"Band","isCompilation":false}]],"sortedSongs":[[)") +
                              albumSong(QStringLiteral("One"), one, "Record") + "," + albumSong(QStringLiteral("Two"), two, "Record") + "," +
                              albumSong(QStringLiteral("Three"), other, "Other") + R"(]],"playlists":[]})");
    AlbumList opened;
    PeerLibraryPage page(study.identity.fingerprint, peers, {}, [&](const AlbumPtr& album) { opened.push_back(album); });
    page.resize(600, 400);
    page.show();
    ASSERT_TRUE(processEventsUntil([&] { return page.state() != PeerLibraryPage::State::loading; }, slowMachineTimeout));
    ASSERT_EQ(page.state(), PeerLibraryPage::State::listed);
    EXPECT_EQ(lines(*page.albums()), (QStringList{QStringLiteral("Record — Band"), QStringLiteral("Other — Band")}));
    EXPECT_EQ(page.windowTitle(), kitchen.peer(study)->displayName); // the pane heads the page with it

    // Return on an album opens that album's page rather than downloading it.
    page.tabs()->setCurrentWidget(page.albumList());
    page.albumList()->setCurrentIndex(page.albums()->index(1));
    QTest::keyClick(page.albumList(), Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return !opened.empty(); }, slowMachineTimeout)); // once its albums are made
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front()->title(), QStringLiteral("Other"));
    page.albumList()->clearSelection();

    // Each album's picture is asked for as its row is shown, and lands in that row only.
    const auto decoration = [&](int row) { return page.albums()->data(page.albums()->index(row), Qt::DecorationRole); };
    decoration(0);
    decoration(1);
    ASSERT_TRUE(processEventsUntil([&] { return decoration(0).canConvert<QImage>(); }, slowMachineTimeout));
    const QImage art = decoration(0).value<QImage>();
    EXPECT_EQ(art.size(), QSize(PeerRowsModel::artworkSide, PeerRowsModel::artworkSide));
    EXPECT_EQ(QColor(art.pixel(4, 4)).red() > 200, true);
    processEventsUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_FALSE(decoration(1).isValid());

    EXPECT_FALSE(page.downloadButton()->isEnabled()); // nothing chosen yet
    page.tabs()->setCurrentWidget(page.albumList());
    page.albumList()->selectionModel()->select(page.albums()->index(0), QItemSelectionModel::Select);
    EXPECT_EQ(page.chosenFiles(), (QList<QUrl>{one, two}));
    ASSERT_TRUE(page.downloadButton()->isEnabled());
    QTest::mouseClick(page.downloadButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !kitchen.importer->confirmed.isEmpty(); }, slowMachineTimeout));
    QSet<QByteArray> received;
    for (const QString& name : QDir(kitchen.staging()).entryList(QDir::Files))
        received.insert(NearbyTest::readBytes(kitchen.staging() + u'/' + name));
    EXPECT_EQ(received, (QSet<QByteArray>{"first song", "second song"}));

    // Once the library is no longer open, nothing is asked of the device, and the user is told.
    TestSupport::HeardNotices heard;
    ASSERT_TRUE(processEventsUntil([&] { return !kitchen.manager->fileWorker().requestedPeer(); }, slowMachineTimeout));
    kitchen.manager->stopBrowsing();
    page.download({other});
    ASSERT_TRUE(processEventsUntil([&] { return !heard.all().empty(); }));
    EXPECT_EQ(heard.all().back().kind, Notice::Kind::requestRefused);
    EXPECT_FALSE(kitchen.manager->fileWorker().requestedPeer());
}

// The library opens on its sections with their counts and its playlists, under the device's standing and
// beside its menu; a section's row shows that section, and a playlist's row stands for its songs' files.
TEST_F(NearbySidebarPeersTest, TheLibraryOpensOnItsSectionsAndPlaylists)
{
    const QUrl one = study.song(QStringLiteral("Record/one.flac"), "first song");
    const QUrl two = study.song(QStringLiteral("Record/two.flac"), "second song");
    study.library->setPayload(QByteArray(R"({"version":1,"generatedAt":0,"sortedArtists":[[{"name":"Band"}]],"sortedAlbums":[[)"
                                         R"({"title":"Record","artistName":"Band","isCompilation":false}]],"sortedSongs":[[)") +
                              albumSong(QStringLiteral("One"), one, "Record") + "," + albumSong(QStringLiteral("Two"), two, "Record") +
                              R"(]],"playlists":[{"name":"Road","songs":[)" + albumSong(QStringLiteral("Two"), two, "Record") +
                              R"(]},{"name":"<b>Quiet</b>","songs":[]}]})");
    int menusMade = 0;
    PeerLibraryPage page(study.identity.fingerprint, peers, {}, {}, [&menusMade] {
        ++menusMade;
        return VeskKitCore::Menu::make(QString(), {VeskKitCore::MenuItem::make(QStringLiteral("Unpair"), {}, {})});
    });
    page.resize(600, 400);
    page.show();
    ASSERT_TRUE(processEventsUntil([&] { return page.state() != PeerLibraryPage::State::loading; }, slowMachineTimeout));
    ASSERT_EQ(page.state(), PeerLibraryPage::State::listed);

    const auto library = [](const char* key) { return VeskKitCore::localizedString(QString::fromLatin1(key), QStringLiteral("Library")); };
    const QList<QPair<QString, QString>> expected{
        {library("Artists"), DisplayUtilities::artistsString(1)}, {library("Albums"), DisplayUtilities::albumsString(1)},
        {library("Songs"), DisplayUtilities::songsString(2)},     {library("Playlists"), QString()},
        {QStringLiteral("Road"), DisplayUtilities::songsString(1)}, {QStringLiteral("<b>Quiet</b>"), DisplayUtilities::songsString(0)},
    };
    PeerLibraryRootModel& root = *page.root();
    ASSERT_EQ(root.rowCount(), expected.size());
    for (int row = 0; row < root.rowCount(); ++row) {
        EXPECT_EQ(root.data(root.index(row), Qt::AccessibleTextRole).toString(), expected[row].first) << row;
        EXPECT_EQ(root.data(root.index(row), PeerLibraryRootModel::subtitleRole).toString(), expected[row].second) << row;
    }
    EXPECT_FALSE(root.flags(root.index(3)).testFlag(Qt::ItemIsSelectable)); // the heading
    EXPECT_EQ(lines(*page.artists()), QStringList{QStringLiteral("Band")});
    EXPECT_EQ(page.artists()->rows().front().files, (QList<QUrl>{one, two}));

    EXPECT_EQ(page.standing()->text(), QStringLiteral("Paired"));
    EXPECT_TRUE(page.standing()->isVisible());
    ASSERT_TRUE(page.menuButton()->isVisible());
    ASSERT_TRUE(page.menuButton()->menu());
    EXPECT_EQ(page.menuButton()->menu()->actions().front()->text(), QStringLiteral("Unpair"));
    // A change of standing makes the menu afresh.
    const int made = menusMade;
    emit kitchen.manager->events().peerStatusChanged();
    EXPECT_TRUE(processEventsUntil([&] { return menusMade > made; }, slowMachineTimeout));

    // Return on a section's row shows that section.
    ASSERT_EQ(page.tabs()->currentWidget(), page.rootList());
    page.rootList()->setCurrentIndex(root.index(1));
    QTest::keyClick(page.rootList(), Qt::Key_Return);
    EXPECT_EQ(page.tabs()->currentWidget(), page.albumList());

    page.tabs()->setCurrentWidget(page.rootList());
    page.rootList()->selectionModel()->select(root.index(4), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(page.chosenFiles(), QList<QUrl>{two});
    EXPECT_TRUE(page.downloadButton()->isEnabled());
    page.rootList()->selectionModel()->select(root.index(0), QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(page.chosenFiles().isEmpty()); // a section's row is not downloaded
    EXPECT_FALSE(page.downloadButton()->isEnabled());
}

// A device that declined is asked again from the page itself, and its library shows once its user agrees.
TEST_F(NearbySidebarPeersTest, TryAgainAsksADeviceThatDeclinedOnceMore)
{
    stranger.user->accepts = false;
    stranger.library->setPayload(libraryText(wireSong("Shared", "Band", false)));
    PeerLibraryPage page(stranger.identity.fingerprint, peers, [](std::function<void()> work) { work(); });
    page.show();
    ASSERT_TRUE(processEventsUntil([&] { return page.state() == PeerLibraryPage::State::denied; }, slowMachineTimeout));
    EXPECT_TRUE(page.retryButton()->isHidden()); // not at once after the placeholder changed
    EXPECT_TRUE(page.standing()->isHidden());

    stranger.user->accepts = true;
    page.retryButton()->click(); // as once it is offered
    EXPECT_EQ(page.state(), PeerLibraryPage::State::loading);
    ASSERT_TRUE(processEventsUntil([&] { return page.state() == PeerLibraryPage::State::listed; }, slowMachineTimeout));
    EXPECT_EQ(lines(*page.songs()), QStringList{QStringLiteral("Shared — Band")});
    EXPECT_TRUE(page.stateLabel()->isHidden());
    EXPECT_TRUE(page.retryButton()->isHidden());
}

// A library open on this screen follows the device's own: songs added there show here without opening it
// again; once the device goes, its page says so and no longer lists what it had.
TEST_F(NearbySidebarPeersTest, AnOpenLibraryFollowsTheDevicesChangesAndIsNotShownOnceItGoes)
{
    study.library->setPayload(libraryText(wireSong("First", "Band", false)));
    PeerLibraryPage page(study.identity.fingerprint, peers, [](std::function<void()> work) { work(); });
    ASSERT_TRUE(processEventsUntil([&] { return page.state() != PeerLibraryPage::State::loading; }, slowMachineTimeout));
    ASSERT_EQ(lines(*page.songs()), QStringList{QStringLiteral("First — Band")});

    study.library->setPayload(libraryText(wireSong("First", "Band", false) + "," + wireSong("Second", "Band", false)));
    emit study.libraryEvents.changed(LibraryChangePayload::fullRefresh());
    EXPECT_TRUE(processEventsUntil([&] { return lines(*page.songs()).size() == 2; }, slowMachineTimeout)) << lines(*page.songs()).join(u'|').toStdString();
    EXPECT_EQ(page.state(), PeerLibraryPage::State::listed);

    study.manager->stopDiscovery();
    ASSERT_TRUE(processEventsUntil([&] { return page.state() == PeerLibraryPage::State::unavailable; }, slowMachineTimeout));
    EXPECT_TRUE(page.tabs()->isHidden());
    EXPECT_EQ(page.songs()->rowCount(), 0);
    EXPECT_FALSE(page.stateLabel()->isHidden());
}

// A stranger's library is opened only once its user agrees, after the code both screens show.
TEST_F(NearbySidebarPeersTest, AStrangersLibraryIsOpenedOnlyWhenItsUserAgrees)
{
    stranger.user->accepts = false;
    const std::size_t promptsBefore = stranger.user->seen.size();
    PeerLibraryPage page(stranger.identity.fingerprint, peers, {});
    EXPECT_TRUE(processEventsUntil([&] { return page.state() == PeerLibraryPage::State::denied; }, slowMachineTimeout));
    ASSERT_EQ(stranger.user->seen.size(), promptsBefore + 1);
    EXPECT_FALSE(stranger.user->seen.back().pairingCode.isEmpty());
    EXPECT_FALSE(stranger.manager->browsingPeer());
}

// A device whose certificate is not the one the other pinned for it is refused at once, and told why;
// the refusing user is told which device it was.
TEST_F(NearbySidebarPeersTest, ADeviceWhoseCertificateChangedIsRefusedAtOnceAndBothUsersAreTold)
{
    ASSERT_TRUE(processEventsUntil([&] { return stranger.peer(kitchen).has_value(); }, slowMachineTimeout));
    // The stranger knew the kitchen's identifier under another certificate (the kitchen was reinstalled).
    ASSERT_TRUE(stranger.list->bind(stranger.peer(kitchen)->uuid, study.identity.fingerprint));
    TestSupport::HeardNotices heard;
    const std::vector<Notice>& told = heard.all();
    const std::size_t asked = stranger.user->seen.size();
    PeerLibraryPage page(stranger.identity.fingerprint, peers, {});
    ASSERT_TRUE(processEventsUntil([&] { return page.state() != PeerLibraryPage::State::loading; }, slowMachineTimeout));
    EXPECT_EQ(page.state(), PeerLibraryPage::State::certificateChanged);
    EXPECT_FALSE(page.stateLabel()->isHidden());
    EXPECT_EQ(stranger.user->seen.size(), asked); // its user was not asked to share
    EXPECT_FALSE(stranger.manager->browsingPeer());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].detail.contains(stranger.peer(kitchen)->displayName));
}

// Browsing a stranger: the page waiting for its user's answer shows the code that user is shown.
TEST_F(NearbySidebarPeersTest, TheAskingSideShowsTheCodeTheOtherUserCompares)
{
    stranger.user->accepts = false;
    PeerLibraryPage page(stranger.identity.fingerprint, peers, {});
    ASSERT_EQ(page.state(), PeerLibraryPage::State::loading);
    const QString code = kitchen.manager->pairingCode(*kitchen.peer(stranger));
    ASSERT_EQ(code.size(), 6);
    EXPECT_TRUE(page.stateLabel()->text().contains(code));
    ASSERT_TRUE(processEventsUntil([&] { return page.state() == PeerLibraryPage::State::denied; }, slowMachineTimeout));
    EXPECT_EQ(stranger.user->seen.back().pairingCode, code);
    EXPECT_EQ(stranger.user->seen.back().fingerprint, kitchen.identity.fingerprint);

    // A paired device asks no one: no code.
    PeerLibraryPage paired(study.identity.fingerprint, peers, {});
    EXPECT_FALSE(paired.stateLabel()->text().contains(kitchen.manager->pairingCode(*kitchen.peer(study))));
}

// A decline is not the last word: choosing the device again, after another row, asks its user again on a
// new page. Its name heads the page once.
TEST_F(NearbySidebarPeersTest, ChoosingADeviceAgainAfterADeclineAsksAgainUnderOneHeading)
{
    stranger.user->accepts = false;
    const auto window = kitchenWindow();
    RegularContentViewController& content = *window;
    const QString strangerKey = SidebarPeers::key(stranger.identity.fingerprint);
    ASSERT_TRUE(processEventsUntil([&] { return content.sidebarModel()->rowForKey(strangerKey) >= 0; }, slowMachineTimeout));
    const std::size_t asked = stranger.user->seen.size();
    content.select(strangerKey);
    QPointer<PeerLibraryPage> first = qobject_cast<PeerLibraryPage*>(content.panes()->current()->viewController(0));
    ASSERT_TRUE(first);
    ASSERT_TRUE(processEventsUntil([&] { return first->state() == PeerLibraryPage::State::denied; }, slowMachineTimeout));
    EXPECT_EQ(stranger.user->seen.size(), asked + 1);

    // The name is drawn once: by the pane's title (in its bar, or large above it), not again by the page.
    const QString name = kitchen.peer(stranger)->displayName;
    int drawn = 0;
    for (const QLabel* label : content.panes()->current()->findChildren<QLabel*>())
        drawn += label->isVisible() && label->text() == name;
    for (const VeskKit::LargeTitleLabel* title : content.panes()->current()->findChildren<VeskKit::LargeTitleLabel*>())
        drawn += title->isVisible() && title->text() == name;
    for (const VeskKit::BarTitleLabel* title : content.panes()->current()->findChildren<VeskKit::BarTitleLabel*>())
        drawn += title->isVisible() && title->opacity() > 0 && title->text() == name;
    EXPECT_EQ(drawn, 1);

    content.select(QStringLiteral("Songs"));
    content.select(strangerKey);
    auto* second = qobject_cast<PeerLibraryPage*>(content.panes()->current()->viewController(0));
    ASSERT_TRUE(second);
    EXPECT_NE(second, first.data());
    EXPECT_TRUE(processEventsUntil([&] { return stranger.user->seen.size() == asked + 2; }, slowMachineTimeout));
    EXPECT_TRUE(processEventsUntil([&] { return second->state() == PeerLibraryPage::State::denied; }, slowMachineTimeout));
}

// Shared the second time: the page made anew lists the library, and the declined page, which goes only
// after the new one asked, does not end the new browse as it goes.
TEST_F(NearbySidebarPeersTest, ADeviceSharingWhenAskedAgainAfterADeclineIsListed)
{
    stranger.library->setPayload(libraryText(wireSong("Shared", "Band", false)));
    stranger.user->accepts = false;
    const auto window = kitchenWindow();
    RegularContentViewController& content = *window;
    const QString strangerKey = SidebarPeers::key(stranger.identity.fingerprint);
    ASSERT_TRUE(processEventsUntil([&] { return content.sidebarModel()->rowForKey(strangerKey) >= 0; }, slowMachineTimeout));
    content.select(strangerKey);
    QPointer<PeerLibraryPage> first = qobject_cast<PeerLibraryPage*>(content.panes()->current()->viewController(0));
    ASSERT_TRUE(first);
    ASSERT_TRUE(processEventsUntil([&] { return first->state() == PeerLibraryPage::State::denied; }, slowMachineTimeout));

    stranger.user->accepts = true;
    content.select(QStringLiteral("Songs"));
    content.select(strangerKey);
    QPointer<PeerLibraryPage> second = qobject_cast<PeerLibraryPage*>(content.panes()->current()->viewController(0));
    ASSERT_TRUE(second);
    // The old pane goes by deleteLater, which a plain event pass here would not run.
    ASSERT_TRUE(processEventsUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return first.isNull();
    }, slowMachineTimeout));
    EXPECT_TRUE(processEventsUntil([&] { return second && second->state() == PeerLibraryPage::State::listed; }, slowMachineTimeout))
        << (second ? int(second->state()) : -1);
    EXPECT_EQ(lines(*second->songs()), QStringList{QStringLiteral("Shared — Band")});
    ASSERT_TRUE(kitchen.manager->browsedPeer());
    EXPECT_EQ(kitchen.manager->browsedPeer()->fingerprint, stranger.identity.fingerprint);
}

// A pairing the other user declines is told to the user who asked, who can ask again; accepted, the two pair.
TEST_F(NearbySidebarPeersTest, ADeclinedPairingIsToldAndCanBeAskedAgain)
{
    ASSERT_TRUE(processEventsUntil([&] { return kitchen.peer(stranger).has_value(); }, slowMachineTimeout));
    const Multipeer::Peer other = *kitchen.peer(stranger);
    TestSupport::HeardNotices heard;
    const std::vector<Notice>& told = heard.all();
    stranger.user->accepts = false;
    kitchen.manager->pair(other);
    ASSERT_TRUE(processEventsUntil([&] { return !told.empty(); }, slowMachineTimeout));
    EXPECT_EQ(told[0].kind, Notice::Kind::requestRefused);
    EXPECT_TRUE(told[0].text.contains(other.displayName)) << told[0].text.toStdString();
    EXPECT_EQ(kitchen.manager->status(other), Multipeer::Status::none);

    stranger.user->accepts = true;
    kitchen.manager->pair(other);
    EXPECT_TRUE(processEventsUntil([&] { return kitchen.manager->status(other) == Multipeer::Status::paired; }, slowMachineTimeout));
    EXPECT_EQ(told.size(), 1u);
}

// A device that goes takes its questions with it.
TEST_F(NearbySidebarPeersTest, TheQuestionsOfADeviceThatGoesAreClosed)
{
    auto visitor = std::make_unique<ManagedDevice>(QStringLiteral("Visitor"));
    kitchen.manager->addPeer({QStringLiteral("127.0.0.1"), visitor->port});
    ASSERT_TRUE(processEventsUntil([&] { return kitchen.peer(*visitor).has_value(); }, slowMachineTimeout));
    const QString fingerprint = visitor->identity.fingerprint;
    visitor.reset();
    EXPECT_TRUE(processEventsUntil([&] {
        return std::find(kitchen.user->dismissedFor.begin(), kitchen.user->dismissedFor.end(), fingerprint) != kitchen.user->dismissedFor.end();
    }, slowMachineTimeout));
}

// A device that goes while its library is shown leaves the user on its page, not on another screen.
TEST_F(NearbySidebarPeersTest, ADeviceThatGoesLeavesTheUserOnItsPage)
{
    // The visitor comes to the kitchen, so the kitchen lists it only while it is connected.
    auto visitor = std::make_unique<ManagedDevice>(QStringLiteral("Visitor"));
    visitor->manager->addPeer({QStringLiteral("127.0.0.1"), kitchen.port});
    const auto window = kitchenWindow();
    RegularContentViewController& content = *window;
    const QString key = SidebarPeers::key(visitor->identity.fingerprint);
    ASSERT_TRUE(processEventsUntil([&] { return content.sidebarModel()->rowForKey(key) >= 0; }, slowMachineTimeout));
    content.select(key);
    QPointer<PeerLibraryPage> page = qobject_cast<PeerLibraryPage*>(content.panes()->current()->viewController(0));
    ASSERT_TRUE(page);
    ASSERT_TRUE(processEventsUntil([&] { return page->state() != PeerLibraryPage::State::loading; }, slowMachineTimeout));
    visitor.reset();
    ASSERT_TRUE(processEventsUntil([&] { return content.sidebarModel()->rowForKey(key) < 0; }, slowMachineTimeout));
    processEventsUntil([] { return false; }, std::chrono::milliseconds(100));
    ASSERT_TRUE(page);
    EXPECT_EQ(content.panes()->current()->viewController(0), page.data());
    EXPECT_TRUE(page->isVisible());
}

// Two devices that have never met: the stranger is listed, and its row's menu pairs with it once both
// users agree; the paired device's row offers nothing.
TEST_F(NearbySidebarPeersTest, AFoundStrangersRowOffersPairingWhichBothUsersConfirm)
{
    const auto window = kitchenWindow();
    RegularContentViewController& content = *window;
    const QString strangerKey = SidebarPeers::key(stranger.identity.fingerprint);
    ASSERT_TRUE(processEventsUntil([&] { return content.sidebarModel()->rowForKey(strangerKey) >= 0; }, slowMachineTimeout));
    const auto menuAt = [&content](const QString& key) {
        const QRect rect = content.sidebar()->visualRect(content.sidebarModel()->index(content.sidebarModel()->rowForKey(key)));
        return content.showRowMenu(rect.center());
    };
    EXPECT_FALSE(menuAt(SidebarPeers::key(study.identity.fingerprint))); // paired
    QMenu* menu = menuAt(strangerKey);
    ASSERT_TRUE(menu);
    const QString pairTitle = VeskKitCore::localizedString("Multipeer.Pair.Begin", "Multipeer").arg(kitchen.peer(stranger)->displayName);
    QAction* pair = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == pairTitle)
            pair = action;
    ASSERT_TRUE(pair);
    const std::size_t kitchenAsked = kitchen.user->seen.size();
    const std::size_t strangerAsked = stranger.user->seen.size();
    pair->trigger();
    ASSERT_TRUE(processEventsUntil([&] { return kitchen.list->status(stranger.identity.fingerprint) == Multipeer::Status::paired; },
                                   slowMachineTimeout));
    EXPECT_TRUE(processEventsUntil([&] { return stranger.list->status(kitchen.identity.fingerprint) == Multipeer::Status::paired; },
                                   slowMachineTimeout));
    // Each user was asked once, with the same code.
    ASSERT_EQ(kitchen.user->seen.size(), kitchenAsked + 1);
    ASSERT_EQ(stranger.user->seen.size(), strangerAsked + 1);
    EXPECT_FALSE(kitchen.user->seen.back().pairingCode.isEmpty());
    EXPECT_EQ(kitchen.user->seen.back().pairingCode, stranger.user->seen.back().pairingCode);
}

// With syncing offered, every device's row can set it up: a paired one edits it, another pairs first;
// the sheet is the window's. A device's page carries the sync card above its library.
TEST_F(NearbySidebarPeersTest, RowsOfferToSetUpSyncAndThePageCarriesTheCard)
{
    std::vector<QString> asked;
    std::vector<QString> cards;
    const auto window = kitchenWindow([&](PageFactories& pages) {
        pages.syncSetup = [&asked](const QString& fingerprint, const WindowServices&) -> QWidget* {
            asked.push_back(fingerprint);
            auto* sheet = new QDialog;
            sheet->setObjectName(QStringLiteral("setUpSheet"));
            return sheet;
        };
        pages.syncHeader = [&cards](const QString& fingerprint, const WindowServices&) -> QWidget* {
            cards.push_back(fingerprint);
            auto* card = new QLabel(QStringLiteral("sync card"));
            card->setObjectName(QStringLiteral("syncCard"));
            return card;
        };
    });
    RegularContentViewController& content = *window;
    const QString strangerKey = SidebarPeers::key(stranger.identity.fingerprint);
    const QString studyKey = SidebarPeers::key(study.identity.fingerprint);
    ASSERT_TRUE(
        processEventsUntil([&] { return content.sidebarModel()->rowForKey(strangerKey) >= 0; }, slowMachineTimeout));
    const auto entry = [&content](const QString& key, const char* title) -> QAction* {
        const QRect rect =
            content.sidebar()->visualRect(content.sidebarModel()->index(content.sidebarModel()->rowForKey(key)));
        QMenu* menu = content.showRowMenu(rect.center());
        if (!menu)
            return nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == VeskKitCore::localizedString(title, "Multipeer"))
                return action;
        return nullptr;
    };
    QAction* edit = entry(studyKey, "SetUpSync.Menu.Edit");
    ASSERT_TRUE(edit);
    edit->trigger();
    ASSERT_EQ(asked, std::vector<QString>{study.identity.fingerprint});
    auto* sheet = content.window()->findChild<QDialog*>(QStringLiteral("setUpSheet"));
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    sheet->close();
    QAction* setUp = entry(strangerKey, "SetUpSync.Menu.SetUp");
    ASSERT_TRUE(setUp);
    setUp->trigger();
    EXPECT_EQ(asked.back(), stranger.identity.fingerprint);

    content.select(studyKey);
    auto* page = qobject_cast<PeerLibraryPage*>(content.panes()->current()->viewController(0));
    ASSERT_TRUE(page);
    EXPECT_EQ(cards, std::vector<QString>{study.identity.fingerprint});
    EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("syncCard")));
}

// Wherever the window lists a device, the sidebar or the compact More screen, its menu sets up syncing
// and opens the transfers list, each a sheet of the window.
TEST_F(NearbySidebarPeersTest, EveryLayoutsDeviceMenuSetsUpSyncAndOpensTheTransfers)
{
    QStringList opened;
    const auto more = [&opened](PageFactories& pages) {
        pages.syncSetup = [&opened](const QString& fingerprint, const WindowServices&) -> QWidget* {
            opened << QStringLiteral("sync ") + fingerprint;
            return new QDialog;
        };
        pages.transfers = [&opened](const WindowServices&) -> QWidget* {
            opened << QStringLiteral("transfers");
            return new QDialog;
        };
    };
    // Each layout: its screen, and the menu of a device's row.
    struct Layout {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
        std::function<QMenu*(QWidget*, const QString& key)> menu;
    };
    const std::vector<Layout> layouts = {
        {"sidebar", [&] { return std::unique_ptr<QWidget>(kitchenWindow(more).release()); },
         [](QWidget* screen, const QString& key) -> QMenu* {
             auto* content = static_cast<RegularContentViewController*>(screen);
             const int row = content->sidebarModel()->rowForKey(key);
             return row < 0 ? nullptr
                            : content->showRowMenu(content->sidebar()->visualRect(content->sidebarModel()->index(row)).center());
         }},
        {"compact", [&] {
             auto screen = std::make_unique<CompactMoreScreen>(kitchenServices(more), std::vector<LibrarySection>{});
             screen->resize(420, 900);
             screen->show();
             return std::unique_ptr<QWidget>(screen.release());
         },
         [](QWidget* screen, const QString& key) -> QMenu* {
             auto* compact = static_cast<CompactMoreScreen*>(screen);
             const int row = compact->model()->rowForKey(key);
             return row < 0 ? nullptr : compact->showRowMenu(compact->list()->visualRect(compact->model()->index(row)).center());
         }},
    };
    struct Entry {
        const ManagedDevice* device;
        const char* title;
        QString opens;
    };
    const std::vector<Entry> entries = {
        {&study, "SetUpSync.Menu.Edit", QStringLiteral("sync ") + study.identity.fingerprint},
        {&stranger, "SetUpSync.Menu.SetUp", QStringLiteral("sync ") + stranger.identity.fingerprint},
        {&study, "Transfers.Menu", QStringLiteral("transfers")},
        {&stranger, "Transfers.Menu", QStringLiteral("transfers")},
    };
    for (const Layout& layout : layouts) {
        const std::unique_ptr<QWidget> screen = layout.make();
        for (const Entry& entry : entries) {
            SCOPED_TRACE(std::string(layout.name) + " " + entry.title + " " + entry.device->identity.fingerprint.toStdString());
            const QString key = SidebarPeers::key(entry.device->identity.fingerprint);
            QMenu* menu = nullptr;
            ASSERT_TRUE(processEventsUntil([&] { return (menu = layout.menu(screen.get(), key)) != nullptr; }, slowMachineTimeout));
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions())
                if (action->text() == VeskKitCore::localizedString(entry.title, "Multipeer"))
                    chosen = action;
            ASSERT_TRUE(chosen);
            opened.clear();
            chosen->trigger();
            EXPECT_EQ(opened, QStringList{entry.opens});
            const QList<QDialog*> sheets = screen->window()->findChildren<QDialog*>(QString(), Qt::FindDirectChildrenOnly);
            ASSERT_EQ(sheets.size(), 1);
            EXPECT_TRUE(sheets.front()->isVisible());
            EXPECT_EQ(sheets.front()->windowModality(), Qt::WindowModal);
            delete sheets.front();
            menu->close();
        }
    }
}

// A subscription may begin by trusting a device, so a stranger's row offers the sync entries beside
// pairing and trusting; a paired device's row offers them alone.
TEST_F(NearbySidebarPeersTest, EveryRowNotBlockedOffersItsSyncEntries)
{
    std::vector<QString> askedFor;
    syncEntries = [&askedFor](const Multipeer::Peer& peer) {
        askedFor.push_back(peer.fingerprint);
        return VeskKitCore::Menu::Children{
            VeskKitCore::MenuItem::make(QStringLiteral("Subscribe Probe"), QIcon(), [](VeskKitCore::MenuItem&) {})};
    };
    const auto window = kitchenWindow();
    RegularContentViewController& content = *window;
    const QString strangerKey = SidebarPeers::key(stranger.identity.fingerprint);
    ASSERT_TRUE(
        processEventsUntil([&] { return content.sidebarModel()->rowForKey(strangerKey) >= 0; }, slowMachineTimeout));
    const auto titles = [&content](const QString& key) {
        const QRect rect =
            content.sidebar()->visualRect(content.sidebarModel()->index(content.sidebarModel()->rowForKey(key)));
        QStringList found;
        if (QMenu* menu = content.showRowMenu(rect.center()))
            for (QAction* action : menu->actions())
                found << action->text();
        return found;
    };
    const QStringList stranger = titles(strangerKey);
    EXPECT_TRUE(stranger.contains(QStringLiteral("Subscribe Probe"))) << stranger.join(u'|').toStdString();
    EXPECT_GT(stranger.size(), 1) << "the ways to trust or pair stay";
    EXPECT_EQ(titles(SidebarPeers::key(study.identity.fingerprint)), QStringList{QStringLiteral("Subscribe Probe")});
    EXPECT_EQ(askedFor.size(), 2u);
}

// A device discovery cannot reach is added by its address from the File menu.
TEST_F(NearbySidebarPeersTest, ADeviceIsAddedByAddressFromTheFileMenu)
{
    ManagedDevice far{QStringLiteral("Far")};
    QWidget window;
    window.show();
    VeskKitCore::Defaults::setBool(true, DefaultsKey::enableMultipeer());
    MenuActions::Services services;
    services.dialogParent = &window;
    services.nearbyManager = [this] { return kitchen.manager; };
    const auto actions = std::make_shared<MenuActions>(services);
    ASSERT_TRUE(actions->answers(MenuCommand::addNearbyDevice));
    actions->perform(MenuCommand::addNearbyDevice);
    QPointer<QInputDialog> dialog = window.findChild<QInputDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    dialog->setTextValue(QStringLiteral("127.0.0.1:99999")); // no port: asked again
    dialog->accept();
    EXPECT_TRUE(dialog && dialog->isVisible());
    dialog->setTextValue(QStringLiteral("127.0.0.1:%1").arg(far.port));
    dialog->accept();
    EXPECT_TRUE(processEventsUntil([&] { return kitchen.peer(far).has_value(); }, slowMachineTimeout));
    // Without sharing on, there is no one to add.
    VeskKitCore::Defaults::setBool(false, DefaultsKey::enableMultipeer());
    EXPECT_FALSE(actions->answers(MenuCommand::addNearbyDevice));
}

TEST_F(NearbySidebarPeersTest, TheSidebarListsEveryFoundDeviceAndKeepsAnUnpairedOne)
{
    const auto window = kitchenWindow();
    RegularContentViewController& content = *window;
    const QString studyKey = SidebarPeers::key(study.identity.fingerprint);
    ASSERT_TRUE(processEventsUntil([&] { return content.sidebarModel()->rowForKey(studyKey) >= 0; }, slowMachineTimeout));
    EXPECT_GE(content.sidebarModel()->rowForKey(SidebarPeers::key(stranger.identity.fingerprint)), 0);
    const int row = content.sidebarModel()->rowForKey(studyKey);
    EXPECT_EQ(content.sidebarModel()->index(row).data(Qt::DisplayRole).toString(), kitchen.peer(study)->displayName);
    content.select(studyKey); // the row opens the device's library
    auto* library = qobject_cast<PeerLibraryPage*>(content.panes()->current()->viewController(0));
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(processEventsUntil([&] { return library->state() == PeerLibraryPage::State::unreadable; }, slowMachineTimeout));

    kitchen.manager->revoke(Multipeer::Status::paired, *kitchen.peer(study));
    processEventsUntil([&] { return kitchen.list->status(study.identity.fingerprint) != Multipeer::Status::paired; }, slowMachineTimeout);
    EXPECT_GE(content.sidebarModel()->rowForKey(studyKey), 0); // still found, so still listed
}

// "Try Again" is offered only a while after the placeholder last changed, so a tap meant for what stood
// there before cannot ask again; asking again hides it for as long.
TEST(PeerLibraryRetryTest, TryAgainIsOfferedOnlyAWhileAfterThePlaceholderChanged)
{
    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    // Nearby sharing is off: there is no device to ask.
    auto peers = std::make_shared<NearbySidebarPeers>([] { return std::shared_ptr<Multipeer::MultipeerManager>(); });
    PeerLibraryPage page(QStringLiteral("AB:CD"), peers, {});
    page.show();
    ASSERT_EQ(page.state(), PeerLibraryPage::State::unavailable);
    for (int asked = 0; asked < 2; ++asked) {
        EXPECT_TRUE(page.retryButton()->isHidden()) << asked;
        time.advanceSeconds(PeerLibraryPage::retryDelay - 0.1);
        EXPECT_TRUE(page.retryButton()->isHidden()) << asked;
        time.advanceSeconds(0.2);
        ASSERT_TRUE(page.retryButton()->isVisible()) << asked;
        QTest::mouseClick(page.retryButton(), Qt::LeftButton);
        EXPECT_EQ(page.state(), PeerLibraryPage::State::unavailable);
    }
    EXPECT_TRUE(page.retryButton()->isHidden());
}

} // namespace
