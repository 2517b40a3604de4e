/*
 * Builds the context menus of sidebar rows and carries out what their entries do. make() chooses a
 * menu by the row's kind and returns null for a row that has none; popUp() opens the result over a
 * view. Folder source entries keep only the source's key, so the store is read again when one is
 * chosen, through the caller's background runner, and the outcome is shown on the main queue. A
 * device's menu starts as a VeskKitCore::Menu from peerMenu(), which windowPeerMenu() supplies
 * with the window's services and shown() turns into a QMenu.
 */
#include "Tolva/Window/Sidebar/SidebarMenus.h"

#include "Tolva/Common/DetailIcons.h"
#include "Tolva/Common/FileReveal.h"
#include "Tolva/Common/WindowServices.h"
#include "Tolva/Window/Sidebar/SidebarPeers.h"
#include "TolvaCore/Nearby/Transport/MultipeerManager.h"
#include "TolvaCore/Nearby/Trust/PeerMenu.h"

#include <QFileInfo>

#include "TolvaCore/Foundation/AlertPresenting.h"
#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Import/FolderSources.h"
#include "TolvaCore/Lists/UtilityListSwitches.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Graphics/MenuItem.h"
#include "VeskKitCore/Text/LocalizedStrings.h"
#include "VeskKitCoreUI/MenuConversion.h"

#include <QAbstractItemView>
#include <QMenu>
#include <QPointer>

