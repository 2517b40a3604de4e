/*
 * Paints a rounded highlight beneath a push button's own drawing while the pointer is over it.
 * Enter and leave events feed setHovering(), which asks for a repaint when the value changes; they
 * are heeded only once hover tracking is set up.
 */
#include "VeskKit/Views/HoverableButton.h"

#include "VeskKit/Device/Device.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace VeskKit {

HoverableButton::HoverableButton(QWidget* parent) : QPushButton(parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setUpHoverTracking();
}

// With no key window the idiom is empty and so unequal to pad: off the desktop the answer is then
// false.
bool HoverableButton::supportsHover()
{
    return Device::isMac() || Device::keyWindowIdiom() == Device::Idiom::pad;
}

void HoverableButton::setUpHoverTracking()
{
    // Tried in the constructor and again on a parent change, since the answer can turn true later;
    // the flag makes it take effect once.
    if (!supportsHover() || didSetUpHoverTracking_)
        return;
    didSetUpHoverTracking_ = true;
    setAttribute(Qt::WA_Hover, true);
}

void HoverableButton::setHovering(bool hovering)
{
    if (hovering == isHovering_)
        return;
    isHovering_ = hovering;
    updateHoverAppearance();
}

QRectF HoverableButton::hoverRect(const QSizeF& size)
{
    return QRectF(QPointF(0, 0), size).adjusted(3, 3, -3, -3);
}

double HoverableButton::hoverCornerRadius(const QSizeF& size)
{
    // Half the short side of hoverRect(): 100 by 36 gives 94 by 30 and radius 15, a full pill; 44
    // by 44 gives 19, a circle. A side under 6 gives 0.
    return std::max(0.0, (std::min(size.width(), size.height()) - 6.0) / 2.0);
}

void HoverableButton::updateHoverAppearance()
{
    update();
}

void HoverableButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    if (didSetUpHoverTracking_)
        setHovering(true);
}

void HoverableButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    if (didSetUpHoverTracking_)
        setHovering(false);
}

void HoverableButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::ParentChange)
        setUpHoverTracking();
}

void HoverableButton::paintEvent(QPaintEvent* event)
{
    if (isHovering_) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.12f);
        QPainterPath path;
        const QSizeF s = size();
        path.addRoundedRect(hoverRect(s), hoverCornerRadius(s), hoverCornerRadius(s));
        painter.fillPath(path, fill);
    }
    QPushButton::paintEvent(event);
}

} // namespace VeskKit
