/*
 * Closes or minimizes whichever of the program's windows Qt reports as active, and does nothing
 * when there is none.
 */
#include "Tolva/Shell/WindowCommands.h"

#include <QApplication>
#include <QWidget>

namespace Tolva::WindowCommands {

void closeActiveWindow()
{
    if (QWidget* active = QApplication::activeWindow())
        active->close();
}

void minimizeActiveWindow()
{
    if (QWidget* active = QApplication::activeWindow())
        active->showMinimized();
}

} // namespace Tolva::WindowCommands
