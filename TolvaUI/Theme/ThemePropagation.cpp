/*
 * Carries a theme or tint change to the widgets. One process-wide connection listens for the
 * change signal, brings the indicator frames up to date and then walks the widget tree of each
 * top-level window.
 */
#include "TolvaUI/Theme/ThemePropagation.h"

#include "TolvaUI/Cells/NowPlayingIndicator.h"
#include "TolvaUI/Theme/Theme.h"

#include "VeskKitCore/Notifications/ChangeSignal.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QWidget>

namespace Tolva {

void propagateThemeChange(QWidget* root)
{
    if (!root)
        return;
    if (auto* themable = dynamic_cast<Themable*>(root))
        themable->themeDidChange();
    if (auto* view = qobject_cast<QAbstractItemView*>(root)) {
        // A delegate is not a widget, so the walk over child widgets would miss it.
        if (auto* delegate = dynamic_cast<Themable*>(view->itemDelegate()))
            delegate->themeDidChange();
        view->viewport()->update();
    }
    for (QWidget* child : root->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        propagateThemeChange(child);
}

void installThemePropagation()
{
    static VeskKitCore::ScopedConnection connection;
    // A second connection would make every change walk the windows twice.
    if (connection.isActive())
        return;
    connection = VeskKitCore::ScopedConnection(
        QObject::connect(&Theme::dataChanges(), &VeskKitCore::ChangeSignal::changed, QCoreApplication::instance(), [] {
            // Comes before the walk, so that views repainted by it find the new frames.
            if (NowPlayingIndicator::tintedWith() != Theme::tintColor())
                NowPlayingIndicator::retint();
            for (QWidget* window : QApplication::topLevelWidgets())
                propagateThemeChange(window);
        }));
}

} // namespace Tolva
