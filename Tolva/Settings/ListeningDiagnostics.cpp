/*
 * Turns the listening history, totals and rankings into plain text and shows it in a settings
 * section and on separate list pages. Reading is kept apart from display: free functions copy what
 * they need out of the stores into simple structs, and the widgets receive those copies. The
 * section hands each store read to its background runner with weak pointers, and the result
 * returns through the main queue, where a QPointer test drops it if the widget has been destroyed
 * meanwhile. The play tracker takes another path: it is read directly while the section is
 * constructed and is not read again.
 */
#include "Tolva/Settings/ListeningDiagnostics.h"

#include "TolvaCore/History/LibraryStats.h"
#include "TolvaCore/History/ListeningHistory.h"
#include "TolvaCore/History/ListeningStats.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Playback/Tracking/PlayTracker.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Tolva {

namespace ListeningDiagnostics {

namespace {

// Truncates toward zero, so 59.9 gives 59. NaN and infinity become 0 because converting them to an
// integer is undefined in C++.
qint64 whole(double value)
{
    return std::isfinite(value) ? static_cast<qint64>(std::trunc(value)) : 0;
}

// Rounds instead of truncating, so 12.36 gives "12.4". QString::asprintf ignores the user's
// locale, so the decimal mark stays a dot.
QString oneDecimal(double value)
{
    return QString::asprintf("%.1f", value);
}

// Unlike oneDecimal, this follows the default locale for digits and decimal mark.
QString fileSize(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes);
}

// A missing text and an empty one get the same fallback, which has to be Latin-1.
QString orUnknown(const std::optional<QString>& text, const char* fallback)
{
    return text && !text->isEmpty() ? *text : QString::fromLatin1(fallback);
}

} // namespace

QString formatListenMinutes(double minutes)
{
    // Truncating before the comparison keeps 59.9 at "59m"; rounding would have let "60m" appear.
    const qint64 n = whole(minutes);
    if (n < 60)
        return QString::number(n) + QLatin1Char('m');
    return QStringLiteral("%1h %2m").arg(n / 60).arg(n % 60);
}

QString formatListenSeconds(double seconds)
{
    // For example, 7384 s gives 7384 / 3600 = 2 hours and (7384 / 60) % 60 = 123 % 60 = 3 minutes,
    // so "2h 3m"; the last 4 seconds are dropped.
    const qint64 n = whole(seconds);
    if (n < 3600)
        return QString::number(n / 60) + QLatin1Char('m');
    return QStringLiteral("%1h %2m").arg(n / 3600).arg((n / 60) % 60);
}

// A null song means the lookup found none or there was no library to ask. The dots follow the
// identifier whatever its length.
QString eventTitle(const QString& songIdentifier, const SongPtr& song)
{
    if (song)
        return orUnknown(song->title(), "Unknown");
    return songIdentifier.left(20) + QStringLiteral("...");
}

// Copies the state into a plain value, so the formatting needs neither the tracker nor its song. A
// null tracker and one without a song give the same empty answer.
std::optional<Tracker> trackerState(const PlayTracker* tracker)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!tracker || !tracker->currentSong())
        return std::nullopt;
    const SongPtr song = tracker->currentSong();
    return Tracker{song->title(), tracker->accumulatedListenTime(), song->playbackDuration(), tracker->hasReachedThreshold()};
}

QStringList trackerLines(const std::optional<Tracker>& tracker)
{
    if (!tracker)
        return {QStringLiteral("PlayTracker: No current song")};
    QStringList lines{QStringLiteral("PlayTracker: ") + orUnknown(tracker->title, "Unknown"),
                      QStringLiteral("Accumulated: ") + oneDecimal(tracker->accumulated) + QLatin1Char('s')};
    // The threshold shown is half the duration, capped at 30 s: a 40 s song shows "20.0s", a 240 s
    // song "30.0s". Without a positive duration there is nothing to halve and the line is left
    // out. The "Reached" line below comes from the tracker's own flag, not from this number.
    if (tracker->duration > 0)
        lines << QStringLiteral("Threshold: ") + oneDecimal(std::min(tracker->duration / 2, 30.0)) + QLatin1Char('s');
    lines << QStringLiteral("Reached: ") + (tracker->reached ? QStringLiteral("Yes") : QStringLiteral("No"));
    return lines;
}

