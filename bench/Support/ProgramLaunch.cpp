#include "ProgramLaunch.h"

#include "Support/SyntheticLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <vector>

extern char** environ;

namespace BenchSupport {

namespace {

constexpr std::array<const char*, 3> reportedPrefixes = {"Delivered library at ", "Completed shared object production in ",
                                                         "Startup complete at "};
constexpr const char* completionPrefix = "Startup complete at ";

std::vector<std::string> programEnvironment()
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

// Spawns the program with its output on the pipe's writing end; the child or 0.
pid_t spawnWithOutput(const std::string& program, const int (&output)[2])
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    std::vector<std::string> environment = programEnvironment();
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? child : 0;
}

// Notes the reported moments of one output line; true on the completion line.
bool readLine(const std::string& line, ProgramLaunch& launch)
{
    for (const char* prefix : reportedPrefixes)
        if (line.rfind(prefix, 0) == 0)
            launch.reported[prefix] = std::atof(line.c_str() + std::string(prefix).size());
    return line.rfind(completionPrefix, 0) == 0;
}

} // namespace

bool writeSyntheticLibrary(const QString& path, std::size_t songCount, std::size_t migrationCount,
                           bool withUserMetadata)
{
    const pid_t child = fork();
    if (child == 0) {
        TestSupport::createLibraryDatabase(path, migrationCount, [&](SQLite::Database& db) {
            const auto songs = TestSupport::syntheticSongRecords(songCount);
            TestSupport::insertSongRecords(db, songs);
            if (withUserMetadata)
                TestSupport::insertUserMetadataRecords(db, TestSupport::syntheticUserMetadata(songs));
            db.exec("INSERT OR REPLACE INTO schema_meta (key, value) VALUES ('archive_imported_v1', 'bench')");
        });
        _exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ProgramLaunch launchToStartupComplete(const QString& program)
{
    ProgramLaunch launch;
    int output[2];
    if (pipe(output) != 0)
        return launch;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = spawnWithOutput(program.toStdString(), output);
    close(output[1]);
    if (child == 0) {
        close(output[0]);
        return launch;
    }
    std::string pending;
    while (!launch.completed) {
        pollfd waiting{output[0], POLLIN, 0};
        if (poll(&waiting, 1, 120'000) <= 0)
            break;
        char buffer[4096];
        const ssize_t count = read(output[0], buffer, sizeof buffer);
        if (count <= 0)
            break;
        pending.append(buffer, std::size_t(count));
        std::size_t end;
        while (!launch.completed && (end = pending.find('\n')) != std::string::npos) {
            launch.completed = readLine(pending.substr(0, end), launch);
            pending.erase(0, end + 1);
        }
        if (launch.completed)
            launch.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    kill(child, SIGKILL);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    close(output[0]);
    const auto seconds = [](const timeval& value) { return double(value.tv_sec) + double(value.tv_usec) / 1e6; };
    launch.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    launch.peakMegabytes = double(usage.ru_maxrss) / 1024.0;
    return launch;
}

std::optional<ProgramWithLibrary> prepareProgramWithLibrary(std::size_t songCount, std::size_t migrationCount)
{
    ProgramWithLibrary prepared;
    prepared.program = qEnvironmentVariable("TOLVA_PROGRAM",
                                            QCoreApplication::applicationDirPath() + QStringLiteral("/../Tolva/Tolva"));
    if (!QFileInfo(prepared.program).isExecutable())
        return std::nullopt;
    const QString support = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tolva");
    QDir().mkpath(support);
    prepared.libraryPath = support + QStringLiteral("/Tolva Library.sqlite");
    if (!writeSyntheticLibrary(prepared.libraryPath, songCount, migrationCount, true)
        || !launchToStartupComplete(prepared.program).completed)
        return std::nullopt;
    return prepared;
}

} // namespace BenchSupport
