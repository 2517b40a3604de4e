#pragma once

#include <QPixmap>
#include <QString>

namespace Tolva {

// The card a drag of library rows shows under the pointer: the first row's title and subtitle, and how
// many rows go when there are more. Drawn in the current theme. GUI thread.
namespace DragPreview {

inline constexpr int width = 340;
inline constexpr int height = 64;

QPixmap make(const QString& title, const QString& subtitle, int count, qreal devicePixelRatio);

} // namespace DragPreview
} // namespace Tolva
