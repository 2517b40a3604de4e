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

} // namespace Tolva
