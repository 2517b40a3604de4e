#pragma once

#include <QColor>
#include <QImage>
#include <QString>

namespace Tolva::Car {

// The car screen's small pictures, drawn rather than loaded: row images ("car.play", "car.shuffle",
// "car.like", "car.playlists"), tab images ("car.home", "car.more" and the sections' "car.section.<raw
// value>"), accessories and the now-playing buttons ("repeat", "shuffle", "heart", "heart.fill",
// "play.fill", "pause", "previous", "next", "album"). An unknown name draws nothing. Any thread.
namespace CarSymbols {
QImage image(const QString& name, int pixels = 64, const QColor& color = QColor(255, 255, 255));
QString sectionImage(const QString& sectionRawValue);
} // namespace CarSymbols

} // namespace Tolva::Car
