/*
 * Builds the menu of one nearby device and wires its entries to the manager and to sheets.
 * windowPeerMenu turns the window's services into two callbacks, one for sync setup and one for
 * transfers, and passes them to peerMenu. That finds the device by fingerprint, reads its status
 * once and picks the entries to match. The entries run later, when chosen, so what they need is
 * captured by copy or held weakly.
 */
#include "Tolva/Common/PeerMenus.h"

#include "Tolva/Common/DetailIcons.h"
#include "Tolva/Common/SidebarPeers.h"
#include "Tolva/Common/WindowServices.h"
#include "TolvaCore/Nearby/Transport/MultipeerManager.h"
#include "TolvaCore/Nearby/Trust/PeerMenu.h"

#include "VeskKitCore/Graphics/MenuItem.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QPointer>
#include <QWidget>

namespace Tolva::PeerMenus {

std::shared_ptr<VeskKitCore::Menu> peerMenu(const std::shared_ptr<Multipeer::MultipeerManager>& manager,
                                            const SidebarPeerSource* peers, const QString& fingerprint,
                                            const PeerSyncEntries& sync,
                                            const std::function<void(const Multipeer::Peer&)>& setUpSync,
                                            const std::function<void()>& openTransfers)
{
    if (!manager || !peers)
        return nullptr;
    for (const Multipeer::Peer& peer : peers->listedPeers()) {
        // The fingerprint alone decides the match, so two devices with the same name stay apart.
        // The first match returns from inside the loop.
        if (peer.fingerprint != fingerprint)
            continue;
        const Multipeer::Status status = manager->status(peer);
        // Setting up syncing pairs the device first when it is not paired yet.
        std::shared_ptr<VeskKitCore::MenuElement> setUp;
        // A blocked device gets no setup entry, and setUp stays null. The loops that append
        // entries further down skip nulls.
        if (setUpSync && status != Multipeer::Status::blocked) {
            const char* key = status == Multipeer::Status::paired ? "SetUpSync.Menu.Edit" : "SetUpSync.Menu.SetUp";
            // The peer is copied into the handler because the list being looped over is a
            // temporary that is gone by the time the entry is chosen.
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
            // The sync entries lead, followed by setup and transfers. With no sync, setUpSync or
            // openTransfers given, children stays empty and the result is null rather than an
            // empty menu.
            VeskKitCore::Menu::Children children = sync ? sync(peer) : VeskKitCore::Menu::Children{};
            for (const auto& entry : {setUp, transfers})
                if (entry)
                    children.push_back(entry);
            return children.empty() ? nullptr : VeskKitCore::Menu::make({}, std::move(children));
        }
        Multipeer::PeerMenuActions actions;
        actions.status = status;
        // The handlers hold the manager weakly, so an open menu does not keep it alive. An entry
        // chosen after the manager is gone does nothing.
        const std::weak_ptr<Multipeer::MultipeerManager> weak = manager;
        actions.trust = [weak](const Multipeer::Peer& chosen) {
            if (const auto living = weak.lock())
                living->trust(chosen);
        };
        actions.pair = [weak](const Multipeer::Peer& chosen) {
            if (const auto living = weak.lock())
                living->pair(chosen);
        };
        actions.removeStatus = [weak](Multipeer::Status status, const Multipeer::Peer& chosen) {
            if (const auto living = weak.lock())
                living->revoke(status, chosen);
        };
        actions.icon = &menuIcon;
        std::shared_ptr<VeskKitCore::Menu> menu = Multipeer::peerMenu(peer, actions);
        // A subscription may begin by trusting the device, so a device not blocked is offered its entries too.
        if (menu && sync && status != Multipeer::Status::blocked)
            for (auto& entry : sync(peer))
                menu->children.push_back(std::move(entry));
        // These two come last here as well, after the trust entries and the sync entries. The menu
        // is tested because Multipeer::peerMenu returns a pointer.
        for (const auto& entry : {setUp, transfers})
            if (menu && entry)
                menu->children.push_back(entry);
        return menu;
    }
    return nullptr;
}

std::shared_ptr<VeskKitCore::Menu> windowPeerMenu(const WindowServices& services, const SidebarPeerSource* peers,
                                                  QWidget* window, const QString& fingerprint)
{
    // The window may be destroyed before an entry is chosen. QPointer then reads as null, where a
    // plain pointer would dangle.
    const QPointer<QWidget> over(window);
    // Each sheet is the window's, as every sheet a device's row opens.
    const auto present = [over](QWidget* sheet) {
        if (!sheet)
            return;
        // Without a window nothing would own the sheet, so it is deleted here instead of being
        // shown.
        if (!over) {
            delete sheet;
            return;
        }
        // The Qt::Dialog flag keeps the sheet a window of its own. A plain setParent would clear
        // the window flags and embed it in the parent.
        sheet->setParent(over, Qt::Dialog);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        // Modality has to be set before show, as changing it on a visible window has no effect
        // until it is shown again. WindowModal blocks the parent window and leaves unrelated
        // windows usable.
        sheet->setWindowModality(Qt::WindowModal);
        sheet->show();
    };
    std::function<void(const Multipeer::Peer&)> setUpSync;
    std::function<void()> openTransfers;
    // Both the pages object and its factory must be present. Otherwise the callback stays empty,
    // which tells peerMenu to leave the entry out. The sheet is made when the entry is chosen, not
    // while the menu is built.
    if (services.pages && services.pages->syncSetup)
        setUpSync = [present, services](const Multipeer::Peer& peer) {
            present(services.pages->syncSetup(peer.fingerprint, services));
        };
    if (services.pages && services.pages->transfers)
        openTransfers = [present, services] { present(services.pages->transfers(services)); };
    return peerMenu(services.nearbyManager ? services.nearbyManager() : nullptr, peers, fingerprint,
                    services.peerSyncEntries, setUpSync, openTransfers);
}

} // namespace Tolva::PeerMenus
