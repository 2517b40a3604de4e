#include "Tolva/App/AppDelegate.h"

#include "Tolva/Recovery/RecoveryAlertDialogs.h"
#include "TolvaCore/Foundation/Archives/ArchiveClassMappings.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Maintenance/LibraryRecoveryPresenter.h"
#include "TolvaCore/Maintenance/MaintenanceLaunch.h"

#include "VeskKitCore/Console.h"
#include "VeskKitCore/Defaults/DefaultsStore.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Storage/StorageManager.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QMenuBar>

namespace Tolva {

AppDelegate::AppDelegate()
{
    // Settings and stores are written as they change; this only makes sure the last change reaches the disk.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [] {
        VeskKitCore::StorageManager::flushAll();
        VeskKitCore::DefaultsStore::flushSharedStores();
    });
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::printElapsed(const QString& prefix) const
{
    VeskKitCore::printLine(prefix + QString::number(static_cast<double>(startTime_.nsecsElapsed()) / 1e9, 'f', 3));
}

void AppDelegate::applicationDidFinishLaunching()
{
    startTime_.start();
    produceSharedObjects();

    auto* window = new QMainWindow;
    window->setWindowTitle(QStringLiteral("Tolva"));
    window->resize(1100, 720);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->menuBar()
        ->addMenu(VeskKitCore::localizedString(QStringLiteral("Menu.Library"), QStringLiteral("Library")))
        ->addAction(VeskKitCore::localizedString(QStringLiteral("Settings.RestoreFromBackup"), QStringLiteral("Settings")), [] {
            if (const auto recovery = LibraryRecoveryPresenter::shared())
                recovery->showRestoreFromBackup();
        });
    mainWindow_.reset(window);
    window->show();

    VeskKitCore::delay(0.1, [this] { finishStartup(); });
}

void AppDelegate::produceSharedObjects()
{
    // The legacy library is folded in before the library opens its database.
    TolvaCore::registerArchiveClassMappings();
    const bool libraryFileUnreadable = MaintenanceLaunch::prepareLibraryFiles();
    MaintenanceLaunch::installLibraryNeighbours();
    auto library = Library::create(false);
    library->context().queue().loadSavedState();
    printElapsed(QStringLiteral("Delivered library at "));
    // One-shot maintenance: each call only queues its task.
    library->launchTasks().runSoundCheckGainRemediation();
    library->launchTasks().runRecentlyAddedBackfill();
    library->launchTasks().runReleaseYearBackfill();
    library->launchTasks().runLyricsBackfill();
    MaintenanceLaunch::requestLaunchSnapshot();
    const auto recovery = LibraryRecoveryPresenter::installShared(std::make_shared<RecoveryAlertDialogs>([this] { return mainWindow_.get(); }));
    if (libraryFileUnreadable)
        VeskKitCore::onMainQueue([recovery] { recovery->presentUnreadableLibrary(); });

    printElapsed(QStringLiteral("Completed shared object production in "));
}

void AppDelegate::finishStartup()
{
    printElapsed(QStringLiteral("Startup complete at "));
    emit startupCompleted();
}

} // namespace Tolva
