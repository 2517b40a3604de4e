/*
 * Parses the program's arguments once, in the constructor, and keeps the result for the accessors
 * to hand out. argumentsOf turns argv into the list the constructor takes, and forwardedArguments
 * builds from the result a new list that the same constructor can read again. A mistake, help and
 * version are tested in that order, and each returns with its message before the debug, shortcut
 * and file fields are filled, so those keep their defaults unless the outcome is run.
 */
#include "Tolva/App/CommandLine.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <vector>

namespace Tolva {

namespace {

const QString version = QStringLiteral(TOLVA_VERSION);

// Options QGuiApplication and QApplication read themselves; a value follows the first group's.
const char* const qtOptionsWithValue[] = {"platform",        "platformpluginpath", "platformtheme", "plugin",
                                          "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
                                          "display",         "geometry",           "style",         "stylesheet",
                                          "qmljsdebugger"};
// These take no value, so the argument after one stays positional: "-reverse song.mp3" still
// leaves song.mp3 among the files.
const char* const qtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// Only the last part of the path is kept, so "/usr/bin/tolva" gives "tolva"; an empty list or an
// empty first argument falls back to "Tolva".
QString programName(const QStringList& arguments)
{
    const QString name = arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).fileName();
    return name.isEmpty() ? QStringLiteral("Tolva") : name;
}

QString usageLine(const QString& program)
{
    return QStringLiteral("Usage: %1 [options] [files or URLs...]").arg(program);
}

} // namespace

CommandLine::CommandLine(const QStringList& arguments)
    : program_(arguments.value(0))
{
    QCommandLineParser parser;
    // Qt's options are written with one dash; so may ours be ("-debug").
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral("Tolva plays and organises the music files you own."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit."));
    const QCommandLineOption showVersion({QStringLiteral("v"), QStringLiteral("version")},
                                         QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(showVersion);
    const QCommandLineOption debug(QStringLiteral("debug"),
                                   QStringLiteral("Print the program's debug messages (log categories tolva.*)."));
    const QCommandLineOption shortcut(QStringLiteral("shortcut"),
                                      QStringLiteral("Run a desktop action: searchMusic, shufflePlayAll, "
                                                     "resumePlaying, pause or playNext."),
                                      QStringLiteral("type"));
    parser.addOption(debug);
    parser.addOption(shortcut);
    for (const char* name : qtOptionsWithValue) {
        // Declaring a value name makes the parser take the next argument with the option. Without
        // it, "-platform offscreen" would leave "offscreen" among the files, and without the
        // option at all the parse would fail.
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : qtFlags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    parser.addPositionalArgument(QStringLiteral("files"),
                                 QStringLiteral("Audio files and folders to import (one file is also played), "
                                                ".m3u and .m3u8 playlists, tolva: URLs."),
                                 QStringLiteral("[files or URLs...]"));

    const QString program = programName(arguments);
    // parse() reports a mistake through its result, where process() would print and end the
    // program itself.
    if (!parser.parse(arguments)) {
        outcome_ = Outcome::misused;
        message_ = QStringLiteral("%1: %2\n%3\nTry '%1 --help' for more.\n")
                       .arg(program, parser.errorText(), usageLine(program));
        return;
    }
    if (parser.isSet(help)) {
        outcome_ = Outcome::answered;
        // Without a running application the parser cannot know the program's name.
        QString text = parser.helpText();
        // Cuts the parser's own usage line but keeps its newline, so the rest of the help follows
        // ours directly.
        message_ = usageLine(program) + text.mid(text.indexOf(QLatin1Char('\n')));
        return;
    }
    if (parser.isSet(showVersion)) {
        outcome_ = Outcome::answered;
        message_ = QStringLiteral("Tolva %1\n").arg(version);
        return;
    }
    debug_ = parser.isSet(debug);
    // The type is not checked against the names in the help. It is empty when the option is
    // absent, and the last one counts when it is repeated.
    shortcut_ = parser.value(shortcut);
    files_ = parser.positionalArguments();
}

QStringList CommandLine::argumentsOf(int argc, char** argv)
{
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments.append(QString::fromLocal8Bit(argv[index]));
    return arguments;
}

QStringList CommandLine::forwardedArguments() const
{
    QStringList arguments{program_};
    // The "=" form keeps option and type in one argument. With shortcut "pause" and file "-a.mp3"
    // the list is: program, "--shortcut=pause", "--", "-a.mp3". The debug option is not passed on.
    if (!shortcut_.isEmpty())
        arguments.append(QStringLiteral("--shortcut=") + shortcut_);
    arguments.append(QStringLiteral("--"));
    arguments.append(files_);
    return arguments;
}

} // namespace Tolva
