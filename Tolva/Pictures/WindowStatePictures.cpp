/*
 * Takes the main window through three temporary states and grabs each: a pushed second pane, the
 * inspector column and full-screen artwork. Each change is followed by a run of the event loop
 * before the grab, and is taken back later. The album pane is still open in the inspector picture,
 * as goBack comes after the column is hidden.
 */
#include "Tolva/Pictures/WindowStatePictures.h"

#include "Tolva/Compact/CompactScreens.h"
#include "Tolva/Compact/WindowLayoutSwitch.h"
#include "Tolva/Window/FullScreenArtwork.h"
#include "Tolva/Window/InspectorColumn.h"
#include "Tolva/Window/MainWindow.h"
#include "Tolva/Window/PaneStacks.h"
#include "Tolva/Window/RegularContentViewController.h"
#include "Tolva/Window/RegularLayoutController.h"

#include "VeskKit/Pane/PaneNavigationController.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QCoreApplication>

using namespace Tolva;

namespace Pictures {

void saveWindowStatePictures(MainWindow& window, const QString& prefix, const std::function<void(QWidget*, const QString&)>& save)
{
    TOLVA_ASSERT_MAIN_THREAD();
    window.layoutSwitch()->setForcedSizeClass(std::nullopt);
    RegularContentViewController* content = window.regularLayout()->content();
    content->select(RegularContentViewController::songsKey);
    VeskKit::PaneNavigationController* stack = content->panes()->current();
    // Has to be set before the push below; index 0 is the first pane, Songs.
    stack->programmaticPushOriginIndex = 0;
    content->panes()->push(CompactScreens::album(nullptr, WindowServices{}));
    QCoreApplication::processEvents();
    save(&window, prefix + QStringLiteral("panes.png"));

    content->inspector()->showColumn();
    QCoreApplication::processEvents();
    save(&window, prefix + QStringLiteral("inspector.png"));
    content->inspector()->hideColumn();
    content->goBack();

    window.regularLayout()->fullScreenArtwork()->enter();
    QCoreApplication::processEvents();
    save(&window, prefix + QStringLiteral("fullscreen.png"));
    window.regularLayout()->fullScreenArtwork()->leave();
    // Lets the return from full screen take effect before the caller changes the window again.
    QCoreApplication::processEvents();
}

} // namespace Pictures
