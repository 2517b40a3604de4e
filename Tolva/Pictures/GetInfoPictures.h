#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace Pictures {

// The Get Info window for one song, for several that differ, after a save that failed, and narrow.
void saveGetInfoPictures(const QString& prefix, const std::function<void(QWidget*, const QString&)>& save);

} // namespace Pictures
