#pragma once

#include "Tolva/Sidebar/SidebarModel.h"

#include "VeskKitCore/Graphics/Menu.h"

#include <functional>
#include <memory>

class QAbstractItemView;
class QMenu;
class QPoint;
class QWidget;

namespace Tolva {

class AlertPresenting;
class FolderSubscriptionSessions;
class Library;

// The sidebar rows' context menus. A folder source's offers "Show in File Manager", which finds the
// folder off the GUI thread and shows it selected in the file manager, or says that it cannot be reached,
// then "Remove Folder", which asks first (its songs stay). A trusted device's is the nearby layer's menu
// for it (`PeerMenus`); a paired device has none. A utility list's hides it; the More heading's turns each utility list
// on or off. A playlist's is the library's item menu, which the window makes from the playlist read off
// the GUI thread; other rows without a menu get none. GUI thread.
namespace SidebarMenus {

using InBackground = std::function<void(std::function<void()>)>;
using Reveal = std::function<void(const QString& path)>;

// What a row's menu does, by the row's key.
struct RowActions {
    std::function<void(const QString& key)> hide; // a utility list's "Hide"
    // A device's menu, by its fingerprint; none or an empty menu: no menu.
    std::function<std::shared_ptr<VeskKitCore::Menu>(const QString& fingerprint)> peerMenu{};
    // Where a removed folder source's subscription ends.
    std::weak_ptr<Library> library{};
    // Told when a removed folder source's subscription ends; none: not told.
    std::weak_ptr<FolderSubscriptionSessions> folderSubscriptions{};
    // Where removing a folder source is asked; none: it is never asked, so nothing is removed.
    std::shared_ptr<AlertPresenting> alerts{};
};

// The menu for the row, owned by `parent`; none for rows that have no menu.
QMenu* make(const SidebarItem& item, QWidget* parent, const InBackground& inBackground, Reveal reveal = {},
            const RowActions& actions = {});

// The row's menu, made as above and opened at the point of the view's viewport; it goes when it closes.
// None for rows that have no menu.
QMenu* popUp(const SidebarItem& item, QAbstractItemView* view, const QPoint& position, const InBackground& inBackground,
             const RowActions& actions);

// Shows the folder source's folder (`reveal` none: the file manager), or posts a notice when it is gone.
void revealFolderSource(const QString& sourceKey, const InBackground& inBackground, Reveal reveal = {});
// Asks whether to remove the folder source, naming it; removes it off the GUI thread once confirmed.
void confirmRemovingFolderSource(const QString& sourceKey, const QString& name, std::weak_ptr<Library> library,
                                 std::weak_ptr<FolderSubscriptionSessions> subscriptions, const InBackground& inBackground,
                                 AlertPresenting& alerts);

} // namespace SidebarMenus
} // namespace Tolva
