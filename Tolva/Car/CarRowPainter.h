#pragma once

#include <QColor>
#include <QRect>

class QPainter;

namespace Tolva::Car {

class CarImageRowItem;
class CarRow;

// The car screen's painting delegate: one list row, section header or cover strip in a given
// rectangle. GUI thread.
namespace CarRowPainter {

inline constexpr int rowHeight = 56;
inline constexpr int headerHeight = 30;
inline constexpr int stripHeight = 136;

struct Palette {
    QColor background{16, 17, 22};
    QColor row{16, 17, 22};
    QColor focus{44, 48, 62};
    QColor text{245, 245, 247};
    QColor detail{150, 152, 162};
    QColor accent{255, 69, 90};
    QColor separator{38, 40, 50};
};
const Palette& palette();

int height(const CarRow* row);
void paintRow(QPainter& painter, const QRect& rect, const CarRow* row, bool focused);
void paintHeader(QPainter& painter, const QRect& rect, const QString& header);
// Which part of a strip the point falls on: a cover's index, -1 for the title, -2 for neither.
int stripHit(const QRect& rect, const CarImageRowItem& strip, QPoint point);
QRect stripCoverRect(const QRect& rect, int index);

} // namespace CarRowPainter
} // namespace Tolva::Car
