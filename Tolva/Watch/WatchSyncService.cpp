/*
 * Keeps watch sync running for as long as its setting is on. follow() reads the setting and calls
 * start() or stop(), which set up and drop the database, link and coordinator together; a set
 * coordinator_ is what marks sync as running. The selection goes through the coordinator while
 * there is one and straight to the store otherwise, so it can be edited with sync off.
 */
#include "Tolva/Watch/WatchSyncService.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaKernel/KernelStorage.h"
#include "WatchTransfer/Link/WatchSocketLink.h"
#include "WatchTransfer/Sync/WatchSyncCoordinator.h"
#include "WatchTransfer/WatchLog.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Defaults/DefaultsEvents.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QDir>
#include <QStandardPaths>

namespace Tolva {

namespace {

const VeskKitCore::Defaults::Key& enabled()
{
    static const VeskKitCore::Defaults::Key key(QString::fromLatin1(WatchSyncService::enabledKey));
    return key;
}

QString folderIn(QStandardPaths::StandardLocation location, const char* name)
{
    // Only puts the path together; no folder is created here.
    return QDir(QStandardPaths::writableLocation(location)).filePath(QStringLiteral("Watch Sync/") + QLatin1String(name));
}

} // namespace

WatchSyncService::WatchSyncService(std::weak_ptr<Library> library) : library_(std::move(library)) {}

WatchSyncService::~WatchSyncService()
{
    stop();
}

void WatchSyncService::observe()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // A setting may be written on any thread; the service lives on the main thread.
    VeskKitCore::DefaultsEvents::follow(&switchFollowing_, {enabled()},
                                        [this](const VeskKitCore::Defaults::Key&) { follow(); });
    follow();
}

void WatchSyncService::follow()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (VeskKitCore::Defaults::boolFor(enabled()))
        start();
    else
        stop();
}

void WatchSyncService::start()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // follow() may find the switch on while sync already runs; the running link and coordinator
    // are then kept.
    if (coordinator_)
        return;
    const auto library = library_.lock();
    // A library that is gone and one whose database is not open end the same way: sync stays
    // stopped until follow() runs again with the switch on.
    database_ = library ? library->openedDatabase() : nullptr;
    if (!database_) {
        qCWarning(watchLog) << "watch sync waits for the library's database";
        return;
    }
    link_ = std::make_shared<WatchSocketLink>(WatchSocketLink::Role::program, WatchSocketLink::defaultSocketDirectory(),
                                              folderIn(QStandardPaths::AppDataLocation, "Spool"),
                                              folderIn(QStandardPaths::AppDataLocation, "Incoming"));
    // The coordinator is handed the database itself and not the shared pointer, so database_ holds
    // on to it meanwhile. The music folder is passed as a function, which looks it up at each call
    // and gives an empty path when there is none.
    coordinator_ = std::make_unique<WatchSyncCoordinator>(link_, *database_, folderIn(QStandardPaths::CacheLocation, "Staging"),
                                                          [] {
                                                              const auto folder = KernelStorage::musicFolderURL();
                                                              return folder ? folder->toLocalFile() : QString();
                                                          });
    // Activated last, when the coordinator built on the link is already in place.
    link_->activate();
}

void WatchSyncService::stop()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The coordinator goes first, as it was built on the other two. Resetting empty pointers does
    // nothing, so stopping twice is fine.
    coordinator_.reset();
    link_.reset();
    database_.reset();
}

WatchSyncSelection WatchSyncService::selection() const
{
    return coordinator_ ? coordinator_->selection() : WatchSyncSelection::load();
}

void WatchSyncService::setSelection(const WatchSyncSelection& selection)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (coordinator_)
        coordinator_->setSelection(selection);
    else
        selection.store();
}

} // namespace Tolva
