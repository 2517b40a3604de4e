#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace Pictures {

// The sync and import sheets in the current theme: the ways to add music and what goes to the watch.
void saveSyncPictures(const QString& prefix, const std::function<void(QWidget*, const QString&)>& save);

} // namespace Pictures