namespace Tolva::SidebarMenus {

namespace {

// Every utility list, ticked when it shows; picking one shows or hides it.
QMenu* listSwitches(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->addSection(VeskKitCore::localizedString(QStringLiteral("Playlist.Utility"), QStringLiteral("Playlist")));
    for (const UtilityListSwitches::Switch& each : UtilityListSwitches::all()) {
        QAction* action = menu->addAction(each.title());
        action->setCheckable(true);
        // Ticked before the signal is connected, so that showing the stored value does not write
        // it back.
        action->setChecked(VeskKitCore::Defaults::boolFor(each.key()));
        // The menu is the context object, so the connection ends with it. `key` is copied out of
        // the switch because the lambda runs long after the loop's reference has gone.
        QObject::connect(action, &QAction::toggled, menu, [key = each.key](bool on) { VeskKitCore::Defaults::setBool(on, key()); });
    }
    return menu;
}

} // namespace

// The menu belongs to `parent`. Entries run after this call has returned, so their lambdas copy
// what they need from `item` and `actions` instead of keeping the references.
QMenu* make(const SidebarItem& item, QWidget* parent, const InBackground& inBackground, Reveal reveal, const RowActions& actions)
{
    if (item.kind == SidebarItem::Kind::utilityList) {
        // Hiding is the single entry here, so without a handler there is no menu at all, not an
        // empty one.
        if (!actions.hide)
            return nullptr;
        auto* menu = new QMenu(parent);
        menu->addAction(VeskKitCore::localizedString(QStringLiteral("Hide"), QStringLiteral("Library")),
                        [key = item.key, hide = actions.hide] { hide(key); });
        return menu;
    }
    // Other headings fall through to the folder source test below and get null.
    if (item.kind == SidebarItem::Kind::heading && item.key == SidebarModel::moreKey)
        return listSwitches(parent);
    // The row's key is turned back into a fingerprint to ask for the menu, and shown() passes a
    // null or empty answer on as null.
    if (item.kind == SidebarItem::Kind::peer)
        return actions.peerMenu ? shown(actions.peerMenu(SidebarPeers::fingerprintOf(item.key)), parent) : nullptr;
    if (item.kind != SidebarItem::Kind::folderSource)
        return nullptr;
    auto* menu = new QMenu(parent);
    menu->addAction(menuIcon(QStringLiteral("folder")), VeskKitCore::localizedString(QStringLiteral("Show in Finder"), QStringLiteral("Localizable")),
                    [key = item.key, inBackground, reveal = std::move(reveal)] { revealFolderSource(key, inBackground, reveal); });
    // Unsubscribing belongs to a source followed by library synchronisation, which this program does not do.
    menu->addSeparator();
    // The title goes along only as the text of the question; the key decides which source is
    // removed.
    menu->addAction(menuIcon(QStringLiteral("trash")), VeskKitCore::localizedString(QStringLiteral("Connections.RemoveFolder"), QStringLiteral("Multipeer")),
                    [key = item.key, name = item.title, library = actions.library, inBackground] {
                        confirmRemovingFolderSource(key, name, library, inBackground);
                    });
    return menu;
}

// Null and empty menus both become null, so make() can return the result as it is and popUp()
// opens nothing.
QMenu* shown(const std::shared_ptr<VeskKitCore::Menu>& menu, QWidget* parent)
{
    if (!menu || menu->children.empty())
        return nullptr;
    return VeskKitCore::uiMenu(*menu, parent);
}

// Only asks: the source is removed by the handler of the destructive button, after this function
// has returned.
void confirmRemovingFolderSource(const QString& sourceKey, const QString& name, std::weak_ptr<Library> library,
                                 const InBackground& inBackground)
{
    using VeskKitCore::localizedString;
    AlertDescription alert;
    alert.title = localizedString(QStringLiteral("Connections.RemoveFolder"), QStringLiteral("Multipeer"));
    alert.message = name;
    // Cancel has an empty handler and so changes nothing. The library is held weakly while the
    // question is open and locked only when the background work runs, so a waiting alert does not
    // keep it alive; if it has gone by then, remove() is given a null pointer.
    alert.buttons = {{localizedString(QStringLiteral("Cancel"), QStringLiteral("Localizable")), AlertDescription::Button::Style::cancel, {}},
                     {localizedString(QStringLiteral("Connections.RemoveFolder"), QStringLiteral("Multipeer")),
                      AlertDescription::Button::Style::destructive, [sourceKey, library, inBackground] {
                          // The list is stored settings: written off the GUI thread, announced by the store.
                          inBackground([sourceKey, library] { FolderSourceStore::remove(QUuid::fromString(sourceKey), library.lock()); });
                      }}};
    AlertPresenting::shared().presentOnTop(alert);
}

QMenu* popUp(const SidebarItem& item, QAbstractItemView* view, const QPoint& position, const InBackground& inBackground,
             const RowActions& actions)
{
    // The empty Reveal makes "Show in Finder" use the file manager in revealFolderSource().
    QMenu* menu = make(item, view, inBackground, {}, actions);
    if (!menu)
        return nullptr;
    // popup() returns at once, so the menu has to delete itself when it closes. The pointer
    // returned here is good only until then.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // `position` is in the viewport's coordinates; mapping from the view itself would be off by
    // its frame and any margins.
    menu->popup(view->viewport()->mapToGlobal(position));
    return menu;
}

// Works in two hops: `inBackground` finds the source and resolves its path, then the main queue
// shows the folder or posts the notice. The key and callback are copied into both, as the caller's
// references may be gone by then.
void revealFolderSource(const QString& sourceKey, const InBackground& inBackground, Reveal reveal)
{
    inBackground([sourceKey, reveal = std::move(reveal)] {
        // Resolving the bookmark looks at the disk.
        std::optional<FolderSource> source;
        // Runs to the end of the list, so if two sources had the same key the later one would be
        // used.
        for (const FolderSource& each : FolderSourceStore::all())
            if (each.sourceKey() == sourceKey)
                source = each;
        // The source may have been removed since the menu was built; then nothing happens and no
        // notice is posted.
        if (!source)
            return;
        const std::optional<QString> path = source->resolvedPath();
        VeskKitCore::onMainQueue([path, name = source->displayName, reveal] {
            if (!path) {
                Notices::post({Notice::Kind::folderUnavailable,
                               VeskKitCore::localizedString(QStringLiteral("Notices.FolderSourceUnreachable"), QStringLiteral("Localizable")).arg(name),
                               {}});
                return;
            }
            // Without a callback the folder is selected inside its parent: for /Music/Live the
            // item is /Music/Live and the folder opened is /Music.
            if (reveal)
                reveal(*path);
            else
                FileReveal().reveal({*path}, QFileInfo(*path).absolutePath());
        });
    });
}

// Finds the listed device with this fingerprint and puts its menu together from up to four parts:
// the entries for its standing, the syncing entries, the set-up entry and the transfers entry. An
// empty callback leaves its part out. The result is null without a manager or a peer source, and
// when the device is not listed.
std::shared_ptr<VeskKitCore::Menu> peerMenu(const std::shared_ptr<Multipeer::MultipeerManager>& manager,
                                            const SidebarPeerSource* peers, const QString& fingerprint,
                                            const PeerSyncEntries& sync,
                                            const std::function<void(const Multipeer::Peer&)>& setUpSync,
                                            const std::function<void()>& openTransfers)
{
    if (!manager || !peers)
        return nullptr;
    for (const Multipeer::Peer& peer : peers->listedPeers()) {
        if (peer.fingerprint != fingerprint)
            continue;
        // Read once, so every choice below agrees on one status even if it changes while the menu
        // is being built.
        const Multipeer::Status status = manager->status(peer);
        // Setting up syncing pairs the device first when it is not paired yet.
        std::shared_ptr<VeskKitCore::MenuElement> setUp;
        // A blocked device gets no set-up entry. A paired one is offered "Edit", and one with any
        // other status "SetUp". The peer is copied into the handler, which runs after this loop
        // has ended.
        if (setUpSync && status != Multipeer::Status::blocked) {
            const char* key = status == Multipeer::Status::paired ? "SetUpSync.Menu.Edit" : "SetUpSync.Menu.SetUp";
            setUp = VeskKitCore::MenuItem::make(VeskKitCore::localizedString(key, "Multipeer"),
                                                menuIcon(QStringLiteral("arrow.triangle.2.circlepath")),
                                                [setUpSync, peer](VeskKitCore::MenuItem&) { setUpSync(peer); });
        }
        std::shared_ptr<VeskKitCore::MenuElement> transfers;
        if (openTransfers)
            transfers = VeskKitCore::MenuItem::make(VeskKitCore::localizedString("Transfers.Menu", "Multipeer"),
                                                    menuIcon(QStringLiteral("arrow.down.circle")),
                                                    [openTransfers](VeskKitCore::MenuItem&) { openTransfers(); });
        // A paired device's menu holds only what keeps it in step; its standing is settled.
        if (status == Multipeer::Status::paired) {
            // With two syncing entries and both callbacks set, the menu holds four: the two, then
            // set-up, then transfers. With none of them it is null, so no empty menu opens.
            VeskKitCore::Menu::Children children = sync ? sync(peer) : VeskKitCore::Menu::Children{};
            for (const auto& entry : {setUp, transfers})
                if (entry)
                    children.push_back(entry);
            return children.empty() ? nullptr : VeskKitCore::Menu::make({}, std::move(children));
        }
        Multipeer::PeerMenuActions actions;
        actions.status = status;
        // The handlers below hold the manager weakly, so an open menu does not keep it alive. An
        // entry chosen after it has gone does nothing.
        const std::weak_ptr<Multipeer::MultipeerManager> weak = manager;
        actions.trust = [weak](const Multipeer::Peer& chosen) {
            if (const auto living = weak.lock())
                living->trust(chosen);
        };
        actions.pair = [weak](const Multipeer::Peer& chosen) {
            if (const auto living = weak.lock())
                living->pair(chosen);
        };
        // The status revoked is the one the menu passes in; the parameter hides the `status` read
        // above.
        actions.removeStatus = [weak](Multipeer::Status status, const Multipeer::Peer& chosen) {
            if (const auto living = weak.lock())
                living->revoke(status, chosen);
        };
        actions.icon = &menuIcon;
        // This is the function of the Multipeer namespace, not a call to itself. Its result may be
        // null, which is why each addition below tests `menu` first.
        std::shared_ptr<VeskKitCore::Menu> menu = Multipeer::peerMenu(peer, actions);
        // A subscription may begin by trusting the device, so a device not blocked is offered its entries too.
        if (menu && sync && status != Multipeer::Status::blocked)
            for (auto& entry : sync(peer))
                menu->children.push_back(std::move(entry));
        for (const auto& entry : {setUp, transfers})
            if (menu && entry)
                menu->children.push_back(entry);
        return menu;
    }
    return nullptr;
}

// Turns the window's services into the callbacks peerMenu() takes. A page the services do not
// offer leaves its callback empty, and so its entry out of the menu.
std::shared_ptr<VeskKitCore::Menu> windowPeerMenu(const WindowServices& services, const SidebarPeerSource* peers,
                                                  QWidget* window, const QString& fingerprint)
{
    // An entry can be chosen after the window has been destroyed; the QPointer then reads as null
    // instead of dangling.
    const QPointer<QWidget> over(window);
    // Each sheet is the window's, as every sheet a device's row opens.
    const auto present = [over](QWidget* sheet) {
        if (!sheet)
            return;
        // With no window left to attach it to, the sheet just made is deleted here, as it will
        // never be shown or closed.
        if (!over) {
            delete sheet;
            return;
        }
        // The Dialog flag keeps the sheet a window of its own; setParent() without it would embed
        // the sheet in the parent. show() comes last because setParent() hides the widget and a
        // change of modality has no effect on a visible window.
        sheet->setParent(over, Qt::Dialog);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->show();
    };
    std::function<void(const Multipeer::Peer&)> setUpSync;
    std::function<void()> openTransfers;
    if (services.pages && services.pages->syncSetup)
        setUpSync = [present, services](const Multipeer::Peer& peer) {
            present(services.pages->syncSetup(peer.fingerprint, services));
        };
    if (services.pages && services.pages->transfers)
        openTransfers = [present, services] { present(services.pages->transfers(services)); };
    // `nearbyManager` may be unset; the null passed in its place makes peerMenu() return null.
    return peerMenu(services.nearbyManager ? services.nearbyManager() : nullptr, peers, fingerprint,
                    services.peerSyncEntries, setUpSync, openTransfers);
}

} // namespace Tolva::SidebarMenus
