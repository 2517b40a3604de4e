#pragma once

#include "Tolva/Player/FullScreen/PlayerExpansion.h"

#include <QRectF>

class QPainter;

namespace Tolva::PlayerCardShadow {

// The band above a card's top edge that its shadow may darken.
QRectF band(const QRectF& card, const PlayerExpansion::Glass& glass);
// Paints the card's shadow above its top edge (its sides and foot lie on the screen's edges): black
// falling off over the shadow's radius, from where the offset moves the edge.
void paint(QPainter& painter, const QRectF& card, const PlayerExpansion::Glass& glass);

} // namespace Tolva::PlayerCardShadow
