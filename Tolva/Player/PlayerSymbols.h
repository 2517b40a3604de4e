#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace Tolva::PlayerSymbols {

// The player's symbols, drawn by us so they look alike on every desktop: "play.fill", "pause.fill",
// "backward.fill", "forward.fill", "ellipsis", "heart", "heart.fill", "shuffle", "repeat", "repeat.1",
// "list.bullet", "quote.bubble", "speaker", "speaker.fill", "speaker.wave.1.fill" (to 3), "speaker.slash",
// "hifispeaker", "fullscreen", "waveform", "xmark". False for any other name.
bool draw(QPainter& painter, const QString& name, const QRectF& box, const QColor& color);
bool isKnown(const QString& name);

} // namespace Tolva::PlayerSymbols