// The two stores are locked separately, so when one is gone its figures stay 0 while the other's
// are still read.
Figures readFigures(const Records& records)
{
    Figures figures;
    if (const auto history = records.history.lock()) {
        figures.events = static_cast<qint64>(history->eventCount());
        figures.historyBytes = history->storageInfo().value_or(0);
    }
    if (const auto stats = records.totals.lock()) {
        figures.todayMinutes = stats->todayListenTime();
        figures.allTimeMinutes = stats->allTimeListenMinutes();
        figures.trackedSongs = static_cast<qint64>(stats->trackedSongCount());
        figures.trackedDays = static_cast<qint64>(stats->trackedDayCount());
        figures.totalsBytes = stats->storageInfo().value_or(0);
    }
    return figures;
}

QStringList historyLines(const Figures& figures)
{
    return {QStringLiteral("Listening History"), QStringLiteral("Events: ") + QString::number(figures.events),
            QStringLiteral("File size: ") + fileSize(figures.historyBytes)};
}

QStringList totalsLines(const Figures& figures)
{
    return {QStringLiteral("Listening Stats"),
            QStringLiteral("Today: ") + formatListenMinutes(figures.todayMinutes),
            QStringLiteral("All-time: ") + formatListenMinutes(figures.allTimeMinutes),
            QStringLiteral("Unique songs: ") + QString::number(figures.trackedSongs),
            QStringLiteral("Days tracked: ") + QString::number(figures.trackedDays),
            QStringLiteral("File size: ") + fileSize(figures.totalsBytes)};
}

// The text serves as a page's window title and, through linkTitle, as a button's caption.
// listButton finds buttons by that caption, so two kinds must not share a title.
QString listTitle(ListKind kind)
{
    switch (kind) {
    case ListKind::recentEvents: return QStringLiteral("Recent Events");
    case ListKind::heavyRotation: return QStringLiteral("Heavy Rotation");
    case ListKind::topSongs: return QStringLiteral("Top Songs by Listen Time");
    }
    return {};
}

std::vector<ListSection> readList(ListKind kind, const std::shared_ptr<Library>& library, const Records& records)
{
    // Held together: the rankings read the history and totals they were lent while they compute.
    const auto history = records.history.lock();
    // The recent events need just the history. The rankings are taken only when both stores are
    // held; if either is gone, the two ranking lists come back with their empty texts.
    const auto totals = records.totals.lock();
    const auto rankings = history && totals ? records.rankings.lock() : nullptr;
    // Leaves the trailing text blank; the top songs fill it in afterwards.
    const auto songRow = [](const SongPtr& song) {
        return Row{orUnknown(song->title(), "Unknown"), orUnknown(song->artistName(), "Unknown Artist"), {}, false};
    };
    switch (kind) {
    case ListKind::recentEvents: {
        // The empty header tells setSections to put no heading above the rows.
        ListSection section{{}, {}, QStringLiteral("No events recorded yet")};
        // A history that is gone gives an empty vector, which leads to the same empty text as a
        // history without events.
        std::vector<PlayEvent> events = history ? history->recentEvents(50) : std::vector<PlayEvent>{};
        // The last 50 in stored order: the oldest of them first.
        std::reverse(events.begin(), events.end());
        const QLocale locale;
        for (const PlayEvent& event : events) {
            // Without a library, or for a song it does not find, the row is still added and
            // eventTitle falls back to the identifier.
            const SongPtr song = library ? library->lookups().songForId(event.songIdentifier) : nullptr;
            // "%.0f" rounds to the nearest second, so a play of 184.6 s reads "185s".
            section.rows.push_back({eventTitle(event.songIdentifier, song),
                                    locale.toString(event.timestamp.toLocalTime(), QLocale::ShortFormat),
                                    QString::asprintf("%.0f", event.listenDuration) + QLatin1Char('s'), event.completed});
        }
        return {section};
    }
    // Both sections are returned even when they have no rows, so each heading keeps its own empty
    // text. Null entries are skipped, which can leave fewer rows than the 15 and 10 asked for.
    case ListKind::heavyRotation: {
        const QString empty = QStringLiteral("No heavy rotation data yet");
        ListSection songs{QStringLiteral("Songs"), {}, empty};
        for (const SongPtr& song : rankings ? rankings->heavyRotationSongs(15) : SongList{})
            if (song)
                songs.rows.push_back(songRow(song));
        ListSection albums{QStringLiteral("Albums"), {}, empty};
        for (const AlbumPtr& album : rankings ? rankings->heavyRotationAlbums(10) : AlbumList{})
            if (album)
                albums.rows.push_back({orUnknown(album->title(), "Unknown"), orUnknown(album->artistName(), "Various Artists"), {}, false});
        return {songs, albums};
    }
    case ListKind::topSongs: {
        ListSection section{{}, {}, QStringLiteral("No listen time data yet")};
        // Both branches of the conditional yield a vector, and the range-for keeps that temporary
        // alive, so the bound song and seconds stay valid throughout the loop.
        for (const auto& [song, seconds] : rankings ? rankings->topListenedSongs(25) : std::vector<std::pair<SongPtr, double>>{})
            if (song) {
                Row row = songRow(song);
                row.trailing = formatListenSeconds(seconds);
                section.rows.push_back(row);
            }
        return {section};
    }
    }
    return {};
}

