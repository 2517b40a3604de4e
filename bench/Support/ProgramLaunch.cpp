/*
 * Prepares and performs launches of the built program against a synthetic library. A forked child
 * fills the library file; runProgram then starts the program and passes its output to readLine,
 * which collects the printed times until the startup line ends the run. prepareProgramWithLibrary
 * joins both steps and has to succeed before any launch is measured, since those launches read the
 * file it leaves.
 */
#include "ProgramLaunch.h"
#include "ProgramRun.h"

#include "Support/SyntheticLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <vector>


namespace BenchSupport {

namespace {

constexpr std::array<const char*, 3> reportedPrefixes = {"Delivered library at ", "Completed shared object production in ",
                                                         "Startup complete at "};
constexpr const char* completionPrefix = "Startup complete at ";

// Notes the reported moments of one output line; true on the completion line.
bool readLine(const std::string& line, ProgramLaunch& launch)
{
    // "Startup complete at 1.25 s" stores 1.25 under its prefix, as atof stops at the first
    // character that is not part of the number. The completion prefix is in this list too, so its
    // time is stored before the run ends.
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
        // Leaves without running the exit handlers and static destructors the child inherited from
        // the parent, which still needs that state.
        _exit(0);
    }
    int status = 0;
    // True only for a child that exited by itself with code 0; a failed fork or a death by signal
    // gives false.
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ProgramLaunch launchToStartupComplete(const QString& program)
{
    ProgramLaunch launch;
    const ProgramRun run = runProgram(
        program, {}, [&launch](const std::string& line) { return readLine(line, launch); }, Ending::kill, 120);
    launch.completed = run.completed;
    launch.wallSeconds = run.wallSeconds;
    launch.cpuSeconds = run.cpuSeconds;
    launch.peakMegabytes = run.peakMegabytes;
    return launch;
}

std::optional<ProgramWithLibrary> prepareProgramWithLibrary(std::size_t songCount, std::size_t migrationCount)
{
    ProgramWithLibrary prepared;
    prepared.program = builtProgram();
    if (!QFileInfo(prepared.program).isExecutable())
        return std::nullopt;
    const QString support = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tolva");
    QDir().mkpath(support);
    prepared.libraryPath = support + QStringLiteral("/Tolva Library.sqlite");
    // The order matters: the file must be in place before the program starts, and a failed write
    // skips the launch.
    if (!writeSyntheticLibrary(prepared.libraryPath, songCount, migrationCount, true)
        || !launchToStartupComplete(prepared.program).completed)
        return std::nullopt;
    return prepared;
}

} // namespace BenchSupport
