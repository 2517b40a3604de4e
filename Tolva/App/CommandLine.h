#pragma once

#include <QString>
#include <QStringList>

namespace Tolva {

// The program's command line, read before anything else starts, so that the options that only
// answer (help, version, a mistake) touch no display, library, settings file, folder or bus name.
// Qt's own options ("-platform offscreen", "-style fusion", ...) are accepted and left to Qt.
class CommandLine {
public:
    enum class Outcome {
        run,      // start (or hand the files to the running program)
        answered, // print the message on standard output and exit with 0
        misused,  // print the message on standard error and exit with usageExitCode
    };

    static constexpr int usageExitCode = 2;
    // What `--debug` switches on: every debug line of the program's own log categories.
    static constexpr const char* debugRules = "tolva.*.debug=true";

    // The arguments as the program got them, its name first.
    explicit CommandLine(const QStringList& arguments);

    // The process's arguments, decoded as QCoreApplication does, before there is one.
    static QStringList argumentsOf(int argc, char** argv);

    Outcome outcome() const { return outcome_; }
    const QString& message() const { return message_; }
    int exitCode() const { return outcome_ == Outcome::misused ? usageExitCode : 0; }

    bool debug() const { return debug_; }
    // The type given with "--shortcut=<type>" (a desktop action), or an empty text.
    const QString& shortcut() const { return shortcut_; }
    // Files, folders, "file:" and "tolva:" URLs, in order.
    const QStringList& files() const { return files_; }
    // What the program (or the one already running) is handed: the program's name, the shortcut
    // option when there is one, "--", then the files, so that none of them is ever read as an option.
    QStringList forwardedArguments() const;

private:
    QString program_;
    Outcome outcome_ = Outcome::run;
    QString message_;
    bool debug_ = false;
    QString shortcut_;
    QStringList files_;
};

} // namespace Tolva
