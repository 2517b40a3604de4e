#include "Tolva/Compact/CompactLibraryBar.h"

#include "Tolva/Compact/CompactTabIndicator.h"
#include "TolvaUI/Theme/Theme.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QIcon>
#include <QToolButton>

#include <algorithm>

namespace Tolva {

namespace {
constexpr int buttonSize = 40;

QToolButton* barButton(const char* iconName, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(QIcon::fromTheme(QString::fromLatin1(iconName)));
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setAutoRaise(true);
    button->setFixedSize(buttonSize, buttonSize);
    return button;
}
} // namespace

CompactLibraryBar::CompactLibraryBar(QWidget* parent) : QWidget(parent)
{
    indicator_ = new CompactTabIndicator(this);
    left_ = barButton("edit-find", VeskKitCore::localizedString(QStringLiteral("Search"), QStringLiteral("Library")), this);
    right_ = barButton("media-playlist-shuffle",
                       VeskKitCore::localizedString(QStringLiteral("Shuffle All"), QStringLiteral("PlayerView")), this);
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

void CompactLibraryBar::layoutChildren()
{
    const int h = height();
    left_->move(8, (h - buttonSize) / 2);
    right_->move(width() - 8 - buttonSize, (h - buttonSize) / 2);
    const int w = int(indicatorWidth_);
    indicator_->setGeometry((width() - w) / 2, 0, w, h);
}

} // namespace Tolva
