#include "Tolva/App/ProgramRun.h"

#include "Tolva/App/AppDelegate.h"
#include "Tolva/App/CommandLine.h"
#include "Tolva/Shell/ApplicationBus.h"
#include "Tolva/Shell/QuitSignals.h"

#include "TolvaCore/Import/LocalFileImporter.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaKernel/Database/DatabasePool.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Text/ApplicationTranslations.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QLoggingCategory>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace Tolva {

int runProgram(int argc, char** argv, const std::function<void(AppDelegate&)>& afterLaunch,
               const std::function<void(AppDelegate&)>& beforeLaunch)
{
    // Help, the version and a mistaken option answer before anything is started or created.
    const CommandLine commandLine(CommandLine::argumentsOf(argc, argv));
    if (commandLine.outcome() != CommandLine::Outcome::run) {
        const bool answered = commandLine.outcome() == CommandLine::Outcome::answered;
        std::fputs(commandLine.message().toLocal8Bit().constData(), answered ? stdout : stderr);
        return commandLine.exitCode();
    }
    // QT_LOGGING_RULES, read after these rules, still has the last word.
    if (commandLine.debug())
        QLoggingCategory::setFilterRules(QString::fromLatin1(CommandLine::debugRules));

    // Without a display the program still runs, offscreen, so it can be started from any terminal.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    DatabasePool::prepareSQLite();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolva"));
    QApplication::setApplicationVersion(QStringLiteral(TOLVA_VERSION));
    // The application id: the desktop entry's name and, under Wayland, the window's app id.
    QApplication::setDesktopFileName(QStringLiteral("org.tolva.Tolva"));
    const VeskKitCore::ApplicationTranslations translations;

    const QStringList arguments = commandLine.forwardedArguments();
    const QString workingFolder = QDir::currentPath();

    // One running program per user: a second start hands its files and URLs to the first and ends.
    ApplicationBus bus(QDBusConnection::sessionBus());
    if (bus.claim() == ApplicationBus::Claim::alreadyRunning && bus.forward(arguments, workingFolder))
        return EXIT_SUCCESS;

    // Before any sound device is opened: SDL would otherwise take SIGTERM and SIGINT for itself.
    const QuitSignals quitSignals;
    AppDelegate delegate(arguments, workingFolder);
    if (beforeLaunch)
        beforeLaunch(delegate);
    bus.setOpenHandler([&delegate](const QStringList& forwarded, const QString& folder) {
        delegate.openArguments(forwarded, folder);
    });
    bus.setActivateHandler([&delegate] { delegate.activateMainWindow(); });
    bus.setGetInfoHandler([&delegate](const QStringList& identifiers) { delegate.openGetInfo(identifiers); });
    bus.setActivityHandler([&delegate](const QString& type, const QVariantMap& userInfo) { delegate.continueActivity(type, userInfo); });
    QTimer::singleShot(0, &delegate, [&delegate, &bus, &afterLaunch] {
        delegate.applicationDidFinishLaunching();
        bus.setIntentActions(delegate.makeIntentActions());
        if (afterLaunch)
            afterLaunch(delegate);
    });
    const int exitCode = app.exec();
    // The queue was saved on the way out. The player's decoding thread is joined here, while what it
    // uses is whole: left to the end of the process it would decode on into objects being destroyed.
    if (const auto player = delegate.player())
        player->engine().shutDown();
    // An import under way stops at the files in hand while the library can still take what it stored;
    // left running, its readers would go on into objects the end of the process destroys.
    if (const auto& importer = delegate.importer())
        importer->stop();
    // Work under way finishes while the library it may use is whole. The launch owns the library: it
    // goes with the delegate, before the application and the process's objects it uses (the clock).
    VeskKitCore::finishBackgroundWork(std::chrono::seconds(3));
    return exitCode;
}

} // namespace Tolva
