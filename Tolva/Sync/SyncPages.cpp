/*
 * Fills the window's page factories with the import help page and, when there is a link, the sync
 * setup sheet and the status card. Each factory builds its widget on demand and looks the device
 * up by fingerprint at that time. The card's own actions open further sheets through
 * presentSyncSheet, which settles their parent, modality and lifetime.
 */
#include "Tolva/Sync/SyncPages.h"

#include "Tolva/Common/WindowServices.h"
#include "Tolva/Sync/ImportInfoViewController.h"
#include "Tolva/Sync/SyncHeaderView.h"
#include "Tolva/Sync/SyncProfileConfigViewController.h"
#include "Tolva/Sync/SyncSetupViewController.h"

#include "TolvaCore/Import/ExternalFolderManager.h"

#include <QPointer>

namespace Tolva {

namespace {

// Editing needs both a pairing and a stored profile; a profile left from a device that is no
// longer paired leads to set-up again. The sheet comes back without a parent and not yet shown.
QDialog* setupSheet(const Multipeer::Peer& peer, const std::shared_ptr<SyncScreenLink>& link)
{
    // A device kept in step already has its profile edited; any other is set up, paired first.
    const bool kept = link->status(peer) == Multipeer::Status::paired && link->storedProfile(peer.uuid).has_value();
    return new SyncSetupViewController(
        peer, kept ? SyncSetupViewController::Mode::edit : SyncSetupViewController::Mode::setUp, link);
}

QWidget* syncCard(const Multipeer::Peer& peer, const std::shared_ptr<SyncScreenLink>& link)
{
    // The actions must exist before the view they refer to, so they share this slot, which is
    // filled once the view is made. It holds a QPointer, so the closures neither own the card nor
    // outlive it unsafely: with the card gone, a sheet action does nothing.
    auto card = std::make_shared<QPointer<SyncHeaderView>>();
    SyncHeaderView::Actions actions;
    actions.setUp = [card, peer, link] {
        if (*card)
            presentSyncSheet(setupSheet(peer, link), *card);
    };
    // This closure holds the link weakly and does nothing once the link is gone.
    actions.syncNow = [peer, weak = std::weak_ptr<SyncScreenLink>(link)] {
        if (const auto living = weak.lock())
            living->syncNow(peer);
    };
    actions.configure = [card, peer, link] {
        if (*card)
            presentSyncSheet(new SyncProfileConfigViewController(peer, link), *card);
    };
    auto* view = new SyncHeaderView(peer, link, std::move(actions));
    *card = view;
    return view;
}

} // namespace

// Passing Qt::Dialog matters, since setParent without flags would embed the sheet in the window as
// a plain child. setParent also hides the widget, and modality must be set before it appears, so
// show comes last. The sheet deletes itself on closing, so callers must not keep a bare pointer to
// it.
void presentSyncSheet(QDialog* sheet, QWidget* over)
{
    sheet->setParent(over ? over->window() : nullptr, Qt::Dialog);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
}

void installSyncPages(PageFactories& pages, std::weak_ptr<FileServer::FileServerSwitch> fileServer,
                      std::weak_ptr<const ExternalFolderManager> folders, std::shared_ptr<SyncScreenLink> link)
{
    // Holds the file server and the folder manager weakly, so installing the pages keeps neither
    // alive.
    pages.importHelp = [fileServer, folders](const WindowServices& services) -> QWidget* {
        ImportInfoViewController::Actions actions;
        actions.perform = services.perform;
        actions.fileServer = fileServer;
        // Asked anew on each call, so a changed folder name is picked up; the name is empty once
        // the manager is gone.
        actions.musicFolderName = [folders] {
            const auto manager = folders.lock();
            return manager ? manager->folderDisplayName() : QString();
        };
        return new ImportInfoViewController(std::move(actions));
    };
    // Without a link the two sync factories are left as they were.
    if (!link)
        return;
    // An unknown fingerprint yields null here and in the factory below, so callers must be ready
    // for no widget.
    pages.syncSetup = [link](const QString& fingerprint, const WindowServices&) -> QWidget* {
        const std::optional<Multipeer::Peer> peer = link->peer(fingerprint);
        return peer ? setupSheet(*peer, link) : nullptr;
    };
    pages.syncHeader = [link](const QString& fingerprint, const WindowServices&) -> QWidget* {
        const std::optional<Multipeer::Peer> peer = link->peer(fingerprint);
        return peer ? syncCard(*peer, link) : nullptr;
    };
}

} // namespace Tolva
