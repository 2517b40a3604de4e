#pragma once

#include "TolvaCore/Shell/MenuCommand.h"

#include <functional>
#include <memory>

class QWidget;

namespace Tolva {

class Library;
class WatchSyncService;

// The File menu's watch commands: toggleWatchSync turns the "Enable Watch Sync" switch over,
// chooseWatchMusic asks what goes to the watch. Any other command is none of theirs.
namespace WatchMenuCommands {

bool canPerform(MenuCommand command, bool hasService);
bool isOn();
// Performs one of the commands above; the dialog is window-modal on `parent`.
void perform(MenuCommand command, const std::shared_ptr<WatchSyncService>& service,
             const std::shared_ptr<Library>& library, QWidget* parent);

} // namespace WatchMenuCommands
} // namespace Tolva
