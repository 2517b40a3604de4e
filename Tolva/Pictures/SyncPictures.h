#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace Pictures {

// The sync and import sheets in the current theme: the ways to add music, what goes to the watch, and
// syncing with a nearby device (its setup sheet, card, profile form and debug panel), and the restore's two cards.
void saveSyncPictures(const QString& prefix, const std::function<void(QWidget*, const QString&)>& save);

} // namespace Pictures