// The rankings are computed from the history and totals, so their caches are dropped last.
// Invalidated earlier, they could be filled again from records about to be cleared. Each step runs
// even if the other stores are gone.
void clearAll(const Records& records)
{
    if (const auto history = records.history.lock())
        history->clear();
    if (const auto totals = records.totals.lock())
        totals->clear();
    if (const auto rankings = records.rankings.lock())
        rankings->invalidateCaches();
}

} // namespace ListeningDiagnostics

namespace {

// Plain text keeps a song title such as "<b>" from being read as markup. The parent owns the
// label.
QLabel* diagnosticsLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Sets which lists get a button and in what order; a new ListKind needs an entry here to be
// reachable from the section.
constexpr ListeningDiagnostics::ListKind listKinds[] = {ListeningDiagnostics::ListKind::recentEvents, ListeningDiagnostics::ListKind::heavyRotation, ListeningDiagnostics::ListKind::topSongs};

// Shared by the constructor and listButton so that the caption made and the caption searched for
// cannot differ.
QString linkTitle(ListeningDiagnostics::ListKind kind)
{
    return QStringLiteral("View ") + ListeningDiagnostics::listTitle(kind);
}

} // namespace

// The tracker pointer is used during construction and not stored, so it need not outlive this
// call.
ListeningDiagnosticsSection::ListeningDiagnosticsSection(std::weak_ptr<Library> library, ListeningDiagnostics::Records records,
                                                         const PlayTracker* tracker, InBackground inBackground,
                                                         std::function<void(QWidget*)> openList, QWidget* parent)
    : QWidget(parent), library_(std::move(library)), records_(std::move(records)), inBackground_(std::move(inBackground)), tracker_(diagnosticsLabel(this)), history_(diagnosticsLabel(this)),
      totals_(diagnosticsLabel(this)), clear_(new QPushButton(QStringLiteral("Clear All Stats"), this))
{
    // Tests the member because the parameter has already been moved from.
    if (!inBackground_)
        inBackground_ = &VeskKitCore::inBackground;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    tracker_->setText(ListeningDiagnostics::trackerLines(ListeningDiagnostics::trackerState(tracker)).join(QLatin1Char('\n')));
    column->addWidget(tracker_);
    column->addWidget(history_);
    column->addWidget(totals_);
    for (ListeningDiagnostics::ListKind kind : listKinds) {
        auto* button = new QPushButton(linkTitle(kind), this);
        connect(button, &QPushButton::clicked, this, [this, kind, openList] {
            // The page is created without a parent. It goes to openList, after which nothing here
            // deletes it; with no openList it is deleted below and its pending result is dropped.
            auto* page = new ListeningDiagnosticsList(kind);
            QPointer<ListeningDiagnosticsList> shown(page);
            // Captures copies of the weak pointers instead of the section, so the read can outlast
            // the section without touching it.
            inBackground_([shown, kind, library = library_, records = records_] {
                std::vector<ListeningDiagnostics::ListSection> sections = ListeningDiagnostics::readList(kind, library.lock(), records);
                // Widgets belong to the GUI thread, so the page pointer is tested and used only
                // after the hop back to the main queue.
                VeskKitCore::onMainQueue([shown, sections = std::move(sections)] {
                    if (shown)
                        shown->setSections(sections);
                });
            });
            if (openList)
                openList(page);
            else
                delete page;
        });
        lists_.push_back(button);
        column->addWidget(button);
    }
    // A destructive button: the figures on screen stay until the view is made again.
    clear_->setStyleSheet(QStringLiteral("color: #d13b30;"));
    connect(clear_, &QPushButton::clicked, this, [records = records_] { ListeningDiagnostics::clearAll(records); });
    column->addWidget(clear_);
    // Fills both blocks with zeros first, so they have their final number of lines while the read
    // below is under way.
    showFigures({});
    QPointer<ListeningDiagnosticsSection> self(this);
    inBackground_([self, records = records_] {
        const ListeningDiagnostics::Figures figures = ListeningDiagnostics::readFigures(records);
        VeskKitCore::onMainQueue([self, figures] {
            if (self)
                self->showFigures(figures);
        });
    });
}

