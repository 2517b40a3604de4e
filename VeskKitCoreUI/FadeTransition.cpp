/*
 * Cross-fades a widget by laying a picture of its present look over it as a child label and
 * animating that label's opacity from 1 to 0.
 */
#include "VeskKitCoreUI/FadeTransition.h"

#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPropertyAnimation>

namespace VeskKitCore {

void addFadeTransition(QWidget* widget, double duration)
{
    // Written as a negated comparison so that a NaN duration is refused too.
    if (!widget || !widget->isVisible() || !(duration > 0))
        return;
    auto* snapshot = new QLabel(widget);
    // The label is still hidden here, so it does not appear in its own picture.
    snapshot->setPixmap(widget->grab());
    snapshot->setGeometry(widget->rect());
    snapshot->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* opacity = new QGraphicsOpacityEffect(snapshot);
    snapshot->setGraphicsEffect(opacity);
    snapshot->show();
    snapshot->raise();
    auto* fade = new QPropertyAnimation(opacity, "opacity", snapshot);
    fade->setDuration(int(duration * 1000.0));
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    // Deleting the label also deletes its effect and animation.
    QObject::connect(fade, &QPropertyAnimation::finished, snapshot, &QObject::deleteLater);
    fade->start();
}

void setImage(QLabel* label, const QImage& image, double duration)
{
    if (!label)
        return;
    // Must come before the new pixmap is set, or the picture would already show the new image.
    addFadeTransition(label, duration);
    label->setPixmap(QPixmap::fromImage(image));
}

} // namespace VeskKitCore
