/*
 * Drives the live main window through several wide arrangements, grabs each, then builds the
 * compact More page on its own. The window belongs to the caller and is used again afterwards, so
 * the column is hidden, the artwork dropped and the size restored along the way. The device page
 * depends on the caller's sidebar having a device with the fingerprint f1.
 */
#include "Tolva/Pictures/WindowLayoutPictures.h"

#include "Tolva/Compact/CompactScreens.h"
#include "Tolva/Compact/WindowLayoutSwitch.h"
#include "Tolva/Window/MainWindow.h"
#include "Tolva/Window/RegularContentViewController.h"
#include "Tolva/Window/RegularLayoutController.h"
#include "Tolva/Common/SidebarPeers.h"
#include "Tolva/Window/UpNextColumn.h"
#include "Tolva/Window/WindowBackdrop.h"

#include "TolvaUI/Pictures/Fixture.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <memory>

using namespace Tolva;

namespace Pictures {

namespace {

// Runs the event loop and the workers until `done` or the time is up.
void pump(int milliseconds, const std::function<bool()>& done = [] { return false; })
{
    // done is tested before each pass, so a condition already met returns at once; the default one
    // uses up the whole time. The clock is read between passes, so a long wait for the workers can
    // run past the limit.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) {
        VeskKitCore::waitForBackgroundWork();
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
}

} // namespace

void saveWindowLayoutPictures(MainWindow& window, const QString& prefix, const std::function<void(QWidget*, const QString&)>& save)
{
    TOLVA_ASSERT_MAIN_THREAD();
    window.layoutSwitch()->setForcedSizeClass(std::nullopt);
    RegularLayoutController* regular = window.regularLayout();
    RegularContentViewController* content = regular->content();
    const QSize size = window.size();
    regular->backdrop()->setArtwork(cover(3, 600));
    // The artwork need not be there at once: up to five seconds are given for it, and the grab
    // goes ahead either way.
    pump(5000, [backdrop = regular->backdrop()] { return backdrop->hasPicture(); });
    content->select(RegularContentViewController::songsKey);
    content->upNext()->showColumn();
    save(&window, prefix + QStringLiteral("backdrop-upnext.png"));
    content->upNext()->hideColumn();

    // Wide enough for three panes: the only one leaves room beside it.
    window.resize(1700, 900);
    save(&window, prefix + QStringLiteral("wide-one-pane.png"));
    window.resize(size);

    content->select(SidebarPeers::key(QStringLiteral("f1")));
    save(&window, prefix + QStringLiteral("peer-library.png"));
    content->select(RegularContentViewController::songsKey);
    regular->backdrop()->setArtwork(QImage());

    // The compact More page as the compact layout asks for it, at the compact width.
    std::unique_ptr<QWidget> more(CompactScreens::more({LibrarySection::genres, LibrarySection::years}, WindowServices{}));
    // This widget has no parent to inherit from, so it is given the window's palette.
    more->setPalette(window.palette());
    more->resize(MainWindow::minimumWindowSize.width(), 720);
    more->show();
    pump(1000);
    save(more.get(), prefix + QStringLiteral("compact-more.png"));
    more.reset();
    window.layoutSwitch()->setForcedSizeClass(std::nullopt);
    window.resize(size);
    QCoreApplication::processEvents();
}

} // namespace Pictures
