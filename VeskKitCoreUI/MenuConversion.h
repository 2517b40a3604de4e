#pragma once

#include "VeskKitCore/Graphics/Menu.h"
#include "VeskKitCore/Graphics/MenuItem.h"

#include <memory>

class QAction;
class QMenu;
class QObject;
class QWidget;

namespace VeskKitCore {

// Destructive items carry this dynamic property (true) on their action; Qt menus have no destructive
// role, so styles and tests read it from there.
inline constexpr const char* destructiveActionProperty = "destructive";

// A new widget menu for the model, built on every call; the caller (or the parent) owns it. Items become
// actions (subtitle as tool tip and status tip, checked when selected, destructive, disabled and hidden
// mapped); submenus become submenus, or, when inline, their children set in place between separators
// (under a section title when the submenu has one).
QMenu* uiMenu(const Menu& menu, QWidget* parent = nullptr);

// Replaces what a widget menu holds by the model's children (its title and image stay), so a menu that
// is already attached to a button can be built afresh as it opens.
void fillMenu(QMenu* target, const Menu& menu);
// The action of one item; choosing it calls the item's action with the item, which the action keeps alive.
QAction* uiAction(const std::shared_ptr<MenuItem>& item, QObject* parent);

} // namespace VeskKitCore
