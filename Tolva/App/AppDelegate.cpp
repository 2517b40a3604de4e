#include "Tolva/App/AppDelegate.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaUI/Design/DesignConstants.h"
#include "TolvaUI/Theme/Theme.h"
#include "TolvaUI/Theme/ThemePropagation.h"

#include "VeskKitCore/Console.h"
#include "VeskKitCore/Defaults/DefaultsStore.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Storage/StorageManager.h"

#include <QCoreApplication>
#include <QMainWindow>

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
    mainWindow_.reset(window);
    window->show();

    VeskKitCore::delay(0.1, [this] { finishStartup(); });
}

void AppDelegate::produceSharedObjects()
{
    auto library = Library::create(false);
    library->context().queue().loadSavedState();
    printElapsed(QStringLiteral("Delivered library at "));
    // One-shot maintenance: each call only queues its task.
    library->launchTasks().runSoundCheckGainRemediation();
    library->launchTasks().runRecentlyAddedBackfill();
    library->launchTasks().runReleaseYearBackfill();
    library->launchTasks().runLyricsBackfill();

    // The interface starts on the default tint until the window's appearance routine chooses; every
    // theme change then reaches the windows' themable views.
    Theme::setTintColor(Constants::defaultTintColor());
    installThemePropagation();

    printElapsed(QStringLiteral("Completed shared object production in "));
}

void AppDelegate::finishStartup()
{
    printElapsed(QStringLiteral("Startup complete at "));
    emit startupCompleted();
}

} // namespace Tolva
