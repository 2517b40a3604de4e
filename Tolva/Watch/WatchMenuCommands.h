#pragma once

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace Tolva {

class Library;
class WatchSyncService;

// The File menu's watch commands: "toggleWatchSync" turns the "Enable Watch Sync" switch over,
// "chooseWatchMusic" asks what goes to the watch.
namespace WatchMenuCommands {

bool handles(const QString& command);
bool canPerform(const QString& command, bool hasService);
bool isOn();
// Performs one of the commands above; the dialog is window-modal on `parent`.
void perform(const QString& command, const std::shared_ptr<WatchSyncService>& service,
             const std::shared_ptr<Library>& library, QWidget* parent);

} // namespace WatchMenuCommands
} // namespace Tolva
