// Every test program runs in one offscreen application, so queues, timers and widgets act as in the program.
#include <QApplication>

#include <gtest/gtest.h>

// Every test program runs inside one application object, offscreen, so that main-queue work, timers
// and widgets behave as in the program.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolva"));
    return RUN_ALL_TESTS();
}
