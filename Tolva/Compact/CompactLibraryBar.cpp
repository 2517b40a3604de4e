/*
 * Places two fixed-size buttons at the edges of a row and a tab indicator of a given width centred
 * between them. A new indicator width and a resize both run the same layout pass, while the tint
 * is kept as a member and drawn into the icons. Clicks are left to the code that takes the buttons
 * from the getters.
 */
#include "Tolva/Compact/CompactLibraryBar.h"

#include "Tolva/Compact/CompactTabIndicator.h"
#include "TolvaUI/Theme/Theme.h"
#include "VeskKit/Bar/Symbols.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QToolButton>

#include <algorithm>

namespace Tolva {

namespace {
constexpr int buttonSize = 40;

QToolButton* barButton(const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setAutoRaise(true);
    button->setFixedSize(buttonSize, buttonSize);
    return button;
}
} // namespace

CompactLibraryBar::CompactLibraryBar(QWidget* parent) : QWidget(parent)
{
    // Made before the buttons, so they stack above it if a wide indicator reaches them.
    indicator_ = new CompactTabIndicator(this);
    left_ = barButton(VeskKitCore::localizedString(QStringLiteral("Search"), QStringLiteral("Library")), this);
    right_ = barButton(VeskKitCore::localizedString(QStringLiteral("Shuffle All"), QStringLiteral("PlayerView")), this);
    setTintColor(Theme::tintColor());
}

void CompactLibraryBar::setTabIndicatorWidth(double width)
{
    indicatorWidth_ = std::max(0.0, width);
    layoutChildren();
}

void CompactLibraryBar::setTintColor(const QColor& color)
{
    tint_ = color;
    indicator_->setTintColor(color);
    left_->setIcon(VeskKit::symbolIcon(QStringLiteral("magnifyingglass"), color, 20.0));
    right_->setIcon(VeskKit::symbolIcon(QStringLiteral("shuffle"), color, 20.0));
    left_->setIconSize(QSize(20, 20));
    right_->setIconSize(QSize(20, 20));
}

void CompactLibraryBar::themeDidChange()
{
    QPalette palette = left_->palette();
    palette.setColor(QPalette::ButtonText, tint_);
    left_->setPalette(palette);
    right_->setPalette(palette);
    update();
}

void CompactLibraryBar::resizeEvent(QResizeEvent*)
{
    layoutChildren();
}

// Children are placed by hand, without a QLayout. In a bar of 375 by 48 the buttons sit at x 8 and
// 327, y 4; an indicator width of 200.7 is cut to 200 and starts at (375 - 200) / 2 = 87.
void CompactLibraryBar::layoutChildren()
{
    const int h = height();
    left_->move(8, (h - buttonSize) / 2);
    right_->move(width() - 8 - buttonSize, (h - buttonSize) / 2);
    const int w = int(indicatorWidth_);
    indicator_->setGeometry((width() - w) / 2, 0, w, h);
}

} // namespace Tolva
