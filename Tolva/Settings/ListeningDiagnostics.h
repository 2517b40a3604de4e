#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace Tolva {

class Library;
class LibraryStats;
class ListeningHistory;
class ListeningStats;
class PlayTracker;

// What a developer sees of listening tracking: the song the play tracker follows, the listening
// history and totals with their files' sizes, and the rankings of the library statistics. The texts are
// plain English; nothing here is translated.
namespace ListeningDiagnostics {

// What the section reads and clears, the launch's; one gone reads as empty.
struct Records {
    std::weak_ptr<ListeningHistory> history;
    std::weak_ptr<ListeningStats> totals;
    std::weak_ptr<LibraryStats> rankings; // over the two above
};

// Whole minutes: "59m" below an hour, else "2h 15m".
QString formatListenMinutes(double minutes);
// Whole seconds shown as minutes ("0m" for 59 s) below an hour, else "1h 0m".
QString formatListenSeconds(double seconds);
// A recent event's title: its song's (or "Unknown"), else the first 20 characters of the identifier and "...".
QString eventTitle(const QString& songIdentifier, const SongPtr& song);

// The play tracker's state, taken on the GUI thread where the tracker lives.
struct Tracker {
    std::optional<QString> title; // none: the song has no title
    double accumulated = 0;
    double duration = 0;
    bool reached = false;
};
std::optional<Tracker> trackerState(const PlayTracker* tracker);
QStringList trackerLines(const std::optional<Tracker>& tracker);

struct Figures {
    qint64 events = 0;
    qint64 historyBytes = 0; // a file that cannot be examined counts as 0
    double todayMinutes = 0;
    double allTimeMinutes = 0;
    qint64 trackedSongs = 0;
    qint64 trackedDays = 0;
    qint64 totalsBytes = 0;
};
// Reads the stores; off the GUI thread.
Figures readFigures(const Records& records);
QStringList historyLines(const Figures& figures);
QStringList totalsLines(const Figures& figures);

// One row of a list screen: a bold title, a secondary line, and a trailing text.
struct Row {
    QString title;
    QString detail;
    QString trailing;
    bool completed = false; // a completed play gets a check mark
};
struct ListSection {
    QString header; // empty: none
    std::vector<Row> rows;
    QString emptyText;
};
enum class ListKind { recentEvents, heavyRotation, topSongs };
QString listTitle(ListKind kind);
// Reads the list screen's content; off the GUI thread.
std::vector<ListSection> readList(ListKind kind, const std::shared_ptr<Library>& library, const Records& records);

// Empties the history and the totals and forgets the cached rankings, without asking.
void clearAll(const Records& records);

} // namespace ListeningDiagnostics

// The "Stats Storage" section: tracker, history and totals blocks, the three list screens and "Clear All
// Stats". Its figures are read off the GUI thread when it is made; the lists when one is opened, which
// `openList` shows. GUI thread.
class ListeningDiagnosticsSection : public QWidget {
    Q_OBJECT
public:
    using InBackground = std::function<void(std::function<void()>)>;
    ListeningDiagnosticsSection(std::weak_ptr<Library> library, ListeningDiagnostics::Records records, const PlayTracker* tracker,
                                InBackground inBackground, std::function<void(QWidget* page)> openList, QWidget* parent = nullptr);

    QString text() const; // every block's lines, for a reader of the screen
    QPushButton* listButton(ListeningDiagnostics::ListKind kind) const;
    QPushButton* clearButton() const { return clear_; }

private:
    void showFigures(const ListeningDiagnostics::Figures& figures);

    std::weak_ptr<Library> library_;
    ListeningDiagnostics::Records records_;
    InBackground inBackground_;
    QLabel* tracker_;
    QLabel* history_;
    QLabel* totals_;
    std::vector<QPushButton*> lists_;
    QPushButton* clear_;
};

// A list screen of the listening diagnostics, filled once its content is read. GUI thread.
class ListeningDiagnosticsList : public QWidget {
    Q_OBJECT
public:
    ListeningDiagnosticsList(ListeningDiagnostics::ListKind kind, QWidget* parent = nullptr);
    void setSections(const std::vector<ListeningDiagnostics::ListSection>& sections);
    QStringList rowTitles() const;
    QStringList texts() const;
};

} // namespace Tolva
