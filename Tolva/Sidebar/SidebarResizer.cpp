/*
 * Holds the rules for the sidebar's width and the handle that changes it. The free functions turn
 * stored numbers and pointer positions into a width within the limits. ResizerView feeds both
 * mouse drags and arrow keys through widthForDrag(), emitting widthChanged while the width moves
 * and dragFinished when it settles. The handle neither stores the width nor resizes the sidebar
 * itself; that is left to whoever listens to its signals.
 */
#include "Tolva/Sidebar/SidebarResizer.h"

#include "TolvaUI/Theme/Theme.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Tolva {

namespace SidebarResizer {

namespace {
const VeskKitCore::Defaults::Key& key()
{
    static const VeskKitCore::Defaults::Key key{QString::fromLatin1(widthKey)};
    return key;
}
} // namespace

int widthForStored(qint64 stored)
{
    // So 49 gives 160, 50 gives 140 and 500 gives 320.
    if (stored < 50)
        return defaultWidth;
    return static_cast<int>(std::clamp<qint64>(stored, minimumWidth, maximumWidth));
}

int storedWidth()
{
    return widthForStored(VeskKitCore::Defaults::integerFor(key()));
}

void storeWidth(int width)
{
    // Written as given, without a clamp; storedWidth() brings it into range when it is read.
    VeskKitCore::Defaults::setInteger(width, key());
}

int widthForDrag(int initialWidth, double initialX, double currentX)
{
    // Each position is rounded before subtracting, so from 199.6 to 230.4 is 230 - 200 = 30
    // points, and a width of 200 becomes 230.
    const auto moved = static_cast<int>(std::lround(currentX) - std::lround(initialX));
    return std::clamp(initialWidth + moved, minimumWidth, maximumWidth);
}

} // namespace SidebarResizer

ResizerView::ResizerView(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::SplitHCursor);
    setFixedWidth(8);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(VeskKitCore::localizedString(QStringLiteral("Sidebar width"), QStringLiteral("Localizable")));
}

void ResizerView::keyPressEvent(QKeyEvent* event)
{
    const int step = event->key() == Qt::Key_Left ? -10 : event->key() == Qt::Key_Right ? 10 : 0;
    if (step == 0 || event->modifiers() != Qt::NoModifier)
        return QWidget::keyPressEvent(event);
    // A key press is treated as a whole drag from 0 to the step, so it meets the same limits: 315
    // and Right gives 320. Both signals follow, since no release event will end it.
    currentWidth_ = SidebarResizer::widthForDrag(currentWidth_, 0, step);
    emit widthChanged(currentWidth_);
    emit dragFinished(currentWidth_);
}

void ResizerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The grip takes the tint while the keyboard is on it.
    painter.setBrush(hasFocus() ? Theme::current().colors.tint() : Theme::current().colors.separator);
    const QRectF grip(0, (height() - 32) / 2.0, width(), 32);
    painter.drawRoundedRect(grip, 4, 4);
}

double ResizerView::pointerX(QMouseEvent* event) const
{
    // In the parent's coordinates: the handle itself moves with the width.
    return mapToParent(event->position()).x();
}

void ResizerView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Moves are measured from this fixed start and not from the last move. From 300, a pull of 50
    // stops at 320, and coming back to a pull of 10 gives 310.
    dragging_ = true;
    initialWidth_ = currentWidth_;
    initialX_ = pointerX(event);
}

void ResizerView::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_)
        return;
    currentWidth_ = SidebarResizer::widthForDrag(initialWidth_, initialX_, pointerX(event));
    emit widthChanged(currentWidth_);
}

void ResizerView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragging_)
        return QWidget::mouseReleaseEvent(event);
    dragging_ = false;
    emit dragFinished(currentWidth_);
}

} // namespace Tolva
