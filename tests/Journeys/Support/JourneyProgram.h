#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <optional>
#include <ostream>

namespace Journeys {

// One answer of the driver: `ok` with what it found, or the reason it could not act.
struct Answer {
    bool ok = false;
    QString error;
    QJsonObject value;
    explicit operator bool() const { return ok; }
};
std::ostream& operator<<(std::ostream& stream, const Answer& answer);

// Where a control is looked for and how its text must match.
struct Target {
    Target(const char* shown) : text(QString::fromUtf8(shown)) {}
    Target(QString shown) : text(std::move(shown)) {}
    QString text;
    QString match = QStringLiteral("exact"); // "exact", "contains", "starts"
    QString kind;                            // "", "widget", "row", "action", "tab"
    QString window;                          // "" the one in front, "main", "popup", "modal", or a title
    int nth = 0;
    Target& containing() { match = QStringLiteral("contains"); return *this; }
    Target& of(QString what) { kind = std::move(what); return *this; }
    Target& in(QString which) { window = std::move(which); return *this; }
    Target& number(int n) { nth = n; return *this; }
    QJsonObject json() const;
};

// The real program, started as `main` starts it in a home of its own (offscreen, on a 1440 × 900 screen,
// SDL's silent audio driver, no session bus), driven through its windows the way a person drives it.
// Everything it prints is kept in "program.log" in its home, and shown when a journey fails.
class JourneyProgram {
public:
    // `home`: the folder that stands for the user's home, kept across starts so that a second start finds
    // what the first left. `arguments`: the command line after the program's name.
    // `host`: the program to start; the journeys' host unless a journey needs the one with the plug-in.
    explicit JourneyProgram(QString home, QStringList arguments = {}, QStringList environment = {},
                            QString host = QStringLiteral(TOLVA_JOURNEY_HOST));
    ~JourneyProgram();
    JourneyProgram(const JourneyProgram&) = delete;
    JourneyProgram& operator=(const JourneyProgram&) = delete;

    // True once the launch is complete and the window can be used.
    bool waitReady(int milliseconds = 60'000);
    bool isRunning() const { return pid_ > 0; }

    Answer click(const Target& target);
    Answer doubleClick(const Target& target);
    Answer rightClick(const Target& target);
    Answer clickWith(const Target& target, const QString& modifiers);
    // Keys as a key sequence spells them: "Ctrl+F", "Return", "Down", "Alt+Up".
    Answer keys(const QStringList& sequences);
    Answer keys(const QString& sequence) { return keys(QStringList{sequence}); }
    Answer type(const QString& text);
    Answer wheel(const Target& target, int dy, const QString& modifiers = {});
    Answer drag(const Target& from, const Target& to);
    // A menu of the menu bar, then its items in turn ("File", "Add Remote Folder…").
    Answer menu(const QStringList& path);
    Answer find(const Target& target);
    // Waits until the target shows (or, with `gone`, until it no longer does).
    Answer waitFor(const Target& target, int milliseconds = 20'000);
    bool waitGone(const Target& target, int milliseconds = 20'000);
    // Every text the window in front shows, in reading order.
    QStringList texts(const QString& window = {});
    Answer windows();
    Answer focus();
    Answer shot(const QString& path, const QString& window = {});
    Answer resize(int width, int height);
    // Lets the program run for a while (a song plays on, a timer fires).
    void pause(int milliseconds);

    // Quits with the Quit command's key, as a person would; the exit status once it ended.
    std::optional<int> quit(int milliseconds = 60'000);
    // Ends it by a signal (a crash, a kill); the exit status.
    std::optional<int> signal(int number, int milliseconds = 30'000);
    QString home() const { return home_; }
    QByteArray log() const;

    // The library database of this home, read while the program runs or after it ended.
    QString libraryFile() const;
    QString musicFolder() const;

private:
    Answer clickCommand(const Target& target, const QJsonObject& options);
    Answer send(QJsonObject command, int milliseconds = 60'000);
    std::optional<QJsonObject> readMessage(int milliseconds);
    std::optional<int> waitExit(int milliseconds);

    QString home_;
    pid_t pid_ = -1;
    int commands_ = -1;
    int answers_ = -1;
    QByteArray pending_;
    int nextId_ = 1;
};

} // namespace Journeys
