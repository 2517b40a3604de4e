#pragma once

#include "Tolva/Window/SidebarModel.h"

#include <functional>

class QAbstractItemView;
class QMenu;
class QPoint;
class QWidget;

namespace Tolva {

// The sidebar rows' context menus. A folder source's offers "Show in File Manager", which finds the
// folder off the GUI thread and shows it selected in the file manager, or says that it cannot be reached.
// A playlist's plays it, and a user playlist's deletes it after asking. A utility list's hides it.
// Rows without a menu get none.
// GUI thread.
namespace SidebarMenus {

using InBackground = std::function<void(std::function<void()>)>;
using Reveal = std::function<void(const QString& path)>;

// What a playlist row's menu does, by the row's key.
struct PlaylistActions {
    std::function<void(const QString& key)> play;
    std::function<void(const QString& key)> remove;
    std::function<void(const QString& key)> hide; // a utility list's "Hide"
};

// The menu for the row, owned by `parent`; none for rows that have no menu.
QMenu* make(const SidebarItem& item, QWidget* parent, const InBackground& inBackground, Reveal reveal = {},
            const PlaylistActions& playlists = {});

// The row's menu, made as above and opened at the point of the view's viewport; it goes when it closes.
// None for rows that have no menu.
QMenu* popUp(const SidebarItem& item, QAbstractItemView* view, const QPoint& position, const InBackground& inBackground,
             const PlaylistActions& playlists);

// Shows the folder source's folder (`reveal` none: the file manager), or posts a notice when it is gone.
void revealFolderSource(const QString& sourceKey, const InBackground& inBackground, Reveal reveal = {});

} // namespace SidebarMenus
} // namespace Tolva
