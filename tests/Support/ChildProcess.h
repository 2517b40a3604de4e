#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <optional>

namespace TestSupport {

// Programs a test starts (ffmpeg, dbus-daemon), spawned with posix_spawn rather than QProcess: the
// thread sanitizer follows posix_spawn, while QProcess's own clone leaves it with a wrong picture of
// the parent's locks and then reports races that are not there.

// Runs the program (found on PATH) with the arguments and waits for it; true when it exited with 0.
bool runProgram(const QString& program, const QStringList& arguments);

struct ProgramResult {
    int exitCode = -1; // -1 when it could not start or did not end by exiting
    QByteArray output;
    QByteArray errors;
};
// Runs the program (found on PATH) with the given "NAME=value" entries in its environment, waits for it
// and keeps what it printed on its standard output and standard error. One still running after the limit
// is killed (exit code -1), so that a program that should have ended fails its test instead of stalling it.
ProgramResult runCollecting(const QString& program, const QStringList& arguments, const QStringList& environment = {},
                            int limitMilliseconds = 60'000);

// A program left running, its standard output readable a line at a time; stopped (SIGTERM, then
// SIGKILL) and reaped when this goes.
class RunningProgram {
public:
    RunningProgram(const QString& program, const QStringList& arguments);
    // With "NAME=value" entries in its environment and its standard error read with its output.
    RunningProgram(const QString& program, const QStringList& arguments, const QStringList& environment);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool isRunning() const { return pid_ > 0; }
    // The next line of its output without its end, or an empty text when none came within the time.
    QString readLine(int timeoutMilliseconds);
    // Sends the signal and waits for the end: its exit code (128 + the signal that ended it) when it
    // ended within the limit; otherwise it is killed and the answer is none.
    std::optional<int> signalAndWait(int signal, int limitMilliseconds);
    // What it wrote that no readLine took, up to the last 256 KiB.
    QByteArray takeOutput();

private:
    // Appends what the output has within the time; false when nothing came or it ended.
    bool readAvailable(int timeoutMilliseconds);

    pid_t pid_ = -1;
    int output_ = -1;
    QByteArray pending_;
};

} // namespace TestSupport
