// The command line: files, our options and Qt's told apart; help, version and signals end the program cleanly.
#include "Tolva/App/CommandLine.h"

#include "Support/ChildProcess.h"
#include "TolvaCore/Shell/IncomingRequests.h"
#include "TolvaCore/Shell/ShortcutItems.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

namespace {

using Tolva::CommandLine;
using Outcome = CommandLine::Outcome;

// Puts the program's path first, as in a real argument list; forwardedArguments() is expected to
// hand that path on as well.
QStringList line(std::initializer_list<const char*> texts)
{
    QStringList arguments{QStringLiteral("/usr/bin/Tolva")};
    for (const char* text : texts)
        arguments.append(QString::fromUtf8(text));
    return arguments;
}

TEST(CommandLine, FilesOptionsAndQtsOwnOptionsAreToldApart)
{
    // Each case gives the arguments after the program's path and what must be read from them. A
    // value written apart from its option is used up by it: in "--shortcut playNext a.mp3" only
    // a.mp3 is a file.
    const struct {
        std::initializer_list<const char*> arguments;
        QStringList files;
        QString shortcut;
        bool debug;
    } cases[] = {
        {{}, {}, {}, false},
        {{"Album", "song.flac", "tolva://next"}, {"Album", "song.flac", "tolva://next"}, {}, false},
        {{"--shortcut=pause"}, {}, "pause", false},
        {{"--shortcut", "playNext", "a.mp3"}, {"a.mp3"}, "playNext", false},
        {{"--debug", "a.mp3"}, {"a.mp3"}, {}, true},
        {{"-debug"}, {}, {}, true},
        // Qt reads these itself; their values are no files.
        {{"-platform", "offscreen", "-style=fusion", "-reverse", "a.mp3"}, {"a.mp3"}, {}, false},
        // After "--" nothing is an option.
        {{"--", "-odd.mp3", "--debug"}, {"-odd.mp3", "--debug"}, {}, false},
    };
    for (const auto& c : cases) {
        const CommandLine commandLine(line(c.arguments));
        // Names the arguments in a failure message, since the cases share the checks below.
        SCOPED_TRACE(line(c.arguments).join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(commandLine.outcome(), Outcome::run);
        EXPECT_EQ(commandLine.files(), c.files);
        EXPECT_EQ(commandLine.shortcut(), c.shortcut);
        EXPECT_EQ(commandLine.debug(), c.debug);
    }
}

TEST(CommandLine, WhatIsHandedOnNeverReadsAFileAsAnOption)
{
    const CommandLine commandLine(line({"--shortcut=pause", "--", "-odd.mp3"}));
    EXPECT_EQ(commandLine.forwardedArguments(),
              (QStringList{"/usr/bin/Tolva", "--shortcut=pause", "--", "-odd.mp3"}));
    // The "--" is added even when the user typed none. The receiving program parses the list
    // again, and without it a file such as -odd.mp3 would be read as options there.
    EXPECT_EQ(CommandLine(line({"a.mp3"})).forwardedArguments(), (QStringList{"/usr/bin/Tolva", "--", "a.mp3"}));
}

// What the desktop entry's actions start reaches the running program as a request to run the action.
TEST(CommandLine, ADesktopActionReachesTheProgramAsItsRequest)
{
    // Both spellings must come out as the same single request, so the desktop entry may use
    // either.
    for (const auto& arguments : {line({"--shortcut=shufflePlayAll"}), line({"--shortcut", "shufflePlayAll"})}) {
        const auto requests = Tolva::IncomingRequests::classifyArguments(CommandLine(arguments).forwardedArguments(),
                                                                         QDir::tempPath());
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].kind, Tolva::IncomingRequest::Kind::shortcut);
        EXPECT_EQ(Tolva::ShortcutItems::typeOfArgument(requests[0].argument), QStringLiteral("shufflePlayAll"));
    }
}

