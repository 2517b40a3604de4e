#include "VeskKitCoreUI/ShadowEffect.h"

#include <QGraphicsDropShadowEffect>
#include <QWidget>

namespace VeskKitCore {

void applyShadow(const Shadow& shadow, QWidget* widget)
{
    if (!widget)
        return;
    auto* effect = qobject_cast<QGraphicsDropShadowEffect*>(widget->graphicsEffect());
    if (!shadow.isVisible()) {
        if (effect)
            widget->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsDropShadowEffect;
        widget->setGraphicsEffect(effect);
    }
    // A layer's shadow radius is about half the extent that Qt's blur radius measures.
    effect->setBlurRadius(shadow.radius * 2.0);
    effect->setOffset(shadow.offset.width(), shadow.offset.height());
    effect->setColor(shadow.effectiveColor());
}

} // namespace VeskKitCore
