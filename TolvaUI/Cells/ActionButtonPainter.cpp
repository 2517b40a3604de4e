/*
 * Draws the round action button: a disc in the colours of its style, with a symbol or a download
 * ring on top. paintActionButton is the entry; it draws a running download straight to the target
 * and serves other looks from a pixmap cache, filling a missing entry by running the same
 * drawButton on an offscreen image. The cache is an unguarded static of pixmaps, so painting
 * belongs on the GUI thread.
 */
#include "TolvaUI/Cells/ActionButtonPainter.h"

#include "TolvaUI/Controls/ProgressCirclePainter.h"
#include "TolvaUI/Resources/ModuleImages.h"
#include "TolvaUI/Theme/DeviceTraits.h"

#include <QHash>
#include <QPainter>

#include <cmath>

namespace Tolva {

namespace {
QColor alpha(QColor color, double a)
{
    color.setAlphaF(static_cast<float>(a));
    return color;
}
} // namespace

double actionButtonDiameter()
{
    return DeviceTraits::current().isDesktop ? 20.0 : 24.0;
}

ActionButtonLook actionButtonLook(CellActionButton::VisualStyle style, const Theme& theme)
{
    using Style = CellActionButton::VisualStyle;
    switch (style) {
    case Style::overArtwork:
        return {Qt::white, Theme::Color::grey(0.0, 0.02), Theme::Color::grey(0.08, 0.8), false};
    case Style::prominent:
        return {Theme::tintColor(), theme.colors.selectionTint(), Theme::current().colors.selectionTint(), false};
    case Style::prominentWhite:
        return {Theme::tintColor(), Qt::white, Qt::white, false};
    case Style::minimal: {
        double a = theme.isDark() ? 0.06 : 0.04;
        if (theme.isHighContrast())
            a = theme.isDark() ? 0.12 : 0.05;
        return {theme.colors.text.tertiary, Qt::transparent, alpha(theme.colors.contrast, a), false};
    }
    case Style::floating:
        return {Qt::white, Qt::transparent, Qt::transparent, true};
    }
    return {};
}

namespace {
void drawButton(QPainter& painter, const QRectF& frame, const ActionButtonPaint& button, const Theme& theme, double scale);
} // namespace

namespace {
// Buttons drawn once and kept, keyed without formatting text.
struct ButtonKey {
    int kind;
    int style;
    int downloadState; // -1: none
    bool pressed;
    // The resolved colours stand in for the theme, so a change of colours leads to new entries
    // instead of stale ones.
    QRgb tint;
    QRgb background;
    QRgb border;
    // The current tint, kept apart from the style's because a finished download draws its symbol
    // in it.
    QRgb accent;
    double scale;
    bool operator==(const ButtonKey&) const = default;
    friend size_t qHash(const ButtonKey& key, size_t seed = 0)
    {
        return qHashMulti(seed, key.kind, key.style, key.downloadState, key.pressed, key.tint, key.background,
                          key.border, key.accent, key.scale);
    }
};
} // namespace

void paintActionButton(QPainter& painter, const QRectF& frame, const ActionButtonPaint& button, const Theme& theme,
                       double scale)
{
    // A ring in progress is drawn each time; every other look is drawn once and kept.
    if (button.downloadState == CellActionButton::DownloadState::downloading) {
        drawButton(painter, frame, button, theme, scale);
        return;
    }
    const ActionButtonLook look = actionButtonLook(button.style, theme);
    static QHash<ButtonKey, QPixmap> cache;
    const ButtonKey key{static_cast<int>(button.kind), static_cast<int>(button.style),
                  button.downloadState ? static_cast<int>(*button.downloadState) : -1, button.pressed, look.tint.rgba(),
                  look.background.rgba(), look.border.rgba(), Theme::tintColor().rgba(), scale};
    // operator[] inserts a null pixmap for a new key, which marks the entry as still to be drawn.
    QPixmap& cached = cache[key];
    // Just large enough for the disc, pressed or not, and its shadow: the rest would only be blended.
    const double side = std::ceil(actionButtonDiameter() * (button.pressed ? 1.42 : 1.0) + (look.hasShadow ? 12.0 : 0.0) + 2.0);
    if (cached.isNull()) {
        // The image is sized in device pixels, and the ratio set before painting lets drawButton
        // work in points: side 22 at scale 2 is 44 pixels.
        QImage canvas(QSize(static_cast<int>(side * scale), static_cast<int>(side * scale)), QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        canvas.setDevicePixelRatio(scale);
        QPainter p(&canvas);
        drawButton(p, QRectF(0, 0, side, side), button, theme, scale);
        p.end();
        cached = QPixmap::fromImage(canvas);
        cached.setDevicePixelRatio(scale);
        // Past 256 entries everything but the new look is dropped. The copy comes first because
        // clear() destroys the entry that `cached` refers to, and the final draw looks the key up
        // again for the same reason.
        if (cache.size() > 256) {
            const QPixmap keep = cached;
            cache.clear();
            cache.insert(key, keep);
        }
    }
    painter.drawPixmap(QPointF(frame.center().x() - side / 2, frame.center().y() - side / 2), cache.value(key));
}

namespace {
void drawButton(QPainter& painter, const QRectF& frame, const ActionButtonPaint& button, const Theme& theme, double scale)
{
    const ActionButtonLook look = actionButtonLook(button.style, theme);
    const double pressScale = button.pressed ? 1.42 : 1.0;
    const double d = actionButtonDiameter() * pressScale;
    const QPointF centre = frame.center();
    const QRectF circle(centre.x() - d / 2, centre.y() - d / 2, d, d);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (look.hasShadow) {
        painter.setPen(Qt::NoPen);
        // Three discs reaching 6, 4 and 2 beyond the circle overlap, so the shadow darkens towards
        // the button.
        for (int ring = 3; ring >= 1; --ring) {
            painter.setBrush(QColor(0, 0, 0, 30));
            painter.drawEllipse(circle.adjusted(-ring * 2, -ring * 2, ring * 2, ring * 2));
        }
    }
    painter.setBrush(look.background);
    // A width of 1 / scale is one device pixel on a canvas with that ratio; a fully transparent
    // border gets no pen.
    painter.setPen(look.border.alpha() > 0 ? QPen(look.border, 1.0 / scale) : Qt::NoPen);
    painter.drawEllipse(circle);

    // The ring takes the symbol's place, and an unknown progress draws as 0. This exit needs its
    // own restore to match the save above.
    if (button.kind == CellActionButton::Kind::download
        && button.downloadState == CellActionButton::DownloadState::downloading) {
        paintProgressCircle(painter, centre, 16.0, 2.0, button.progress.value_or(0.0), alpha(Theme::current().colors.contrast, 0.1),
                            Theme::tintColor());
        painter.restore();
        return;
    }
    QString name;
    switch (button.kind) {
    case CellActionButton::Kind::play: name = QStringLiteral("play.fill"); break;
    case CellActionButton::Kind::add: name = QStringLiteral("button-add-12"); break;
    case CellActionButton::Kind::download:
        name = button.downloadState == CellActionButton::DownloadState::done ? QStringLiteral("checkmark")
                                                                             : QStringLiteral("arrow.down");
        break;
    }
    const bool desktop = DeviceTraits::current().isDesktop;
    // The symbol grows with the pressed disc: 10 * 0.6 = 6 on the desktop for a style other than
    // floating, times 1.42 = 8.52 when pressed.
    double symbol = desktop ? 10.0 : 12.0;
    symbol *= button.style == CellActionButton::VisualStyle::floating ? 0.75 : 0.6;
    symbol *= pressScale;
    const QColor tint = button.downloadState == CellActionButton::DownloadState::done ? Theme::tintColor() : look.tint;
    const QPixmap pixmap = ModuleImages::pixmap(name, QSizeF(symbol, symbol), scale, tint);
    if (!pixmap.isNull())
        painter.drawPixmap(QPointF(centre.x() - symbol / 2, centre.y() - symbol / 2), pixmap);
    painter.restore();
}
} // namespace

} // namespace Tolva
