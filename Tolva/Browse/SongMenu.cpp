/*
 * Builds a context menu for a list of songs out of the menu bar's own model. The songs are summed
 * up in a state, the model is built for that state, and the items of its song menu become actions.
 * Triggering one first selects the songs and then performs its command through the window's
 * services.
 */
#include "Tolva/Browse/SongMenu.h"

#include "Tolva/Common/WindowServices.h"

#include "TolvaCore/Shell/MenuModel.h"

#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QMenu>

#include <algorithm>

namespace Tolva {

namespace {

QString titleText(const MenuModel::Title& title)
{
    // A literal title is shown as it stands, others are looked up in their table. The suffix is
    // added after the argument is filled in, so a placeholder in it stays untouched.
    QString text = title.literal ? title.key : VeskKitCore::localizedString(title.key, title.table);
    if (!title.argument.isEmpty())
        text = text.arg(title.argument);
    return text + title.suffix;
}

MenuModel::MenuState stateOf(const SongList& songs)
{
    MenuModel::MenuState state;
    state.targetSongCount = static_cast<int>(songs.size());
    state.selectionIsEmpty = songs.empty();
    // all_of is true for an empty range, so emptiness is tested first; otherwise no songs would
    // count as all liked. A null song makes each test false.
    const auto all = [&songs](auto test) { return !songs.empty() && std::all_of(songs.begin(), songs.end(), test); };
    state.allLiked = all([](const SongPtr& song) { return song && song->isFavorite(); });
    state.allSkipWhenShuffling = all([](const SongPtr& song) { return song && song->skipWhenShuffling(); });
    state.allHidden = all([](const SongPtr& song) { return song && song->isHidden(); });
    return state;
}

} // namespace

QString SongMenu::menuText(const QString& text)
{
    // Qt shows a doubled ampersand as one: "Rock & Roll" becomes "Rock && Roll".
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QMenu* SongMenu::make(QWidget* parent, const SongList& songs, const WindowServices& services,
                      const std::vector<MenuCommand>& excluded)
{
    if (songs.empty())
        return nullptr;
    const auto menus = MenuModel::buildMenuBar(stateOf(songs));
    const auto song = std::find_if(menus.begin(), menus.end(), [](const MenuModel::Menu& menu) {
        return menu.identifier == QLatin1String("song") || menu.identifier.endsWith(QLatin1String(".menus.song"));
    });
    if (song == menus.end())
        return nullptr;
    auto* menu = new QMenu(parent);
    const auto select = services.selectSongs;
    const auto perform = services.perform;
    for (const MenuModel::Group& group : song->groups) {
        if (!menu->isEmpty())
            menu->addSeparator();
        for (const MenuModel::Item& item : group.items) {
            // Left out are items without a command, excluded ones and those that open a submenu.
            if (!item.command || std::find(excluded.begin(), excluded.end(), *item.command) != excluded.end()
                || !item.submenu.empty())
                continue;
            QAction* action = menu->addAction(menuText(titleText(item.title)));
            action->setObjectName(menuCommandKey(*item.command));
            action->setEnabled(item.enabled && bool(perform));
            // The callbacks and songs are captured by value, so the action needs neither services
            // nor the caller's list later. The selection comes first so that it is in place when
            // the command is performed.
            QObject::connect(action, &QAction::triggered, menu, [select, perform, songs, command = *item.command] {
                if (select)
                    select(songs);
                if (perform)
                    perform(command);
            });
        }
    }
    return menu;
}

} // namespace Tolva
