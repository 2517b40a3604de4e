#include "Tolva/App/AppDelegate.h"

#include "TolvaCore/Import/CommandLineOpen.h"
#include "TolvaCore/Import/ExternalFolderManager.h"
#include "TolvaCore/Import/FolderSourceDownloader.h"
#include "TolvaCore/Import/FolderSubscribeSession.h"
#include "TolvaCore/Import/FolderSubscriptions.h"
#include "TolvaCore/Import/LocalFileImporter.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Neighbours/LibraryNeighbours.h"

#include "VeskKitCore/Console.h"
#include "VeskKitCore/Defaults/DefaultsStore.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Storage/StorageManager.h"

#include <QCoreApplication>
#include <QGuiApplication>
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
    // The chosen library folder must be known before anything reads the music folder.
    ExternalFolderManager::shared().restoreAccess();
    produceSharedObjects();
    openFromCommandLine(QCoreApplication::arguments().mid(1));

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
    LibraryNeighbourFactories::installed().subscriptions = [] { return std::make_shared<FolderSubscriptions>(); };
    auto library = Library::create(false);
    library->context().queue().loadSavedState();
    printElapsed(QStringLiteral("Delivered library at "));
    // One-shot maintenance: each call only queues its task.
    library->launchTasks().runSoundCheckGainRemediation();
    library->launchTasks().runRecentlyAddedBackfill();
    library->launchTasks().runReleaseYearBackfill();
    library->launchTasks().runLyricsBackfill();
    produceImport(library);

    printElapsed(QStringLiteral("Completed shared object production in "));
}

void AppDelegate::produceImport(const std::shared_ptr<Library>& library)
{
    auto importer = std::make_shared<LocalFileImporter>(library, library->context().neighbours().tagReader);
    LocalFileImporter::setShared(importer);
    importer->observePreferences();
    // Half-done copies of a program that was stopped go; what staging still holds is imported.
    importer->recoverAfterLaunch();
    downloader_ = std::make_shared<FolderSourceDownloader>(importer);
    FolderSubscribeSession::install(downloader_, nullptr);
    FolderSubscribeSession::startIfNeeded();
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                FolderSubscribeSession::startDueSessions();
        });
    }
}

void AppDelegate::openFromCommandLine(const QStringList& arguments)
{
    CommandLineOpen::open(CommandLineOpen::classify(arguments), LocalFileImporter::shared(), Library::sharedPointer());
}

void AppDelegate::finishStartup()
{
    printElapsed(QStringLiteral("Startup complete at "));
    emit startupCompleted();
}

} // namespace Tolva
