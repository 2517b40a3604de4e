#include "WatchProgram.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "WatchTransfer/Link/WatchSocketLink.h"

#include "VeskKitCore/Console.h"

#include <QCommandLineParser>
#include <QCoreApplication>

// The watch side: a headless receiver and store for music sent from the program, over a storage folder.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tolva"));
    QCoreApplication::setApplicationName(QStringLiteral("TolvaWatch"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Receives the music Tolva sends to a watch."));
    parser.addHelpOption();
    const QCommandLineOption storage(QStringLiteral("storage"), QStringLiteral("The watch's storage folder."),
                                     QStringLiteral("folder"));
    const QCommandLineOption socket(QStringLiteral("socket-folder"),
                                    QStringLiteral("Where Tolva listens (default: the runtime folder's tolva-watch)."),
                                    QStringLiteral("folder"), Tolva::WatchSocketLink::defaultSocketDirectory());
    parser.addOption(storage);
    parser.addOption(socket);
    parser.process(app);
    if (!parser.isSet(storage)) {
        VeskKitCore::printLine(QStringLiteral("TolvaWatch: --storage <folder> is required"));
        return 2;
    }

    std::unique_ptr<Tolva::WatchProgram> program;
    try {
        program = std::make_unique<Tolva::WatchProgram>(parser.value(storage), parser.value(socket));
    } catch (const std::exception& error) {
        VeskKitCore::printLine(QStringLiteral("TolvaWatch: the storage cannot be opened: ") + QString::fromUtf8(error.what()));
        return 1;
    }
    // Stopped by a signal at any moment: the database's log and the link's spool make that safe.
    program->start();
    return app.exec();
}