// Replaces both texts whole, so it can run again with newer figures; the tracker block is left as
// it was.
void ListeningDiagnosticsSection::showFigures(const ListeningDiagnostics::Figures& figures)
{
    history_->setText(ListeningDiagnostics::historyLines(figures).join(QLatin1Char('\n')));
    totals_->setText(ListeningDiagnostics::totalsLines(figures).join(QLatin1Char('\n')));
}

// Reads the labels themselves, so before the background read has arrived it returns the zeros.
// Button captions are not included.
QString ListeningDiagnosticsSection::text() const
{
    return QStringList{tracker_->text(), history_->text(), totals_->text()}.join(QLatin1Char('\n'));
}

QPushButton* ListeningDiagnosticsSection::listButton(ListeningDiagnostics::ListKind kind) const
{
    for (QPushButton* button : lists_)
        if (button->text() == linkTitle(kind))
            return button;
    return nullptr;
}

ListeningDiagnosticsList::ListeningDiagnosticsList(ListeningDiagnostics::ListKind kind, QWidget* parent) : QWidget(parent)
{
    setWindowTitle(ListeningDiagnostics::listTitle(kind));
    setObjectName(QStringLiteral("listeningDiagnosticsList"));
    // setSections casts the layout back to this type, so it must remain a QVBoxLayout.
    new QVBoxLayout(this);
}

// Appends to the layout without removing anything, so a second call would put its rows below the
// first call's. The section calls it once for each page it opens.
void ListeningDiagnosticsList::setSections(const std::vector<ListeningDiagnostics::ListSection>& sections)
{
    auto* column = static_cast<QVBoxLayout*>(layout());
    for (const ListeningDiagnostics::ListSection& section : sections) {
        if (!section.header.isEmpty()) {
            QLabel* header = diagnosticsLabel(this);
            header->setText(section.header);
            header->setProperty("diagnosticsHeader", true);
            column->addWidget(header);
        }
        // The placeholder is disabled to look greyed out and carries no row property, so rowTitles
        // passes over it while texts includes it.
        if (section.rows.empty()) {
            QLabel* empty = diagnosticsLabel(this);
            empty->setText(section.emptyText);
            empty->setEnabled(false);
            column->addWidget(empty);
        }
        for (const ListeningDiagnostics::Row& row : section.rows) {
            QLabel* label = diagnosticsLabel(this);
            // Marks the label as a row, which is how rowTitles tells it from headings and
            // placeholders.
            label->setProperty("diagnosticsRow", true);
            // Builds the second line from the parts present: an artist and "1h 15m" are joined by
            // the dot, and a completed play gets the check mark last.
            QString detail = row.detail;
            if (!row.trailing.isEmpty())
                detail += QStringLiteral("  ·  ") + row.trailing;
            if (row.completed)
                detail += QStringLiteral("  ✓");
            label->setText(row.title + QLatin1Char('\n') + detail);
            column->addWidget(label);
        }
    }
    // Takes up the spare height, so a short list stays at the top of the page.
    column->addStretch(1);
}

QStringList ListeningDiagnosticsList::rowTitles() const
{
    QStringList titles;
    // Relies on setSections putting the title before the first line break; section 0 is the text
    // up to it.
    for (const QLabel* label : findChildren<QLabel*>())
        if (label->property("diagnosticsRow").toBool())
            titles << label->text().section(QLatin1Char('\n'), 0, 0);
    return titles;
}

QStringList ListeningDiagnosticsList::texts() const
{
    QStringList texts;
    for (const QLabel* label : findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

} // namespace Tolva
