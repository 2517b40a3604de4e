#pragma once

#include <QString>

#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace BenchSupport {

// Writes a library file of `songCount` synthetic songs (with listening history on some when
// `withUserMetadata`) as a build with `migrationCount` migrations left it, its one-time snapshot import
// recorded as done. A child process writes it, so that the rows held while writing do not count in the
// caller's peak memory.
bool writeSyntheticLibrary(const QString& path, std::size_t songCount, std::size_t migrationCount,
                           bool withUserMetadata);

// One launch of the program, offscreen, without a session bus or a sound device, read up to its
// "Startup complete at " line and then stopped.
struct ProgramLaunch {
    bool completed = false;
    double wallSeconds = 0;
    double cpuSeconds = 0; // user + system, to the moment it was stopped
    double peakMegabytes = 0; // the child's maximum resident set
    std::map<std::string, double> reported; // line prefix → seconds the program printed
};
ProgramLaunch launchToStartupComplete(const QString& program);

// The program measured (TOLVA_PROGRAM, else the build tree's), with a synthetic library with listening
// history where it reads its library, launched once: the first launch brings the file's derived columns
// up to date and does the first-launch bookkeeping, so the launches measured are later ones. Its
// library file, or none when the program is missing or did not start.
struct ProgramWithLibrary {
    QString program;
    QString libraryPath;
};
std::optional<ProgramWithLibrary> prepareProgramWithLibrary(std::size_t songCount, std::size_t migrationCount);

} // namespace BenchSupport
