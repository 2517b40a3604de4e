#include "Tolva/App/AppDelegate.h"

#include "Tolva/App/PlaylistPrompter.h"
#include "TolvaCore/History/LibraryStats.h"
#include "TolvaCore/History/ListeningHistory.h"
#include "TolvaCore/History/ListeningStats.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Lists/LibraryListManager.h"

#include "VeskKitCore/Console.h"
#include "VeskKitCore/Defaults/DefaultsStore.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Storage/StorageManager.h"

#include <QCoreApplication>
#include <QMainWindow>

namespace Tolva {

namespace {

PlaylistPrompter& playlistPrompter()
{
    static PlaylistPrompter prompter;
    return prompter;
}

} // namespace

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
    mainWindow_.reset(window);
    window->show();
    playlistPrompter().setParentWindow(window);

    VeskKitCore::delay(0.1, [this] { finishStartup(); });
}

void AppDelegate::produceSharedObjects()
{
    // Lists and listening: the list manager replaces the library's stand-in; the history and totals
    // observe before the first session can end (both are flushed at quit with every store).
    LibraryNeighbourFactories::installed().listManager = [](Library& library, SystemLibraryUpdating&) {
        return LibraryListManager::make(library);
    };
    PlaylistPrompting::install(&playlistPrompter());
    ListeningHistory::shared();
    ListeningStats::shared();
    LibraryStats::shared();

    auto library = Library::create(false);
    library->context().queue().loadSavedState();
    printElapsed(QStringLiteral("Delivered library at "));
    // One-shot maintenance: each call only queues its task.
    library->launchTasks().runSoundCheckGainRemediation();
    library->launchTasks().runRecentlyAddedBackfill();
    library->launchTasks().runReleaseYearBackfill();
    library->launchTasks().runLyricsBackfill();

    printElapsed(QStringLiteral("Completed shared object production in "));
}

void AppDelegate::finishStartup()
{
    printElapsed(QStringLiteral("Startup complete at "));
    emit startupCompleted();
}

} // namespace Tolva
