#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace VeskKit {

// The bar's symbols, drawn by the kit so they look the same on any desktop: "chevron.backward",
// "chevron.forward", "xmark", "plus", "ellipsis", "magnifyingglass", "shuffle"; anything else is an
// empty icon.
QIcon symbolIcon(const QString& name, const QColor& color, double pointSize = 17.0);

} // namespace VeskKit
