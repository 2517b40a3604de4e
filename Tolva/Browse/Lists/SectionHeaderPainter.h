#pragma once

#include <QRect>
#include <QString>

class QPainter;

namespace Tolva {

// The header above a group of search results or an artist's songs: its title on one line near the
// bottom, the item count after it in a stronger weight, and an optional text button at the right.
namespace SectionHeaderPainter {

inline constexpr int bottomMargin = 10;
inline constexpr int leftInset = 15;
inline constexpr int buttonWidth = 100;
inline constexpr int buttonRightInset = 15;
// Two blanks between the title and its count.
inline const QString separator = QStringLiteral("  ");

// What the header shows; a count of 0 is shown like the title, a negative one not at all.
struct Content {
    QString title;
    int count = -1;
    QString action; // the button's title; empty: no button
    bool isFocused = false;
};

// Where the title's line starts: 15 from the left, or 10 after an icon of this width.
int titleX(int iconWidth);
// The button: the right 100 points of the header, its full height.
QRect buttonRect(const QRect& header);
// The title's line: its width up to the right edge, its bottom `bottomMargin` above the header's.
QRect titleRect(const QRect& header, int iconWidth, int lineHeight);
// The title with its count, as one text.
QString text(const Content& content);
void paint(QPainter& painter, const QRect& header, const Content& content);

} // namespace SectionHeaderPainter
} // namespace Tolva
