// A later launch of the program, from process start to "Startup complete", on a 100,000-song library
// (with listening history on a third of it). Manual time is the wall time to that line; counters give
// the child's CPU time to it (user + system) and the moments the program itself reports, relative to
// the start of its launch: the library delivered, the shared objects made (the window is shown right
// after), startup complete. The program runs offscreen, without a session bus or a sound device.
#include "Support/SyntheticLibrary.h"
// The synthetic library lives in the test support library, which benchmarks do not link.
#include "Support/SyntheticLibrary.cpp"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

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

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr std::size_t songCount = 100'000;
constexpr std::size_t migrationCount = 9;

QString programPath;

struct Launch {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    std::map<std::string, double> reported; // line prefix → seconds the program printed
    bool completed = false;
};

bool writeSyntheticLibrary(const QString& path)
{
    const pid_t child = fork();
    if (child == 0) {
        TestSupport::createLibraryDatabase(path, migrationCount, [](SQLite::Database& db) {
            const auto songs = TestSupport::syntheticSongRecords(songCount);
            TestSupport::insertSongRecords(db, songs);
            TestSupport::insertUserMetadataRecords(db, TestSupport::syntheticUserMetadata(songs));
            db.exec("INSERT OR REPLACE INTO schema_meta (key, value) VALUES ('archive_imported_v1', 'bench')");
        });
        _exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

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

// Starts the program, reads its output up to "Startup complete at ", then stops it.
Launch launchOnce()
{
    Launch launch;
    int output[2];
    if (pipe(output) != 0)
        return launch;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    const std::string program = programPath.toStdString();
    std::vector<std::string> environment = childEnvironment();
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};

    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (spawned != 0) {
        close(output[0]);
        return launch;
    }
    std::string pending;
    while (!launch.completed) {
        pollfd waiting{output[0], POLLIN, 0};
        if (poll(&waiting, 1, 60'000) <= 0)
            break;
        char buffer[4096];
        const ssize_t count = read(output[0], buffer, sizeof buffer);
        if (count <= 0)
            break;
        pending.append(buffer, std::size_t(count));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            for (const char* prefix : {"Delivered library at ", "Completed shared object production in ", "Startup complete at "})
                if (line.rfind(prefix, 0) == 0)
                    launch.reported[prefix] = std::atof(line.c_str() + std::string(prefix).size());
            if (line.rfind("Startup complete at ", 0) == 0) {
                launch.completed = true;
                launch.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                break;
            }
        }
    }
    kill(child, SIGKILL);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    close(output[0]);
    const auto seconds = [](const timeval& value) { return double(value.tv_sec) + double(value.tv_usec) / 1e6; };
    launch.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return launch;
}

void BM_LaunchToStartupComplete(benchmark::State& state)
{
    double cpu = 0;
    std::map<std::string, double> reported;
    int launches = 0;
    for (auto _ : state) {
        const Launch launch = launchOnce();
        if (!launch.completed) {
            state.SkipWithError("the program did not report startup complete");
            return;
        }
        state.SetIterationTime(launch.wallSeconds);
        cpu += launch.cpuSeconds;
        for (const auto& [prefix, seconds] : launch.reported)
            reported[prefix] += seconds;
        ++launches;
    }
    if (launches == 0)
        return;
    state.counters["cpu_s"] = cpu / launches;
    state.counters["library_s"] = reported["Delivered library at "] / launches;
    state.counters["window_s"] = reported["Completed shared object production in "] / launches;
    state.counters["complete_s"] = reported["Startup complete at "] / launches;
}
BENCHMARK(BM_LaunchToStartupComplete)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv, {.setUp = [] {
        programPath = qEnvironmentVariable("TOLVA_PROGRAM",
                                           QCoreApplication::applicationDirPath() + QStringLiteral("/../Tolva/Tolva"));
        if (!QFileInfo(programPath).isExecutable())
            return false;
        const QString support = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tolva");
        QDir().mkpath(support);
        if (!writeSyntheticLibrary(support + QStringLiteral("/Tolva Library.sqlite")))
            return false;
        // The first launch brings the file's derived columns up to date and does the first-launch
        // bookkeeping; the launches measured are later ones.
        return launchOnce().completed;
    }});
}