// Each case pairs an outcome with a piece of the message it must show. Asking for help or the
// version is answered; an unknown option or a --shortcut without its value counts as misuse.
TEST(CommandLine, HelpVersionAndMistakesAnswerWithoutRunning)
{
    const struct {
        std::initializer_list<const char*> arguments;
        Outcome outcome;
        const char* says;
    } cases[] = {
        {{"--help"}, Outcome::answered, "--shortcut <type>"},
        {{"-h", "a.mp3"}, Outcome::answered, "Usage: Tolva [options]"},
        {{"--version"}, Outcome::answered, "Tolva 7.1"},
        {{"--frobnicate"}, Outcome::misused, "Usage: Tolva [options]"},
        {{"-x", "a.mp3"}, Outcome::misused, "Usage: Tolva"},
        {{"--shortcut"}, Outcome::misused, "Usage: Tolva"},
    };
    for (const auto& c : cases) {
        const CommandLine commandLine(line(c.arguments));
        SCOPED_TRACE(line(c.arguments).join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(commandLine.outcome(), c.outcome);
        EXPECT_TRUE(commandLine.message().contains(QString::fromUtf8(c.says))) << commandLine.message().toStdString();
        // Misuse exits with 2 and an answer with 0, so a script can tell them apart.
        EXPECT_EQ(commandLine.exitCode(), c.outcome == Outcome::misused ? 2 : 0);
        // No file is kept even where a.mp3 was given, so nothing can be opened by a run that only
        // answers.
        EXPECT_TRUE(commandLine.files().isEmpty());
    }
}

TEST(CommandLine, DebugRulesSwitchOnOnlyTheProgramsOwnCategories)
{
    // The rules are global to the process. This checks that debug output starts switched off, as
    // otherwise the next checks would prove nothing.
    EXPECT_FALSE(Log::import().isDebugEnabled());
    QLoggingCategory::setFilterRules(QString::fromLatin1(CommandLine::debugRules));
    EXPECT_TRUE(Log::import().isDebugEnabled());
    EXPECT_TRUE(Log::app().isDebugEnabled());
    // Made after the rules are set. A category takes the rules in force when it is created, so a
    // pattern that is too wide would switch this one on.
    QLoggingCategory qtCategory("qt.widgets.gestures");
    EXPECT_FALSE(qtCategory.isDebugEnabled());
    // Clears the rules again, or the debug output would stay on for the tests that run later in
    // this process.
    QLoggingCategory::setFilterRules(QString());
    EXPECT_FALSE(Log::import().isDebugEnabled());
}

// The program as built, in a home of its own that starts empty.
class BuiltProgram : public ::testing::Test {
protected:
    // Points the home and every XDG directory into the temporary directory, so whatever the
    // program writes there shows up in leftInHome(). The offscreen platform lets it run without a
    // display.
    QStringList environment() const
    {
        const QString home = home_.path();
        return {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config", "XDG_DATA_HOME=" + home + "/.local/share",
                "XDG_CACHE_HOME=" + home + "/.cache", "XDG_STATE_HOME=" + home + "/.local/state",
                "XDG_RUNTIME_DIR=" + home + "/run",
                // A bus that is not there: the program must not need one to answer.
                "DBUS_SESSION_BUS_ADDRESS=unix:path=" + home + "/bus", "QT_QPA_PLATFORM=offscreen"};
    }
    TestSupport::ProgramResult run(const QStringList& arguments) const
    {
        return TestSupport::runCollecting(QStringLiteral(TOLVA_BUILT_PROGRAM), arguments, environment());
    }
    // Looks through all levels and includes hidden entries, because .config, .local and .cache
    // start with a dot and would otherwise be missed. A directory without files counts as
    // something left behind.
    QStringList leftInHome() const
    {
        QStringList found;
        QDirIterator it(home_.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found.append(it.next());
        return found;
    }

    // Made anew for each test, since the framework builds a fresh fixture object each time, and
    // deleted with its contents afterwards.
    QTemporaryDir home_;
};

TEST_F(BuiltProgram, HelpPrintsAndExitsInAnEmptyHomeLeavingItEmpty)
{
    ASSERT_TRUE(home_.isValid());
    const TestSupport::ProgramResult result = run({QStringLiteral("--help")});
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_TRUE(result.output.contains("Usage: Tolva [options]")) << result.output.toStdString();
    EXPECT_TRUE(result.output.contains("--debug"));
    EXPECT_EQ(leftInHome(), QStringList());
}

TEST_F(BuiltProgram, VersionPrintsTheVersion)
{
    const TestSupport::ProgramResult result = run({QStringLiteral("--version")});
    EXPECT_EQ(result.exitCode, 0);
    // Compares the whole output, so a stray log line on standard output would fail the test.
    EXPECT_EQ(result.output, QByteArray("Tolva 7.1\n"));
    EXPECT_EQ(leftInHome(), QStringList());
}

TEST_F(BuiltProgram, AnUnknownOptionFailsWithAUsageLine)
{
    const TestSupport::ProgramResult result = run({QStringLiteral("--no-such-option"), QStringLiteral("song.flac")});
    // The mistake goes to the error stream and standard output stays empty, so a caller that pipes
    // the output never gets the usage text as data. The song named beside the bad option does not
    // make the program run.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.errors.contains("no-such-option")) << result.errors.toStdString();
    EXPECT_TRUE(result.errors.contains("Usage: Tolva [options]")) << result.errors.toStdString();
    EXPECT_TRUE(result.output.isEmpty());
    EXPECT_EQ(leftInHome(), QStringList());
}

// Only whether the program ends, with a bound a sanitizer build on a busy machine keeps; how soon it
// ends is QuitBench's to measure.
constexpr int quitLimitMilliseconds = 60'000;

TEST_F(BuiltProgram, TerminationAndInterruptionDuringPlaybackQuitAtOnceKeepingTheQueue)
{
    const QString song = home_.filePath(QStringLiteral("tone.flac"));
    // Makes a stereo tone of 120 seconds, long enough for the song to be still playing when the
    // signal comes. The test needs ffmpeg and fails here without it.
    ASSERT_TRUE(TestSupport::runProgram(QStringLiteral("ffmpeg"), {"-loglevel", "error", "-f", "lavfi", "-i",
                                                                   "sine=frequency=440:duration=120", "-ac", "2", song}));
    // Lies under the XDG_DATA_HOME that environment() sets.
    const QString queueFile = home_.path() + QStringLiteral("/.local/share/Tolva/Tolva Queue.json");
    for (const int signal : {SIGTERM, SIGINT}) {
        // Removed before each signal, so the SIGINT round cannot pass on the file that the SIGTERM
        // round saved.
        QFile::remove(queueFile);
        // A sound device of SDL's own that plays into nothing; leaks are not this test's business.
        TestSupport::RunningProgram program(QStringLiteral(TOLVA_BUILT_PROGRAM), {QStringLiteral("--debug"), song},
                                            environment() << "SDL_AUDIODRIVER=dummy" << "ASAN_OPTIONS=detect_leaks=0");
        // The widget's record tells when the song plays.
        bool playing = false;
        // One deadline covers the whole wait. Each read gets only the time that remains, and at
        // least 1 ms in case the limit runs out between the check and the read.
        const QDeadlineTimer limit(120'000);
        while (!playing && !limit.hasExpired())
            playing = program.readLine(int(std::max<qint64>(limit.remainingTime(), 1))).contains("playing: true");
        ASSERT_TRUE(playing) << signal;
        // An empty result means that the program was still running at the limit. A value of 0
        // means that it left by its own quit path and was not killed by the signal.
        const std::optional<int> exitCode = program.signalAndWait(signal, quitLimitMilliseconds);
        ASSERT_TRUE(exitCode.has_value()) << "still running " << quitLimitMilliseconds << " ms after signal " << signal;
        EXPECT_EQ(*exitCode, 0) << signal << "; its last output:\n" << program.takeOutput().right(16 * 1024).toStdString();
        QFile saved(queueFile);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << signal;
        const QJsonObject queue = QJsonDocument::fromJson(saved.readAll()).object();
        EXPECT_EQ(queue.value(QStringLiteral("activeIDs")).toArray().size(), 1) << signal;
        // The default of -1 makes a missing index fail; a plain toInt() would give 0 for it and
        // pass.
        EXPECT_EQ(queue.value(QStringLiteral("currentIndex")).toInt(-1), 0) << signal;
    }
}

} // namespace
