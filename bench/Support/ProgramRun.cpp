/*
 * Starts a program with its standard output on a pipe, times it until a line the caller waits for,
 * then stops it and waits for its exit. The child gets the caller's environment with three
 * variables replaced. runProgram hands complete lines to the caller's test and, on a match, reads
 * CPU time and peak memory from /proc before end reaps the child. A run that cannot start, times
 * out or closes its output early comes back with completed false and its figures at 0.
 */
#include "ProgramRun.h"

#include "ProcessMemory.h"

#include <QCoreApplication>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace BenchSupport {

namespace {

// Inherited entries for the three replaced names are dropped before the new ones are added;
// otherwise a name could occur twice and the child might find the old value first.
std::vector<std::string> childEnvironment()
{
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable(*entry);
        if (variable.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0 || variable.rfind("QT_QPA_PLATFORM=", 0) == 0
            || variable.rfind("SDL_AUDIODRIVER=", 0) == 0)
            continue;
        variables.push_back(variable);
    }
    variables.emplace_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus");
    variables.emplace_back("QT_QPA_PLATFORM=offscreen");
    variables.emplace_back("SDL_AUDIODRIVER=dummy");
    return variables;
}

// User + system CPU so far, from /proc/<pid>/stat (fields 14 and 15, after the parenthesised name).
double cpuSecondsOf(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The name may itself hold spaces or parentheses, so the last ')' marks its end. Skipping that
    // and the following space makes field 3 the first one read.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    double ticks = 0;
    // Fields 3 to 13 are read only to get past them. With 100 ticks a second, 180 user and 70
    // system ticks make 2.5 seconds.
    for (int index = 3; index <= 15 && fields >> field; ++index)
        if (index >= 14)
            ticks += std::stod(field);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double peakMegabytesOf(pid_t pid)
{
    return double(statusKiB(pid, "VmHWM:")) / 1024.0;
}

// Reaps the child on both paths, so no zombie is left behind. With terminate, the child has 1200
// waits of 100 ms, about two minutes, to quit before it is killed after all.
void end(pid_t child, Ending ending)
{
    int status = 0;
    if (ending == Ending::terminate) {
        kill(child, SIGTERM);
        for (int waited = 0; waited < 1200; ++waited) {
            if (waitpid(child, &status, WNOHANG) == child)
                return;
            usleep(100'000);
        }
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
}

} // namespace

ProgramRun runProgram(const QString& program, const QStringList& arguments,
                      const std::function<bool(const std::string&)>& isLast, Ending ending, int limitSeconds)
{
    ProgramRun run;
    int output[2];
    if (pipe(output) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    std::vector<std::string> words{program.toStdString()};
    for (const QString& argument : arguments)
        words.push_back(argument.toStdString());
    // The pointers lead into the strings of `words`, which must stay alive and unchanged until the
    // spawn; the same holds for `envp` and `environment`.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = childEnvironment();
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::seconds(limitSeconds);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv.front(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its copy of the write end, or read would never report end of file
    // after the child exits and the loop would wait out the whole limit.
    close(output[1]);
    if (spawned != 0) {
        close(output[0]);
        return run;
    }
    std::string pending;
    while (!run.completed) {
        // Worked out anew each round, so a program that keeps printing cannot stretch the limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd waiting{output[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&waiting, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[4096];
        const ssize_t count = read(output[0], buffer, sizeof buffer);
        if (count <= 0)
            break;
        // A read can end in the middle of a line, so the rest waits here for the next one. Text
        // without a closing newline is never shown to `isLast`.
        pending.append(buffer, static_cast<std::size_t>(count));
        std::size_t lineEnd;
        while (!run.completed && (lineEnd = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, lineEnd);
            pending.erase(0, lineEnd + 1);
            if (isLast(line)) {
                run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                // Must come before end: once the child is reaped, its /proc entry is gone and both
                // figures would be 0.
                run.cpuSeconds = cpuSecondsOf(child);
                run.peakMegabytes = peakMegabytesOf(child);
                run.line = std::move(line);
                run.completed = true;
            }
        }
    }
    // Read end kept open until the exit: a program quitting must not die of a broken pipe.
    end(child, ending);
    close(output[0]);
    return run;
}

bool isImportSummary(const std::string& line)
{
    return line.rfind("Imported ", 0) == 0 || line.rfind("Import failed", 0) == 0;
}

QString builtProgram()
{
    return qEnvironmentVariable("TOLVA_PROGRAM", QCoreApplication::applicationDirPath() + QStringLiteral("/../Tolva/Tolva"));
}

} // namespace BenchSupport
