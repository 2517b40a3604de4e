#pragma once

#include <QProxyStyle>

namespace Tolva {

// The program's look for the stock controls it keeps inside its own screens: push buttons are flat
// rounded platters in the palette's button colour (the default one ringed in the tint), and scroll bars
// are a rounded handle without arrows or a groove. Everything else is the desktop's style. Colours come
// from the palette, so the style follows the theme through applyThemeToApplication().
class ThemedStyle : public QProxyStyle {
    Q_OBJECT
public:
    ThemedStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr, const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

// Makes the application's style a ThemedStyle unless it is one already. GUI thread.
void installThemedStyle();

} // namespace Tolva
