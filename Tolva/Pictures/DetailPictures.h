#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace Pictures {

// The album page (with its artwork viewer), a playlist in its views and in selection, a folder page and
// home, wide and at the compact width; the mini player and the theme cards.
void saveDetailPictures(const QString& prefix, const std::function<void(QWidget*, const QString&)>& save);

} // namespace Pictures
