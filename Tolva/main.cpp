#include "Tolva/App/AppDelegate.h"
#include "Tolva/Shell/ApplicationBus.h"

#include "TolvaKernel/Database/DatabasePool.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QTimer>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Without a display the program still runs, offscreen, so it can be started from any terminal.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    Tolva::DatabasePool::prepareSQLite();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolva"));
    QApplication::setApplicationVersion(QStringLiteral("7.1"));
    QApplication::setDesktopFileName(QStringLiteral("tolva"));

    const QStringList arguments = QApplication::arguments();
    const QString workingFolder = QDir::currentPath();

    // One running program per user: a second start hands its files and URLs to the first and ends.
    Tolva::ApplicationBus bus(QDBusConnection::sessionBus());
    if (bus.claim() == Tolva::ApplicationBus::Claim::alreadyRunning && bus.forward(arguments, workingFolder))
        return EXIT_SUCCESS;

    Tolva::AppDelegate delegate(arguments, workingFolder);
    bus.setOpenHandler([&delegate](const QStringList& forwarded, const QString& folder) {
        delegate.openArguments(forwarded, folder);
    });
    bus.setActivateHandler([&delegate] { delegate.activateMainWindow(); });
    QTimer::singleShot(0, &delegate, [&delegate, &bus] {
        delegate.applicationDidFinishLaunching();
        bus.setIntentActions(delegate.makeIntentActions());
    });
    return app.exec();
}
