#include "Tolva/Compact/CompactMoreScreen.h"
#include "Tolva/Compact/CompactMoreTopBar.h"
#include "Tolva/Window/SidebarPeers.h"

#include "../Browse/BrowseTesting.h"
#include "WithListManager.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QListView>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;
using Kind = SidebarItem::Kind;

QStringList titlesOf(const std::vector<SidebarItem>& items)
{
    QStringList titles;
    for (const SidebarItem& item : items)
        titles << (item.isDestination() ? item.title : QStringLiteral("# ") + item.title);
    return titles;
}

QString settingsText(const char* key)
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QStringLiteral("Settings"));
}

TEST(CompactMoreRowsTest, ConnectionsComeFirstThenTheFurtherSectionsAndTheUtilityLists)
{
    SidebarContent content;
    content.peers = {{Kind::peer, "Desk", SidebarPeers::key("f1"), {}}};
    content.folderSources = {{Kind::folderSource, "Records", "F1", {}}};
    content.utilityLists = {{Kind::utilityList, "History", "smart:History", {}}};
    const QString genres = VeskKitCore::localizedString(QStringLiteral("Genres"), QStringLiteral("Library"));
    EXPECT_EQ(titlesOf(CompactMoreScreen::itemsFor({LibrarySection::genres}, content)),
              (QStringList{"# " + settingsText("Settings.Connections"), "Desk", "Records", "# " + settingsText("Library"), genres, "History"}));
    // Without connections there is no Connections heading; with nothing at all, no rows.
    content.peers.clear();
    content.folderSources.clear();
    EXPECT_EQ(titlesOf(CompactMoreScreen::itemsFor({}, content)), (QStringList{"# " + settingsText("Library"), "History"}));
    EXPECT_TRUE(CompactMoreScreen::itemsFor({}, {}).empty());
}

class FakeTrustedPeers : public SidebarPeerSource {
public:
    std::vector<Multipeer::Peer> listedPeers() const override { return peers; }
    void sendFiles(const QList<QUrl>&, const QString&) override {}
    std::vector<Multipeer::Peer> peers;
};

class RecordingNavigator : public NavigationDelegate {
public:
    void show(QWidget* screen) override { shown.emplace_back(screen); }
    void show(QWidget* screen, const QVariant&) override { show(screen); }
    void show(QWidget* screen, const QVariant&, QWidget*) override { show(screen); }
    void showArtist(const ArtistPtr&) override {}
    void showAlbum(const AlbumPtr&) override {}
    void showAlbum(const AlbumPtr&, const QImage&) override {}
    std::vector<std::unique_ptr<QWidget>> shown;
};

class CompactMoreScreenTest : public BrowseTesting::BrowseFixture {
protected:
    void SetUp() override
    {
        BrowseFixture::SetUp();
        auto peers = std::make_shared<FakeTrustedPeers>();
        Multipeer::Peer desk;
        desk.displayName = QStringLiteral("<b>Desk</b>");
        desk.fingerprint = QStringLiteral("f1");
        peers->peers = {desk};
        services.peers = peers;
        auto pages = std::make_shared<PageFactories>();
        pages->peerLibrary = [this](const QString& fingerprint, const WindowServices&) {
            opened << QStringLiteral("peer ") + fingerprint;
            return new QWidget;
        };
        pages->playlist = [this](const QString& key, const WindowServices&) {
            opened << QStringLiteral("list ") + key;
            return new QWidget;
        };
        services.pages = pages;
        screen = std::make_unique<CompactMoreScreen>(services, std::vector<LibrarySection>{LibrarySection::genres});
        screen->setNavigationDelegate(navigator);
        screen->resize(420, 700);
        screen->show();
        finishWork();
    }
    void TearDown() override
    {
        screen.reset();
        BrowseFixture::TearDown();
    }

    int rowOf(const QString& key) const { return screen->model()->rowForKey(key); }

    std::unique_ptr<CompactMoreScreen> screen;
    std::shared_ptr<RecordingNavigator> navigator = std::make_shared<RecordingNavigator>();
    QStringList opened;
};

TEST_F(CompactMoreScreenTest, ATrustedDeviceIsListedUnderConnectionsAndOpensItsLibraryByClickOrReturn)
{
    const int row = rowOf(SidebarPeers::key("f1"));
    ASSERT_EQ(row, 1);
    EXPECT_EQ(screen->model()->items()[0].title, settingsText("Settings.Connections"));
    EXPECT_EQ(screen->model()->data(screen->model()->index(row), Qt::DisplayRole).toString(), QStringLiteral("<b>Desk</b>"));
    ASSERT_NE(screen->topBar(), nullptr);

    const QRect rect = screen->list()->visualRect(screen->model()->index(row));
    QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {}, rect.center());
    screen->list()->setCurrentIndex(screen->model()->index(row));
    QTest::keyClick(screen->list(), Qt::Key_Return);
    EXPECT_EQ(opened, (QStringList{"peer f1", "peer f1"}));
    EXPECT_EQ(navigator->shown.size(), 2u);

    // A heading opens nothing; a device no longer trusted leaves the list once it is read again.
    screen->open(0);
    EXPECT_EQ(navigator->shown.size(), 2u);
    std::static_pointer_cast<FakeTrustedPeers>(services.peers)->peers.clear();
    screen->reload();
    finishWork();
    EXPECT_EQ(rowOf(SidebarPeers::key("f1")), -1);
}

class CompactMoreUtilityListTest : public WithListManager<CompactMoreScreenTest> {};

TEST_F(CompactMoreUtilityListTest, TheLibrarysShownUtilityListsOpenTheirPageAndOfferHide)
{
    int row = -1;
    for (std::size_t i = 0; i < screen->model()->items().size() && row < 0; ++i)
        if (screen->model()->items()[i].kind == Kind::utilityList)
            row = int(i);
    ASSERT_GE(row, 0);
    const QString key = screen->model()->items()[std::size_t(row)].key;
    screen->open(row);
    EXPECT_EQ(opened, QStringList{"list " + key});
    QMenu* menu = screen->showRowMenu(screen->list()->visualRect(screen->model()->index(row)).center());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), VeskKitCore::localizedString(QStringLiteral("Hide"), QStringLiteral("Library")));
    menu->close();
    // A section's row has no menu.
    EXPECT_EQ(screen->showRowMenu(screen->list()->visualRect(screen->model()->index(rowOf("Genres"))).center()), nullptr);
}

} // namespace
