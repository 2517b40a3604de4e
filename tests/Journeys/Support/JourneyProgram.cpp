// The real program started in a home of its own and driven through its windows, as a person drives it.
#include "JourneyProgram.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

// Spawns the program as a child process with a home and environment of its own and drives it with
// JSON messages, one per line. Commands go to its standard input, answers and events come back on
// its descriptor 3, and its ordinary output goes to program.log. send() numbers a command and
// reads messages until the one with that number; others met on the way are dropped, so waitReady()
// has to come before the first command or the ready event is lost. The clicking and waiting
// methods repeat such commands until a deadline. Once waitExit() has collected the child, pid_ is
// -1 and further commands are refused.
extern char** environ;

namespace Journeys {

namespace {

// Descriptors of ours are moved above the ones the child is given, so that handing them over never
// lands a descriptor on itself (which would keep its close-on-exec mark).
int highDescriptor(int fd)
{
    // The result is the lowest free number from 10 up, clear of the 0 to 3 the child gets. The
    // close-on-exec mark keeps the original out of the child.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return moved;
}

std::vector<QByteArray> environmentWith(const QStringList& overrides)
{
    std::vector<QByteArray> entries;
    QStringList names;
    // Only the part before the first "=" counts: HOME=/a replaces the inherited HOME and leaves a
    // variable such as HOMEPAGE alone.
    for (const QString& entry : overrides)
        names.append(entry.section(QLatin1Char('='), 0, 0));
    for (char** variable = environ; *variable; ++variable) {
        const QString entry = QString::fromLocal8Bit(*variable);
        if (!names.contains(entry.section(QLatin1Char('='), 0, 0)))
            entries.push_back(QByteArray(*variable));
    }
    for (const QString& entry : overrides)
        entries.push_back(entry.toLocal8Bit());
    return entries;
}

// Describes one fixed 1440 by 900 screen at scale 1 for Qt's offscreen platform, so layout and
// pictures do not depend on the machine's display.
QString screenConfiguration(const QString& home)
{
    const QString path = home + QStringLiteral("/.journey-screen.json");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": false,
 "screens": [{"name": "Journey", "x": 0, "y": 0, "width": 1440, "height": 900, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    return path;
}

} // namespace

// Prints the whole message after the verdict; a command that got none reads "failed: no answer
// from the program {}".
std::ostream& operator<<(std::ostream& stream, const Answer& answer)
{
    return stream << (answer.ok ? "ok " : "failed: ") << answer.error.toStdString() << ' '
                  << QJsonDocument(answer.value).toJson(QJsonDocument::Compact).toStdString();
}

QJsonObject Target::json() const
{
    QJsonObject object{{QStringLiteral("text"), text}, {QStringLiteral("match"), match}, {QStringLiteral("nth"), nth}};
    // An unset kind or window is left out altogether, so the program sees a missing key and not an
    // empty string.
    if (!kind.isEmpty())
        object.insert(QStringLiteral("kind"), kind);
    if (!window.isEmpty())
        object.insert(QStringLiteral("window"), window);
    return object;
}

// Returns as soon as the child is spawned, without waiting for its launch. If the spawn fails pid_
// is -1, and send() then answers that the program is not running.
JourneyProgram::JourneyProgram(QString home, QStringList arguments, QStringList environment, QString host) : home_(std::move(home))
{
    std::signal(SIGPIPE, SIG_IGN); // a program that ended must fail the journey, not end the test
    QDir().mkpath(home_ + QStringLiteral("/run"));
    // The XDG rules ask for a runtime folder that only its owner can enter, and Qt checks this.
    QFile::setPermissions(home_ + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(home_ + QStringLiteral("/Music"));
    const QStringList overrides = QStringList{
        QStringLiteral("HOME=") + home_,
        QStringLiteral("XDG_CONFIG_HOME=") + home_ + QStringLiteral("/.config"),
        QStringLiteral("XDG_DATA_HOME=") + home_ + QStringLiteral("/.local/share"),
        QStringLiteral("XDG_CACHE_HOME=") + home_ + QStringLiteral("/.cache"),
        QStringLiteral("XDG_STATE_HOME=") + home_ + QStringLiteral("/.local/state"),
        QStringLiteral("XDG_RUNTIME_DIR=") + home_ + QStringLiteral("/run"),
        // No session bus unless the journey brings one: the program must work without it.
        QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=") + home_ + QStringLiteral("/no-bus"),
        QStringLiteral("QT_QPA_PLATFORM=offscreen:configfile=") + screenConfiguration(home_),
        QStringLiteral("SDL_AUDIODRIVER=dummy"),
        // A program ended by a signal in a journey is not asked about its leaks.
        QStringLiteral("ASAN_OPTIONS=detect_leaks=0")} + environment;
    const std::vector<QByteArray> entries = environmentWith(overrides);
    // These pointers reach into the byte arrays of entries, which must stay alive and unchanged
    // until the spawn. The cast only satisfies the signature; posix_spawn does not write to the
    // strings.
    std::vector<char*> envp;
    for (const QByteArray& entry : entries)
        envp.push_back(const_cast<char*>(entry.constData()));
    // The null pointer marks the end of the list, here and in argv.
    envp.push_back(nullptr);

    // The host is both argv[0] and the path executed. posix_spawn does not search PATH, and the
    // change of folder below happens first, so a relative path would be looked up from the home.
    QList<QByteArray> argumentBytes{QFile::encodeName(host)};
    for (const QString& argument : arguments)
        argumentBytes.append(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (const QByteArray& argument : argumentBytes)
        argv.push_back(const_cast<char*>(argument.constData()));
    argv.push_back(nullptr);

    int commandPipe[2];
    int answerPipe[2];
    if (::pipe(commandPipe) != 0 || ::pipe(answerPipe) != 0)
        return;
    const int childCommands = highDescriptor(commandPipe[0]);
    commands_ = highDescriptor(commandPipe[1]);
    answers_ = highDescriptor(answerPipe[0]);
    const int childAnswers = highDescriptor(answerPipe[1]);
    // Opened for appending, so a second start in the same home adds to the log of the first.
    const int logFile = highDescriptor(
        ::open(QFile::encodeName(home_ + QStringLiteral("/program.log")).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 lose the close-on-exec mark, which is how these descriptors survive
    // into the program while ours do not.
    posix_spawn_file_actions_adddup2(&actions, childCommands, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, logFile, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, logFile, STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, childAnswers, 3);
    // Relative paths the program uses resolve inside the home, not in the folder the tests run
    // from.
    posix_spawn_file_actions_addchdir_np(&actions, QFile::encodeName(home_).constData());
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid_ = -1;
    // Our copies of the child's ends are closed too: while we held the writing end of the answer
    // pipe, reading would never report that the program ended.
    posix_spawn_file_actions_destroy(&actions);
    ::close(childCommands);
    ::close(childAnswers);
    ::close(logFile);
}

JourneyProgram::~JourneyProgram()
{
    // This is the member function, not std::signal, and the test is whether an exit was seen, not
    // its code: an exit with 0 counts as ended. Only a program still there after 20 s is killed.
    if (pid_ > 0 && !signal(SIGTERM, 20'000))
        signal(SIGKILL, 10'000);
    // The pipes stay open until here, so the program can still write answers while it shuts down.
    if (commands_ >= 0)
        ::close(commands_);
    if (answers_ >= 0)
        ::close(answers_);
}

std::optional<QJsonObject> JourneyProgram::readMessage(int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    for (;;) {
        // The buffer is looked at before the deadline, so a message already received is returned
        // even when no time is left.
        const qsizetype end = pending_.indexOf('\n');
        if (end >= 0) {
            const QByteArray line = pending_.left(end);
            pending_.remove(0, end + 1);
            // A line that is not a JSON object becomes an empty object; it has no id or event, so
            // the callers pass over it.
            return QJsonDocument::fromJson(line).object();
        }
        if (answers_ < 0 || deadline.hasExpired())
            return std::nullopt;
        pollfd wait{answers_, POLLIN, 0};
        // Waits in slices of at most 200 ms; a timeout or an interrupted call goes round again,
        // where the deadline is checked.
        if (::poll(&wait, 1, int(std::min<qint64>(deadline.remainingTime(), 200))) <= 0)
            continue;
        char chunk[65536];
        const ssize_t n = ::read(answers_, chunk, sizeof chunk);
        if (n <= 0)
            return std::nullopt; // the program ended
        // A chunk may hold part of a message or several. What follows the newline stays in
        // pending_ for the next call, and splitting on bytes keeps a character cut between two
        // reads whole.
        pending_.append(chunk, n);
    }
}

bool JourneyProgram::waitReady(int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        // Other events before the ready one are consumed; the time limit covers all of them
        // together.
        const std::optional<QJsonObject> message = readMessage(int(deadline.remainingTime()));
        if (!message)
            return false;
        if (message->value(QStringLiteral("event")).toString() == QLatin1String("ready"))
            return true;
    }
    return false;
}

Answer JourneyProgram::send(QJsonObject command, int milliseconds)
{
    if (pid_ <= 0 || commands_ < 0)
        return {false, QStringLiteral("the program is not running"), {}};
    // A fresh number per command keeps late answers apart: if command 7 timed out and its answer
    // arrives while 8 is waited for, it is skipped.
    const int id = nextId_++;
    command.insert(QStringLiteral("id"), id);
    QByteArray line = QJsonDocument(command).toJson(QJsonDocument::Compact);
    line.append('\n');
    // With SIGPIPE ignored, writing to an ended program returns -1 and lands here as a failed
    // answer.
    if (::write(commands_, line.constData(), size_t(line.size())) != line.size())
        return {false, QStringLiteral("the program stopped taking commands"), {}};
    const QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        const std::optional<QJsonObject> message = readMessage(int(deadline.remainingTime()));
        if (!message)
            break;
        if (message->value(QStringLiteral("id")).toInt() != id)
            continue;
        Answer answer;
        answer.ok = message->value(QStringLiteral("ok")).toBool();
        answer.error = message->value(QStringLiteral("error")).toString();
        // The whole message is kept, id included, so an answered command has a value that is not
        // empty even when it failed. clickCommand() relies on this.
        answer.value = *message;
        return answer;
    }
    return {false, QStringLiteral("no answer from the program"), {}};
}

// A control still sliding in, filling or under a closing popup is clicked once it settles; one that stays
// covered, missing or disabled still fails, after a short bound. Only a click the program refused is asked
// again, so none is ever delivered twice.
Answer JourneyProgram::clickCommand(const Target& target, const QJsonObject& options)
{
    QJsonObject command = target.json();
    command.insert(QStringLiteral("op"), QStringLiteral("click"));
    // The options go in last, so they would replace a key of the same name from the target.
    for (auto option = options.begin(); option != options.end(); ++option)
        command.insert(option.key(), option.value());
    const QDeadlineTimer deadline(5'000);
    Answer answer;
    do {
        answer = send(command);
        // An empty value means no answer came: the click may have been delivered, so it must not
        // be sent again. A refusal carries a message and is retried every 40 ms for up to 5 s.
        if (answer || answer.value.isEmpty() || !isRunning())
            return answer;
        QThread::msleep(40);
    } while (!deadline.hasExpired());
    return answer;
}

Answer JourneyProgram::click(const Target& target)
{
    return clickCommand(target, {});
}

Answer JourneyProgram::doubleClick(const Target& target)
{
    // The count travels in one command, so a double click does not depend on the time between two
    // messages.
    return clickCommand(target, {{QStringLiteral("count"), 2}});
}

Answer JourneyProgram::rightClick(const Target& target)
{
    return clickCommand(target, {{QStringLiteral("button"), QStringLiteral("right")}});
}

Answer JourneyProgram::clickWith(const Target& target, const QString& modifiers)
{
    return clickCommand(target, {{QStringLiteral("modifiers"), modifiers}});
}

Answer JourneyProgram::keys(const QStringList& sequences)
{
    return send({{QStringLiteral("op"), QStringLiteral("keys")}, {QStringLiteral("keys"), QJsonArray::fromStringList(sequences)}});
}

Answer JourneyProgram::type(const QString& text)
{
    return send({{QStringLiteral("op"), QStringLiteral("type")}, {QStringLiteral("text"), text}});
}

// Sent once, without the retries of a click, so the target should already be showing; the same
// goes for drag().
Answer JourneyProgram::wheel(const Target& target, int dy, const QString& modifiers)
{
    QJsonObject command = target.json();
    command.insert(QStringLiteral("op"), QStringLiteral("wheel"));
    command.insert(QStringLiteral("dy"), dy);
    command.insert(QStringLiteral("modifiers"), modifiers);
    return send(command);
}

Answer JourneyProgram::drag(const Target& from, const Target& to)
{
    return send({{QStringLiteral("op"), QStringLiteral("drag")}, {QStringLiteral("from"), from.json()}, {QStringLiteral("to"), to.json()}});
}

Answer JourneyProgram::menu(const QStringList& path)
{
    Answer answer;
    for (qsizetype i = 0; i < path.size(); ++i) {
        Target target(path.at(i));
        target.kind = QStringLiteral("action");
        // The first is on the menu bar of the main window; each next one in the menu the last opened.
        target.window = i == 0 ? QStringLiteral("main") : QStringLiteral("popup");
        // A menu appears some time after the click that opens it. For File, New Playlist this
        // waits for File in the main window, clicks it, then waits for New Playlist in the popup.
        answer = waitFor(target);
        if (!answer)
            return answer;
        answer = click(target);
        if (!answer)
            return answer;
    }
    return answer;
}

// Asks once and does not wait; a target that is not there comes back as a failed answer with the
// reason in error.
Answer JourneyProgram::find(const Target& target)
{
    QJsonObject command = target.json();
    command.insert(QStringLiteral("op"), QStringLiteral("find"));
    return send(command);
}

Answer JourneyProgram::waitFor(const Target& target, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    Answer answer;
    // The question is put at least once, so a limit of 0 makes this a plain find(). On timeout the
    // last failed answer is returned with its reason.
    do {
        answer = find(target);
        if (answer || !isRunning())
            return answer;
        QThread::msleep(40);
    } while (!deadline.hasExpired());
    return answer;
}

bool JourneyProgram::waitGone(const Target& target, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    do {
        const Answer answer = find(target);
        // Only these two reasons prove absence; any other failure, such as no answer, keeps the
        // loop going. The wording has to match what the program sends.
        if (!answer && (answer.error.startsWith(QLatin1String("nothing showing")) || answer.error == QLatin1String("no such window")))
            return true;
        QThread::msleep(40);
    } while (!deadline.hasExpired());
    return false;
}

QStringList JourneyProgram::texts(const QString& window)
{
    QJsonObject command{{QStringLiteral("op"), QStringLiteral("texts")}};
    if (!window.isEmpty())
        command.insert(QStringLiteral("window"), window);
    QStringList found;
    // A failed command has no controls and gives an empty list. toArray() returns an array of its
    // own, which outlives the temporary answer for the length of the loop.
    for (const QJsonValue& control : send(command).value.value(QStringLiteral("controls")).toArray())
        found.append(control.toObject().value(QStringLiteral("text")).toString());
    return found;
}

Answer JourneyProgram::windows()
{
    return send({{QStringLiteral("op"), QStringLiteral("windows")}});
}

Answer JourneyProgram::focus()
{
    return send({{QStringLiteral("op"), QStringLiteral("focus")}});
}

Answer JourneyProgram::shot(const QString& path, const QString& window)
{
    QJsonObject command{{QStringLiteral("op"), QStringLiteral("shot")}, {QStringLiteral("path"), path}};
    if (!window.isEmpty())
        command.insert(QStringLiteral("window"), window);
    return send(command);
}

Answer JourneyProgram::resize(int width, int height)
{
    return send({{QStringLiteral("op"), QStringLiteral("resize")}, {QStringLiteral("size"), QJsonArray{width, height}}});
}

// Blocks only the test; the program is another process and carries on, its messages waiting in the
// pipe.
void JourneyProgram::pause(int milliseconds)
{
    QThread::msleep(static_cast<unsigned long>(milliseconds));
}

std::optional<int> JourneyProgram::waitExit(int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (pid_ > 0) {
        int status = 0;
        // WNOHANG returns at once when the child still runs, so the deadline can be checked
        // between tries.
        const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) {
            // The child is now collected and the system may reuse its number, so it is forgotten
            // before anything can signal it.
            pid_ = -1;
            // A death by signal is reported as a shell does: SIGKILL, 9, gives 137 and SIGTERM,
            // 15, gives 143.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (ended < 0 || deadline.hasExpired())
            return std::nullopt;
        QThread::msleep(20);
    }
    return std::nullopt;
}

std::optional<int> JourneyProgram::quit(int milliseconds)
{
    // The keystroke must be answered first; no value means that it failed or that the program did
    // not end in time.
    if (!keys(QStringLiteral("Ctrl+Q")))
        return std::nullopt;
    return waitExit(milliseconds);
}

std::optional<int> JourneyProgram::signal(int number, int milliseconds)
{
    // kill() with 0 or -1 would reach a whole group of processes or nearly all of the user's, so a
    // missing child has to stop here.
    if (pid_ <= 0)
        return std::nullopt;
    ::kill(pid_, number);
    return waitExit(milliseconds);
}

QByteArray JourneyProgram::log() const
{
    QFile file(home_ + QStringLiteral("/program.log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString JourneyProgram::libraryFile() const
{
    // Follows from the XDG_DATA_HOME set in the constructor; the two have to change together.
    return home_ + QStringLiteral("/.local/share/Tolva/Tolva Library.sqlite");
}

QString JourneyProgram::musicFolder() const
{
    return home_ + QStringLiteral("/Music");
}

} // namespace Journeys
