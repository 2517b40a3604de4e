#include "Tolva/App/AppDelegate.h"

#include "Tolva/Plugin/InspectorManager.h"

#include "TolvaCore/Foundation/Archives/ArchiveClassMappings.h"
#include "TolvaCore/Foundation/SharedContainerDefaults.h"
#include "TolvaCore/Library/Library.h"
<<<<<<< HEAD
#include "TolvaCore/Shell/ApplicationConstants.h"
#include "TolvaCore/Shell/IncomingRequests.h"
#include "TolvaCore/Shell/LaunchBookkeeping.h"
=======
#include "TolvaUI/Design/DesignConstants.h"
#include "TolvaUI/Theme/Theme.h"
#include "TolvaUI/Theme/ThemePropagation.h"
>>>>>>> theme

#include "VeskKitCore/Console.h"
#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Defaults/DefaultsStore.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Storage/StorageManager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <QSysInfo>

namespace Tolva {

AppDelegate::AppDelegate(QStringList arguments, QString workingFolder)
    : launchArguments_(std::move(arguments)), launchFolder_(std::move(workingFolder))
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
    window->setWindowTitle(ApplicationConstants::appName());
    window->resize(1100, 720);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    mainWindow_.reset(window);
    window->show();

    runLaunchBookkeeping();
    openArguments(launchArguments_, launchFolder_);
    // The desktop extras of the plug-in, when it is installed; the program runs the same without them.
    inspector_ = std::make_unique<InspectorManager>();
    inspector_->setup(DockMenuSource{});

    QPointer<AppDelegate> self(this);
    VeskKitCore::delay(0.1, [self] {
        if (self)
            self->finishStartup();
    });
}

void AppDelegate::produceSharedObjects()
{
    TolvaCore::registerArchiveClassMappings();

    library_ = Library::create(false);
    library_->context().queue().loadSavedState();
    printElapsed(QStringLiteral("Delivered library at "));

    // Cached reads made while the system library was still connected are rebuilt once.
    if (!VeskKitCore::Defaults::boolFor(SharedContainerDefaults::disconnectedFromSystemLibrary())) {
        VeskKitCore::Defaults::setBool(true, SharedContainerDefaults::disconnectedFromSystemLibrary());
        library_->context().bumpChangeFingerprint();
    }
    // One-shot maintenance: each call only queues its task, which decides by its own sentinel.
    library_->launchTasks().runSoundCheckGainRemediation();
    library_->launchTasks().runRecentlyAddedBackfill();
    library_->launchTasks().runReleaseYearBackfill();
    library_->launchTasks().runLyricsBackfill();

    // The interface starts on the default tint until the window's appearance routine chooses; every
    // theme change then reaches the windows' themable views.
    Theme::setTintColor(Constants::defaultTintColor());
    installThemePropagation();

    printElapsed(QStringLiteral("Completed shared object production in "));
}

void AppDelegate::runLaunchBookkeeping()
{
    LaunchBookkeepingInputs inputs;
    inputs.launchInstant = QDateTime::currentDateTimeUtc();
    inputs.shortVersion = ApplicationConstants::appShortVersion();
    inputs.defaultTint = QColor(0xff, 0x2d, 0x55);
    inputs.deviceModelName = QSysInfo::prettyProductName();
    inputs.isDesktop = true;
    LaunchBookkeeping::run(inputs);
}

void AppDelegate::openArguments(const QStringList& arguments, const QString& workingFolder)
{
    for (const IncomingRequest& request : IncomingRequests::classifyArguments(arguments, workingFolder)) {
        switch (request.kind) {
        case IncomingRequest::Kind::rejected:
            VeskKitCore::printLine(request.reason);
            break;
        case IncomingRequest::Kind::importFile:
        case IncomingRequest::Kind::ownUrl:
            // Handed to the importer and the window once they are wired in.
            VeskKitCore::printLine(QStringLiteral("Opening %1").arg(request.url.toString()));
            break;
        }
    }
}

void AppDelegate::activateMainWindow()
{
    if (!mainWindow_)
        return;
    mainWindow_->show();
    mainWindow_->raise();
    mainWindow_->activateWindow();
}

void AppDelegate::finishStartup()
{
    printElapsed(QStringLiteral("Startup complete at "));
    emit startupCompleted();
}

} // namespace Tolva
