#include "ChildProcess.h"

#include <QDeadlineTimer>

#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace TestSupport {

namespace {

// Spawns the program; with an output pipe, its standard output goes there and its input and errors go
// nowhere: a program left running must not hold the test runner's pipes, or a test that dies before
// stopping it leaves the runner waiting for the end of its output. The pid, or -1.
pid_t spawn(const QString& program, const QStringList& arguments, int outputWriteEnd)
{
    std::vector<QByteArray> storage{program.toLocal8Bit()};
    for (const QString& argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outputWriteEnd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outputWriteEnd, STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    pid_t child = -1;
    const int failed = posix_spawnp(&child, storage.front().constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : child;
}

bool reap(pid_t child, int* status)
{
    while (waitpid(child, status, 0) < 0)
        if (errno != EINTR)
            return false;
    return true;
}

} // namespace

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
    pid_ = spawn(program, arguments, pipeEnds[1]);
    close(pipeEnds[1]);
    if (pid_ > 0)
        output_ = pipeEnds[0];
    else
        close(pipeEnds[0]);
}

RunningProgram::~RunningProgram()
{
    if (output_ >= 0)
        close(output_);
    if (pid_ <= 0)
        return;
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

QString RunningProgram::readLine(int timeoutMilliseconds)
{
    const QDeadlineTimer deadline(timeoutMilliseconds);
    while (output_ >= 0) {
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
    return {};
}

} // namespace TestSupport
