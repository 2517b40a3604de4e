#include "Tolva/App/AppDelegate.h"

#include <QApplication>
#include <QTimer>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Without a display the program still runs, offscreen, so it can be started from any terminal.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolva"));
    QApplication::setApplicationVersion(QStringLiteral("7.1"));
    QApplication::setDesktopFileName(QStringLiteral("tolva"));

    Tolva::AppDelegate delegate;
    QTimer::singleShot(0, &delegate, &Tolva::AppDelegate::applicationDidFinishLaunching);
    return app.exec();
}
