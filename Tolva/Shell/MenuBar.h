#pragma once

#include "TolvaCore/Shell/MenuModel.h"

#include <QObject>
#include <QPointer>

#include <cstddef>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QMenuBar;

namespace Tolva {

// What the menu bar asks of the program: the state it shows and the commands it sends.
class MenuCommandHandling {
public:
    virtual ~MenuCommandHandling() = default;
    virtual MenuModel::MenuState menuState() const = 0;
    virtual MenuModel::AfterSongState afterSongState() const = 0;
    virtual void perform(MenuCommand command) = 0;
    // After This Song's playlist items: the playlist's place in the list the submenu was built from.
    virtual void performOnPlaylist(MenuCommand command, std::size_t playlist) = 0;
    // Whether something answers the command now; an item whose command nothing answers is disabled.
    virtual bool answers(MenuCommand /*command*/) const { return true; }
};

// The window's menu bar, made from the menu model. Each menu is built again from a fresh state when
// it opens and when the program asks (after a change of what it shows), so enabled states, check
// marks and titles are those of the moment; key commands stay live in between. Main thread.
class MenuBar : public QObject {
    Q_OBJECT

public:
    MenuBar(QMenuBar* bar, std::weak_ptr<MenuCommandHandling> handler);

    void rebuild();
    // The action of a command, for tests and for the window's own use; nullptr when none.
    QAction* actionFor(MenuCommand command) const;

private:
    void fill(QMenu* menu, const std::vector<MenuModel::Group>& groups);
    QAction* makeAction(QMenu* menu, const MenuModel::Item& item);
    void refreshMenu(int index);
    // A closed menu's validated key commands take their keys again, whatever the menu showed.
    void keepKeysLive(QMenu* menu);
    void trigger(MenuCommand command, std::optional<std::size_t> playlist, bool unmodifiedKey);

    QPointer<QMenuBar> bar_;
    std::weak_ptr<MenuCommandHandling> handler_;
    bool opening_ = false; // filling a menu that is about to show
};

// A localised menu title as the menu shows it.
QString menuText(const MenuModel::Title& title);

} // namespace Tolva
