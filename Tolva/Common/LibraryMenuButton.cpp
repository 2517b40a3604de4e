/*
 * Shows an ellipsis tool button whose popup is refilled just before it appears. The menu's
 * aboutToShow signal leads to rebuildMenu, which asks the stored builder for a menu and copies it
 * into the one QMenu the button owns.
 */
#include "Tolva/Common/LibraryMenuButton.h"

#include "VeskKit/Bar/Symbols.h"
#include "VeskKitCore/Graphics/Menu.h"
#include "VeskKitCore/Text/LocalizedStrings.h"
#include "VeskKitCoreUI/MenuConversion.h"

#include <QMenu>

namespace Tolva {

LibraryMenuButton::LibraryMenuButton(QWidget* parent) : QToolButton(parent), menu_(new QMenu(this))
{
    setColor(palette().color(QPalette::ButtonText));
    setFixedWidth(36);
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    // The ellipsis says there is a menu; the arrow would say it twice.
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(VeskKitCore::localizedString(QStringLiteral("More")));
    setMenu(menu_);
    connect(menu_, &QMenu::aboutToShow, this, &LibraryMenuButton::rebuildMenu);
}

void LibraryMenuButton::setColor(const QColor& color)
{
    setIcon(VeskKit::symbolIcon(QStringLiteral("ellipsis"), color));
}

void LibraryMenuButton::rebuildMenu()
{
    // With no builder set, or when it returns null, the QMenu is not touched.
    if (!builder_)
        return;
    if (const auto built = builder_())
        VeskKitCore::fillMenu(menu_, *built);
}

} // namespace Tolva
