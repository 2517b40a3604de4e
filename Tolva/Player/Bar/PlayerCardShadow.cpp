/*
 * Computes and paints a soft shadow as one vertical gradient; paint() takes its area from band(),
 * so both agree on its extent.
 */
#include "Tolva/Player/Bar/PlayerCardShadow.h"

#include <QLinearGradient>
#include <QPainter>

namespace Tolva::PlayerCardShadow {

// With the card's top at 100, offset -4 and radius 20, the band runs from 76 to 96.
QRectF band(const QRectF& card, const PlayerExpansion::Glass& glass)
{
    return {card.left(), card.top() + glass.shadowOffset - glass.shadowRadius, card.width(), glass.shadowRadius};
}

void paint(QPainter& painter, const QRectF& card, const PlayerExpansion::Glass& glass)
{
    const QRectF area = band(card, glass);
    if (area.height() <= 0 || glass.shadowOpacity <= 0)
        return;
    // A blur's tail: half the opacity at the edge, fading as a bell's side does.
    QLinearGradient fade(area.bottomLeft(), area.topLeft());
    const double peak = glass.shadowOpacity * 0.5;
    // An opacity of 0.4 gives 0.2 at the band's foot and 0.112 a quarter up.
    for (const auto& [at, share] : {std::pair{0.0, 1.0}, {0.25, 0.56}, {0.5, 0.2}, {0.75, 0.05}, {1.0, 0.0}})
        fade.setColorAt(at, QColor::fromRgbF(0, 0, 0, float(peak * share)));
    painter.fillRect(area, fade);
}

} // namespace Tolva::PlayerCardShadow
