#pragma once

namespace Tolva::WindowCommands {

// The Window and File menus' commands on the window the user is in (the active one); nothing without
// one. Main thread.
void closeActiveWindow();
void minimizeActiveWindow();

} // namespace Tolva::WindowCommands
