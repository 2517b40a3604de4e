/*
 * Shrinks, saturates, blurs and darkens an artwork, shrinking first so the later steps handle few
 * pixels.
 */
#include "Tolva/Player/PlayerBackdrop.h"

#include "TolvaUI/Resources/Glow.h"

#include <QPainter>

namespace Tolva::PlayerBackdrop {

QImage make(const QImage& artwork)
{
    if (artwork.isNull())
        return {};
    QImage small = artwork.width() > maximumSide || artwork.height() > maximumSide
                       ? artwork.scaled(maximumSide, maximumSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                       : artwork;
    small = small.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The blur value is a tenth of the shrunk width: 1200×900 becomes 600×450 and gets 60.
    QImage soft = Glow::blurred(Glow::saturated(small, 1.6), small.width() / 10.0);
    QPainter painter(&soft);
    // Black at 120 of 255 leaves about 53 % of each colour's brightness.
    painter.fillRect(soft.rect(), QColor(0, 0, 0, 120));
    return soft;
}

} // namespace Tolva::PlayerBackdrop
