// Programs a test starts, spawned so that one left running never holds the test runner's pipes.
#include "ChildProcess.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <utility>
#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts child programs through posix_spawnp and gathers what they print and how they end. One
// helper does the spawning for three uses: running to the end with both streams collected, running
// for success alone, and RunningProgram, which keeps a child alive between calls. RunningProgram
// holds the pid, the read end of the pipe and the bytes read but not yet handed out, and its
// reading methods share those bytes.
extern char** environ;

namespace TestSupport {

namespace {

// Spawns the program; with an output pipe, its standard output goes there and its input and errors go
// nowhere: a program left running must not hold the test runner's pipes, or a test that dies before
// stopping it leaves the runner waiting for the end of its output. The pid, or -1.
pid_t spawn(const QString& program, const QStringList& arguments, int outputWriteEnd, int errorWriteEnd = -1,
            char* const* environment = environ)
{
    // Owns the bytes that argv points into, so it is filled completely before pointers are taken
    // and must live until the spawn call returns.
    std::vector<QByteArray> storage{program.toLocal8Bit()};
    for (const QString& argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Without a pipe, as runProgram calls it, the child simply inherits this process's streams.
    if (outputWriteEnd >= 0) {
        // The copy made by dup2 does not carry the close-on-exec flag, so the child keeps its
        // standard output while the original pipe ends close in it.
        posix_spawn_file_actions_adddup2(&actions, outputWriteEnd, STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (errorWriteEnd >= 0)
            posix_spawn_file_actions_adddup2(&actions, errorWriteEnd, STDERR_FILENO);
        else
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    pid_t child = -1;
    // The error comes back as the return value and not in errno, and child may be unset then,
    // hence the explicit -1.
    const int failed = posix_spawnp(&child, storage.front().constData(), &actions, nullptr, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : child;
}

// Blocks until the child has ended, starting again when a signal interrupts the wait. On false the
// status holds nothing usable.
bool reap(pid_t child, int* status)
{
    while (waitpid(child, status, 0) < 0)
        if (errno != EINTR)
            return false;
    return true;
}

// This process's environment with the given "NAME=value" entries in place of those of the same names.
std::vector<QByteArray> environmentWith(const QStringList& changes)
{
    std::vector<QByteArray> entries;
    // "LANG=C" becomes "LANG=". An entry without '=' gives an empty name, since indexOf returns
    // -1.
    const auto nameOf = [](const QByteArray& entry) { return entry.left(entry.indexOf('=') + 1); };
    std::vector<QByteArray> changed;
    for (const QString& change : changes)
        changed.push_back(change.toLocal8Bit());
    for (char** entry = environ; *entry; ++entry) {
        const QByteArray existing(*entry);
        if (std::none_of(changed.begin(), changed.end(), [&](const QByteArray& c) { return nameOf(c) == nameOf(existing); }))
            entries.push_back(existing);
    }
    // Added whether or not the name existed before, so a change can also introduce a new variable.
    entries.insert(entries.end(), changed.begin(), changed.end());
    return entries;
}

} // namespace

// Collects both streams until they end or the limit runs out. The exit code is set only for a
// child that exited by itself; after a failed start or a kill it keeps its initial value.
ProgramResult runCollecting(const QString& program, const QStringList& arguments, const QStringList& environment,
                            int limitMilliseconds)
{
    ProgramResult result;
    int output[2];
    int errors[2];
    if (pipe2(output, O_CLOEXEC) != 0)
        return result;
    if (pipe2(errors, O_CLOEXEC) != 0) {
        close(output[0]);
        close(output[1]);
        return result;
    }
    std::vector<QByteArray> entries = environmentWith(environment);
    std::vector<char*> envp;
    for (QByteArray& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const pid_t child = spawn(program, arguments, output[1], errors[1], envp.data());
    // The parent must give up its write ends, or the pipes would stay open after the child ends
    // and the reads would not see the end.
    close(output[1]);
    close(errors[1]);
    // Both pipes are drained together: a child blocked on a full one would never end.
    pollfd ends[2]{{output[0], POLLIN, 0}, {errors[0], POLLIN, 0}};
    QByteArray* targets[2]{&result.output, &result.errors};
    // After a failed spawn there is nothing to wait for, so the loop is skipped and just the
    // clean-up runs.
    int open = child > 0 ? 2 : 0;
    const QDeadlineTimer limit(limitMilliseconds);
    while (open > 0) {
        // Passing the remaining time makes the limit hold for the whole run, not for each wait.
        const int ready = poll(ends, 2, int(limit.remainingTime()));
        if (ready == 0) {
            kill(child, SIGKILL);
            break;
        }
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int index = 0; index < 2; ++index) {
            // A closed pipe may report only a hang-up with no data, so that too must lead to a
            // read, which then returns 0.
            if (ends[index].fd < 0 || !(ends[index].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t count = ::read(ends[index].fd, buffer, sizeof buffer);
            if (count > 0) {
                targets[index]->append(buffer, count);
            } else if (count == 0 || errno != EINTR) {
                // poll ignores negative descriptors, so the finished pipe drops out while the
                // other is still read.
                ends[index].fd = -1;
                --open;
            }
        }
    }
    close(output[0]);
    close(errors[0]);
    int status = 0;
    if (child > 0 && reap(child, &status) && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

bool runProgram(const QString& program, const QStringList& arguments)
{
    const pid_t child = spawn(program, arguments, -1);
    int status = 0;
    return child > 0 && reap(child, &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

RunningProgram::RunningProgram(const QString& program, const QStringList& arguments)
{
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return;
    // Only the output is captured here; errors go to /dev/null. The constructor with an
    // environment sends both into the one pipe, in the order they are written.
    pid_ = spawn(program, arguments, pipeEnds[1]);
    close(pipeEnds[1]);
    if (pid_ > 0)
        output_ = pipeEnds[0];
    else
        close(pipeEnds[0]);
}

RunningProgram::RunningProgram(const QString& program, const QStringList& arguments, const QStringList& environment)
{
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return;
    std::vector<QByteArray> entries = environmentWith(environment);
    std::vector<char*> envp;
    for (QByteArray& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_ = spawn(program, arguments, pipeEnds[1], pipeEnds[1], envp.data());
    close(pipeEnds[1]);
    if (pid_ > 0)
        output_ = pipeEnds[0];
    else
        close(pipeEnds[0]);
}

// Gives the exit code, or 128 plus the signal number, so an end by SIGTERM (15) is 143. No value
// means there was no program, or it had to be killed after the limit.
std::optional<int> RunningProgram::signalAndWait(int signal, int limitMilliseconds)
{
    if (pid_ <= 0)
        return std::nullopt;
    kill(pid_, signal);
    const QDeadlineTimer deadline(limitMilliseconds);
    int status = 0;
    pid_t ended = 0;
    // Read while waiting: a program blocked on a full pipe would never end, and what it says last
    // (a sanitizer's report) is kept for the caller.
    while ((ended = waitpid(pid_, &status, WNOHANG)) == 0 && !deadline.hasExpired())
        readAvailable(5);
    if (ended == 0) {
        kill(pid_, SIGKILL);
        reap(pid_, &status);
    }
    // Once reaped, the pid may be given to another process, so it is forgotten here and the
    // destructor will not signal it.
    pid_ = -1;
    // The pipe can still hold the last output after the end. The two seconds bound this, since a
    // grandchild may keep the write end open.
    const QDeadlineTimer drained(2'000);
    while (!drained.hasExpired() && readAvailable(int(drained.remainingTime())))
        ;
    if (ended <= 0)
        return std::nullopt;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

RunningProgram::~RunningProgram()
{
    if (output_ >= 0)
        close(output_);
    if (pid_ <= 0)
        return;
    // Asks politely first and kills after three seconds; either way the child is reaped, so no
    // zombie stays behind.
    kill(pid_, SIGTERM);
    const QDeadlineTimer deadline(3000);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (deadline.hasExpired()) {
            kill(pid_, SIGKILL);
            reap(pid_, &status);
            return;
        }
        usleep(10'000);
    }
}

// Makes one read of at most 4096 bytes. False stands for a timeout, the end of the output or an
// error alike.
bool RunningProgram::readAvailable(int timeoutMilliseconds)
{
    if (output_ < 0)
        return false;
    pollfd ready{output_, POLLIN, 0};
    if (poll(&ready, 1, timeoutMilliseconds) <= 0)
        return false;
    char buffer[4096];
    const ssize_t read = ::read(output_, buffer, sizeof buffer);
    if (read <= 0)
        return false;
    pending_.append(buffer, read);
    constexpr qsizetype kept = 256 * 1024;
    // The oldest bytes go first: with 262144 kept and 4096 new ones, the first 4096 are dropped,
    // so a final report survives.
    if (pending_.size() > kept)
        pending_.remove(0, pending_.size() - kept);
    return true;
}

QByteArray RunningProgram::takeOutput()
{
    return std::exchange(pending_, QByteArray());
}

QString RunningProgram::readLine(int timeoutMilliseconds)
{
    const QDeadlineTimer deadline(timeoutMilliseconds);
    while (output_ >= 0) {
        // Looked for before polling, because an earlier read may have brought several lines at
        // once. The rest stays in pending_ for the next call.
        if (const qsizetype end = pending_.indexOf('\n'); end >= 0) {
            const QByteArray line = pending_.left(end);
            pending_.remove(0, end + 1);
            return QString::fromLocal8Bit(line);
        }
        pollfd ready{output_, POLLIN, 0};
        if (poll(&ready, 1, int(deadline.remainingTime())) <= 0)
            break;
        char buffer[512];
        const ssize_t read = ::read(output_, buffer, sizeof buffer);
        if (read <= 0)
            break;
        pending_.append(buffer, read);
    }
    // Reached on a timeout or the end of the output; an unfinished line remains in pending_, where
    // takeOutput can still fetch it.
    return {};
}

} // namespace TestSupport
