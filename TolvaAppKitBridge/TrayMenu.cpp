/*
 * Offers playback commands and the current song in a system tray menu. fromDescription collects
 * the titles, the handlers and the state provider once; install then creates the menu and the
 * icon. Each time the menu is about to open, fill asks the provider for the present state and
 * builds the entries again, so only the song lines and the play/pause title vary between openings.
 */
#include "TolvaAppKitBridge/TrayMenu.h"

#include "TolvaAppKitBridge/BridgeValues.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

namespace TolvaBridge {

std::unique_ptr<TrayMenu> TrayMenu::fromDescription(const QVariantMap& description)
{
    const auto state = handlerOf<Tolva::BridgeStateProvider>(description.value(QStringLiteral("stateProvider")));
    if (!state)
        return nullptr;
    // The constructor is private, which rules out make_unique.
    std::unique_ptr<TrayMenu> menu(new TrayMenu);
    menu->state_ = *state;
    const auto title = [&](const char* key, const char* fallback) {
        return stringAt(description, QString::fromLatin1(key)).value_or(QString::fromLatin1(fallback));
    };
    menu->previous_ = title("previousTitle", "Previous");
    menu->next_ = title("nextTitle", "Next");
    menu->shuffleAll_ = title("shuffleAllTitle", "Shuffle All");
    menu->search_ = title("searchTitle", "Search");
    // A missing handler is kept as an empty optional; its entry still appears in the menu but does
    // nothing when chosen.
    const auto action = [&](const char* key) { return handlerOf<Tolva::BridgeAction>(description.value(QString::fromLatin1(key))); };
    menu->playPause_ = action("playPauseHandler");
    menu->previousAction_ = action("previousHandler");
    menu->nextAction_ = action("nextHandler");
    menu->shuffleAllAction_ = action("shuffleAllHandler");
    menu->searchAction_ = action("searchHandler");
    return menu;
}

// Defined here, where QMenu and QSystemTrayIcon are complete types; the header only declares them,
// and unique_ptr needs the full type to delete.
TrayMenu::~TrayMenu() = default;

void TrayMenu::fill(QMenu& menu) const
{
    // Deletes the old entries along with their connections, so repeated fills do not pile up.
    menu.clear();
    const QVariantMap state = state_.run();
    if (boolAt(state, QStringLiteral("hasSong")).value_or(false)) {
        for (const char* key : {"songTitle", "artistName"}) {
            // A missing or empty text gets no line, so a song without an artist shows its title
            // alone.
            const QString line = stringAt(state, QString::fromLatin1(key)).value_or(QString());
            if (!line.isEmpty())
                menu.addAction(line)->setEnabled(false);
        }
    }
    const auto add = [&menu](const QString& title, const std::optional<Tolva::BridgeAction>& handler, bool bringToFront = false) {
        QAction* entry = menu.addAction(title);
        // The handler is copied into the lambda because the entry outlives this call. For an entry
        // with bringToFront, one visible window is raised before the handler runs.
        QObject::connect(entry, &QAction::triggered, entry, [handler, bringToFront] {
            if (bringToFront)
                for (QWidget* window : QApplication::topLevelWidgets())
                    if (window->isVisible() && window->isWindow()) {
                        window->raise();
                        window->activateWindow();
                        break;
                    }
            if (handler)
                handler->run();
        });
    };
    add(stringAt(state, QStringLiteral("playPauseTitle")).value_or(QStringLiteral("Play")), playPause_);
    add(previous_, previousAction_);
    add(next_, nextAction_);
    menu.addSeparator();
    add(shuffleAll_, shuffleAllAction_);
    add(search_, searchAction_, true);
}

bool TrayMenu::install()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    menu_ = std::make_unique<QMenu>();
    connect(menu_.get(), &QMenu::aboutToShow, this, [this] { fill(*menu_); });
    // Filled once now as well, so the menu has its entries before it is first opened.
    fill(*menu_);
    icon_ = std::make_unique<QSystemTrayIcon>(QApplication::windowIcon());
    // The icon does not own the menu. icon_ is declared after menu_ and so is destroyed first,
    // never outliving the menu it points to.
    icon_->setContextMenu(menu_.get());
    icon_->show();
    return true;
}

} // namespace TolvaBridge
