#include "VeskKitCore/Console.h"

#include <QCoreApplication>

// The watch side: a headless receiver and store for music sent from the program.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tolva"));
    QCoreApplication::setApplicationName(QStringLiteral("TolvaWatch"));
    VeskKitCore::printLine(QStringLiteral("TolvaWatch: no receiver is available in this build yet."));
    return 0;
}
