#pragma once

#include "TolvaUI/Cells/LibraryMenuPresenting.h"

#include <QToolButton>

#include <functional>
#include <memory>

class QMenu;

namespace VeskKitCore {
class Menu;
}

namespace Tolva {

// The ellipsis button of the detail pages: its menu is built by the builder each time it opens, so it
// shows the state of the moment. A builder that answers nothing leaves the previous menu. It shows no
// marks and no activity of its own. GUI thread.
class LibraryMenuButton : public QToolButton, public LibraryMenuPresenting {
    Q_OBJECT
public:
    using MenuBuilder = std::function<std::shared_ptr<VeskKitCore::Menu>()>;

    explicit LibraryMenuButton(QWidget* parent = nullptr);

    void setMenuBuilder(MenuBuilder builder) { builder_ = std::move(builder); }
    // Builds the menu now (the button calls it as the menu opens).
    void rebuildMenu();
    QMenu* popupMenu() const { return menu_; }
    // The ellipsis in the page's text colour.
    void setColor(const QColor& color);

    void updateBadges() override {}
    void setLoading(bool) override {}

private:
    QMenu* menu_;
    MenuBuilder builder_;
};

// The add-playlist choices: a new playlist, or one read from an M3U file. On the desktop one click asks
// for the new playlist's name.
namespace PlaylistCreation {
void newPlaylist();
// Asks for M3U files with a file dialog (not waiting for it) and imports them through the playlists helper.
void importPlaylistFile(QWidget* parent);
} // namespace PlaylistCreation

} // namespace Tolva
