/*
 * Sets up a flat text-and-chevron button and keeps its title, icon and accessible name in step by
 * setting all three in one method, which the constructor also calls.
 */
#include "Tolva/Window/SeeMoreButton.h"

#include "TolvaUI/Theme/Theme.h"

#include "VeskKit/Bar/Symbols.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

namespace Tolva {

SeeMoreButton::SeeMoreButton(Style style, QWidget* parent) : QToolButton(parent), style_(style)
{
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setFocusPolicy(Qt::StrongFocus);
    setLayoutDirection(Qt::RightToLeft); // the chevron follows the title
    QFont font = this->font();
    font.setPointSizeF(15 * 0.882);
    font.setWeight(QFont::Medium);
    setFont(font);
    // This is the method below taking the enum; its name hides QWidget::setStyle(QStyle*) for
    // callers of this class.
    setStyle(style);
}

void SeeMoreButton::setStyle(Style style)
{
    style_ = style;
    const bool more = style == Style::showMore;
    setText(more ? VeskKitCore::localizedString(QStringLiteral("Show More"), QStringLiteral("Localizable"))
                 : VeskKitCore::localizedString(QStringLiteral("See All"), QStringLiteral("Library")));
    setIcon(VeskKit::symbolIcon(more ? QStringLiteral("chevron.down") : QStringLiteral("chevron.forward"), Theme::tintColor(), 11));
    // Comes after setText(), because it copies the title just set.
    setAccessibleName(text());
}

} // namespace Tolva
