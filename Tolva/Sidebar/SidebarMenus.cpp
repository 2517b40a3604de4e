/*
 * Builds the sidebar rows' context menus and runs the folder source commands behind them. popUp
 * calls make, which picks a menu by the row's kind or returns null, and then opens it. The menu
 * actions hold copies of the row's key and the callbacks, because they run after make has
 * returned. Finding or removing a folder source goes through inBackground; revealing comes back
 * over the main queue to show its result, while removal has to pass an alert first.
 */
#include "Tolva/Sidebar/SidebarMenus.h"

#include "Tolva/Common/DetailIcons.h"
#include "Tolva/Common/FileReveal.h"
#include "Tolva/Common/LibraryMenus.h"
#include "Tolva/Common/SidebarPeers.h"

#include <QFileInfo>

#include "TolvaCore/Foundation/AlertPresenting.h"
#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Import/FolderSources.h"
#include "TolvaCore/Lists/UtilityListSwitches.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Text/LocalizedStrings.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QAbstractItemView>
#include <QMenu>

namespace Tolva::SidebarMenus {

namespace {

// Every utility list, ticked when it shows; picking one shows or hides it.
QMenu* listSwitches(QWidget* parent)
{
    TOLVA_ASSERT_MAIN_THREAD();
    auto* menu = new QMenu(parent);
    menu->addSection(VeskKitCore::localizedString(QStringLiteral("Playlist.Utility"), QStringLiteral("Playlist")));
    for (const UtilityListSwitches::Switch& each : UtilityListSwitches::all()) {
        QAction* action = menu->addAction(each.title());
        action->setCheckable(true);
        // Set before the connection below, so showing the current state does not write the setting
        // back.
        action->setChecked(VeskKitCore::Defaults::boolFor(each.key()));
        QObject::connect(action, &QAction::toggled, menu, [key = each.key](bool on) { VeskKitCore::Defaults::setBool(on, key()); });
    }
    return menu;
}

} // namespace

QMenu* make(const SidebarItem& item, QWidget* parent, const InBackground& inBackground, Reveal reveal, const RowActions& actions)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (item.kind == SidebarItem::Kind::utilityList) {
        // Hiding is the one command of this menu, so without its callback there is no menu to
        // show.
        if (!actions.hide)
            return nullptr;
        auto* menu = new QMenu(parent);
        menu->addAction(VeskKitCore::localizedString(QStringLiteral("Hide"), QStringLiteral("Library")),
                        [key = item.key, hide = actions.hide] { hide(key); });
        return menu;
    }
    // Other headings fall through to the folder source check below and get no menu.
    if (item.kind == SidebarItem::Kind::heading && item.key == SidebarModel::moreKey)
        return listSwitches(parent);
    // The callback works by fingerprint, so the row's key is converted first.
    if (item.kind == SidebarItem::Kind::peer)
        return actions.peerMenu ? LibraryMenus::shown(actions.peerMenu(SidebarPeers::fingerprintOf(item.key)), parent) : nullptr;
    if (item.kind != SidebarItem::Kind::folderSource)
        return nullptr;
    auto* menu = new QMenu(parent);
    menu->addAction(menuIcon(QStringLiteral("folder")), VeskKitCore::localizedString(QStringLiteral("Show in Finder"), QStringLiteral("Localizable")),
                    [key = item.key, inBackground, reveal = std::move(reveal)] { revealFolderSource(key, inBackground, reveal); });
    // Unsubscribing belongs to a source followed by library synchronisation, which this program does not do.
    menu->addSeparator();
    // The action shares ownership of the alert presenter, so it still exists when the command is
    // picked, however long the menu stays open.
    menu->addAction(menuIcon(QStringLiteral("trash")), VeskKitCore::localizedString(QStringLiteral("Connections.RemoveFolder"), QStringLiteral("Multipeer")),
                    [key = item.key, name = item.title, library = actions.library, subscriptions = actions.folderSubscriptions,
                     inBackground, alerts = actions.alerts] {
                        if (alerts)
                            confirmRemovingFolderSource(key, name, library, subscriptions, inBackground, *alerts);
                    });
    return menu;
}

void confirmRemovingFolderSource(const QString& sourceKey, const QString& name, std::weak_ptr<Library> library,
                                 std::weak_ptr<FolderSubscriptionSessions> subscriptions, const InBackground& inBackground,
                                 AlertPresenting& alerts)
{
    using VeskKitCore::localizedString;
    AlertDescription alert;
    alert.title = localizedString(QStringLiteral("Connections.RemoveFolder"), QStringLiteral("Multipeer"));
    alert.message = name;
    // Cancel has an empty handler; the removal starts only from the destructive button.
    alert.buttons = {{localizedString(QStringLiteral("Cancel"), QStringLiteral("Localizable")), AlertDescription::Button::Style::cancel, {}},
                     {localizedString(QStringLiteral("Connections.RemoveFolder"), QStringLiteral("Multipeer")),
                      AlertDescription::Button::Style::destructive, [sourceKey, library, subscriptions, inBackground] {
                          // The list is stored settings: written off the GUI thread, announced by the store.
                          inBackground([sourceKey, library, subscriptions] {
                              // The library is locked here, when the background work runs, so one
                              // destroyed since the alert was shown arrives as null.
                              FolderSourceStore::remove(QUuid::fromString(sourceKey), library.lock(), subscriptions);
                          });
                      }}};
    alerts.presentOnTop(alert);
}

QMenu* popUp(const SidebarItem& item, QAbstractItemView* view, const QPoint& position, const InBackground& inBackground,
             const RowActions& actions)
{
    // The empty reveal makes revealFolderSource use the file manager.
    QMenu* menu = make(item, view, inBackground, {}, actions);
    if (!menu)
        return nullptr;
    // popup returns at once, so the menu has to delete itself on closing; callers must not use the
    // returned pointer after that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(view->viewport()->mapToGlobal(position));
    return menu;
}

void revealFolderSource(const QString& sourceKey, const InBackground& inBackground, Reveal reveal)
{
    inBackground([sourceKey, reveal = std::move(reveal)] {
        // Resolving the bookmark looks at the disk.
        std::optional<FolderSource> source;
        // There is no early exit: should two sources share the key, the last one is taken.
        for (const FolderSource& each : FolderSourceStore::all())
            if (each.sourceKey() == sourceKey)
                source = each;
        // A source removed from the store since the menu opened ends quietly; the notice below is
        // for one still stored whose folder cannot be resolved.
        if (!source)
            return;
        const std::optional<QString> path = source->resolvedPath();
        // The outcome is shown on the main thread, so path and name are copied into the task,
        // which may run after this one has ended.
        VeskKitCore::onMainQueue([path, name = source->displayName, reveal] {
            if (!path) {
                Notices::post(Notice::Kind::folderUnavailable, "Notices.FolderSourceUnreachable", {name}, {});
                return;
            }
            // For a folder at /Music/Live the file manager is given that path together with its
            // parent, /Music.
            if (reveal)
                reveal(*path);
            else
                FileReveal().reveal({*path}, QFileInfo(*path).absolutePath());
        });
    });
}

} // namespace Tolva::SidebarMenus
