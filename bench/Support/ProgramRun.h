#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <string>

namespace BenchSupport {

// One run of a program (the built Tolva) offscreen, without a session bus or a sound device, in the
// benchmark's temporary home: from its start until `isLast` accepts a line of its output.
struct ProgramRun {
    bool completed = false;   // the awaited line came
    std::string line;         // that line
    double wallSeconds = 0;   // start → that line
    double cpuSeconds = 0;    // the program's user + system CPU up to that line
    double peakMegabytes = 0; // the program's peak resident memory up to that line
};

enum class Ending {
    kill,      // at once: what it was doing is of no interest
    terminate, // quits as on a user's request, so what it holds is written (waits for the exit)
};

// `isLast` sees every line the program prints; the run ends on its first true, or after `limitSeconds`.
ProgramRun runProgram(const QString& program, const QStringList& arguments,
                      const std::function<bool(const std::string&)>& isLast, Ending ending, int limitSeconds = 600);

// The line an import started as `Tolva FOLDER` ends with: "Imported N of M ..." or "Import failed ...".
bool isImportSummary(const std::string& line);

// The program built beside the benchmarks, or TOLVA_PROGRAM.
QString builtProgram();

} // namespace BenchSupport
