#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace Tolva {

// A menu icon by symbol name: the module's own drawing when it has one, else the desktop's icon theme.
QIcon menuIcon(const QString& symbolName);
// A bar button's icon in a colour: the module's drawing, else the kit's bar symbols.
QIcon barIcon(const QString& symbolName, const QColor& color);

} // namespace Tolva
