/*
 * Turns a program's command line into the one folder its pictures go to, through a parser built
 * afresh on each call.
 */
#include "PictureFolder.h"

#include <QCommandLineParser>
#include <QDir>

namespace Pictures {

QString outputFolder(const QCoreApplication& app, const QString& description)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("Where the pictures go (default \"pictures\")."));
    parser.process(app);
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        parser.showHelp(2);
    const QString folder = positional.isEmpty() ? QStringLiteral("pictures") : positional.front();
    // Makes missing parent folders too, and leaves a folder that already exists as it is.
    QDir().mkpath(folder);
    return folder;
}

} // namespace Pictures
