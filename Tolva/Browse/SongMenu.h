#pragma once

#include "TolvaCore/Shell/MenuCommand.h"
#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>

#include <functional>
#include <vector>

class QMenu;
class QWidget;

namespace Tolva {

struct WindowServices;

namespace SongMenu {

// The text of a menu item from untrusted text (a tag, a peer's name): "&" shown, never a mnemonic.
QString menuText(const QString& text);

// The Song menu's commands for these songs as a context menu: choosing one makes the songs the
// selection and sends the command. Commands in `excluded` are left out (the artist page drops Go to
// Artist). Empty songs give no menu.
QMenu* make(QWidget* parent, const SongList& songs, const WindowServices& services,
            const std::vector<MenuCommand>& excluded = {});

} // namespace SongMenu
} // namespace Tolva
