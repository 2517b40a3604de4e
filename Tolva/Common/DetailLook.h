#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace Tolva {

struct Theme;

// The localised text of a key in a strings table.
QString detailText(const char* key, const char* table);
// A page's background and text in the theme's content colours.
void colourPage(QWidget* page, const Theme& theme);
// A label's (or any widget's) text colour.
void colourText(QWidget* widget, const QColor& colour);

} // namespace Tolva
