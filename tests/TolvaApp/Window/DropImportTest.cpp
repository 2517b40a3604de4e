// Drops on the window import only local files and folders, and say so when refusing the rest.
#include "Tolva/Window/DropImport.h"
#include "Tolva/Window/RegularLayoutController.h"

#include "Support/HeardNotices.h"

#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include <QMimeData>
#include <QDropEvent>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;

// An address as raw text, and whether it may be imported; false means that it must turn up among
// the refused ones.
struct DropCase {
    const char* url;
    bool imported;
};

class DropRoutingTest : public ::testing::TestWithParam<DropCase> {};

TEST_P(DropRoutingTest, OnlyLocalFilesAndFoldersAreImported)
{
    const QUrl url(QString::fromUtf8(GetParam().url));
    // A single address goes in, so the sizes below show that it lands in exactly one of the two
    // lists and is never dropped silently.
    const DropImport::Routing routing = DropImport::route({url});
    EXPECT_EQ(routing.localPaths.size(), GetParam().imported ? 1 : 0);
    EXPECT_EQ(routing.refused.size(), GetParam().imported ? 0 : 1);
    if (GetParam().imported) {
        EXPECT_EQ(routing.localPaths.front(), url.toLocalFile()); // in place, never a staged copy
    }
}

// A file address is not enough: %00 decodes to a null character, which no path can hold, so that
// one is refused. A network share counts as remote, and the empty address is refused as well.
INSTANTIATE_TEST_SUITE_P(Urls, DropRoutingTest,
                         ::testing::Values(DropCase{"file:///home/me/Music/a.flac", true},
                                           DropCase{"file:///home/me/Music/", true},
                                           DropCase{"file:///home/me/Music/../b%20c.mp3", true},
                                           DropCase{"https://example.com/song.mp3", false},
                                           DropCase{"smb://nas/music/a.mp3", false},
                                           DropCase{"tolva://openPlayer", false},
                                           DropCase{"file:///home/me/a%00b.mp3", false},
                                           DropCase{"", false}));

class DropOnWindowTest : public ::testing::Test {
protected:
    DropOnWindowTest()
    {
        // Runs background work on the spot, so a drop's work is not left on another thread when
        // the checks begin.
        services.inBackground = [](std::function<void()> work) { work(); };
        services.importFiles = [this](const QStringList& paths) { imported << paths; };
    }

    void drop(QWidget& target, const QList<QUrl>& urls)
    {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&target, &enter);
        // Qt delivers a drop just to a widget that accepted the drag, so the helper keeps to that
        // order. A failure here leaves the helper, not the calling test.
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&target, &dropped);
        time.runPending();
    }

    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    WindowServices services;
    // Paths are appended flat, in the order in which importFiles received them.
    QStringList imported;
    TestSupport::HeardNotices heard;
    // Refers to the list inside heard, so it must be declared after it, and it shows notices that
    // arrive later.
    const std::vector<Notice>& notices = heard.all();
};

TEST_F(DropOnWindowTest, ADropImportsItsLocalItemsTogetherAndRefusesTheRestWithANotice)
{
    RegularLayoutController layout(services);
    layout.resize(900, 600);
    drop(layout, {QUrl::fromLocalFile(QStringLiteral("/music/a/one.flac")), QUrl(QStringLiteral("https://example.com/x.mp3")),
                  QUrl::fromLocalFile(QStringLiteral("/music/b"))});
    EXPECT_EQ(imported, (QStringList{"/music/a/one.flac", "/music/b"}));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices.front().kind, Notice::Kind::requestRefused);
    EXPECT_TRUE(notices.front().text.contains(QStringLiteral("https://example.com/x.mp3")));
}

TEST_F(DropOnWindowTest, ADropOfOnlyRemoteAddressesImportsNothing)
{
    RegularLayoutController layout(services);
    // The helper insists that the drag is accepted, so even a drag with nothing to import is
    // taken, which lets the refusal be told by a notice.
    drop(layout, {QUrl(QStringLiteral("https://example.com/x.mp3"))});
    EXPECT_TRUE(imported.isEmpty());
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(DropOnWindowTest, DataWithoutAddressesIsNotAccepted)
{
    RegularLayoutController layout(services);
    QMimeData data;
    // Text that looks like a path is still not an address, so the drag must be left unaccepted.
    data.setText(QStringLiteral("/music/a.flac"));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    enter.setAccepted(false);
    QCoreApplication::sendEvent(&layout, &enter);
    EXPECT_FALSE(enter.isAccepted());
}

} // namespace
