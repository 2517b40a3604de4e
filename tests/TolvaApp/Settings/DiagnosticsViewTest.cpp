// The diagnostics window and its listening statistics: stored developer settings, what its buttons
// announce and show, and how the statistics read.
#include "Tolva/Settings/DiagnosticsView.h"
#include "Tolva/Settings/ListeningDiagnostics.h"

#include "../Browse/BrowseTesting.h"

#include "TolvaCore/Artwork/ArtworkEvents.h"
#include "TolvaCore/History/LibraryStats.h"
#include "TolvaCore/History/ListeningHistory.h"
#include "TolvaCore/History/ListeningStats.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <cmath>

namespace DiagnosticsViewTesting {

using namespace Tolva;
using namespace Tolva::ListeningDiagnostics;

// Checks the diagnostics window in two layers. The first tests call the functions that turn
// figures into text and need no window; the rest use a fixture that hands a real view its own
// history, totals and rankings. The fixture's callbacks write what the view announces into heard
// and what it demonstrates into notes. Time and background work move only when a test advances
// them, so delays are counted in exact tenths of a second.
struct DurationCase {
    double value;
    const char* minutes; // formatListenMinutes of the value
    const char* seconds; // formatListenSeconds of the value
};

TEST(ListeningDiagnosticsTest, DurationsReadInWholeMinutesAndHours)
{
    // The same number is read once as minutes and once as seconds: 135 is 2h 15m or 2m. Parts of a
    // minute are dropped and not rounded, so 59.9 stays 59m and 3599 seconds are still 59m.
    for (const DurationCase& c : {DurationCase{0, "0m", "0m"}, DurationCase{59, "59m", "0m"}, DurationCase{59.9, "59m", "0m"},
                                  DurationCase{60, "1h 0m", "1m"}, DurationCase{135, "2h 15m", "2m"}, DurationCase{3599, "59h 59m", "59m"},
                                  DurationCase{3600, "60h 0m", "1h 0m"}, DurationCase{5430, "90h 30m", "1h 30m"}}) {
        EXPECT_EQ(formatListenMinutes(c.value), QString::fromLatin1(c.minutes)) << c.value;
        EXPECT_EQ(formatListenSeconds(c.value), QString::fromLatin1(c.seconds)) << c.value;
    }
}

TEST(ListeningDiagnosticsTest, TheTrackerShowsItsThresholdOnlyForASongWithADuration)
{
    EXPECT_EQ(trackerLines(std::nullopt), QStringList{"PlayTracker: No current song"});
    // The threshold is half the duration but at most 30 s: a song of 100 s gives 30, and the one
    // of 40 s below gives 20.
    EXPECT_EQ(trackerLines(Tracker{QStringLiteral("Angel"), 12.34, 100, false}),
              (QStringList{"PlayTracker: Angel", "Accumulated: 12.3s", "Threshold: 30.0s", "Reached: No"}));
    EXPECT_EQ(trackerLines(Tracker{std::nullopt, 25, 40, true}),
              (QStringList{"PlayTracker: Unknown", "Accumulated: 25.0s", "Threshold: 20.0s", "Reached: Yes"}));
    // A duration of 0 gives no threshold, so that line is left out and three remain.
    EXPECT_EQ(trackerLines(Tracker{QStringLiteral("Live"), 0, 0, false}).size(), 3);
}

TEST(ListeningDiagnosticsTest, AnEventOfADeletedSongShowsItsShortenedIdentifier)
{
    // The first 20 characters are kept and the dots added; a shorter identifier gets the dots as
    // well.
    EXPECT_EQ(eventTitle(QStringLiteral("0123456789abcdef0123456789abcdef0123"), nullptr), QStringLiteral("0123456789abcdef0123..."));
    EXPECT_EQ(eventTitle(QStringLiteral("short"), nullptr), QStringLiteral("short..."));
}

TEST(ListeningDiagnosticsTest, AnEmptyHistoryCountsNoEventsAndNoBytes)
{
    const Figures empty;
    EXPECT_EQ(historyLines(empty)[1], QStringLiteral("Events: 0"));
    EXPECT_EQ(totalsLines(empty)[1], QStringLiteral("Today: 0m"));
}

// Builds the window over the fixture's library with listening records of its own and notes what it
// sends out.
class DiagnosticsViewTest : public BrowseTesting::BrowseFixture {
protected:
    void SetUp() override
    {
        BrowseFixture::SetUp();
        using VeskKitCore::Defaults;
        // Developer settings are stored defaults, so they are cleared first; the tests expect the
        // values shown when nothing is stored.
        for (const Defaults::Key* key : {&DiagnosticsView::usesFakeArtworkKey(), &DiagnosticsView::debugPlayerBackdropKey(),
                                         &DiagnosticsView::backdropLoopSpeedKey()})
            Defaults::setString(std::nullopt, *key);
        QObject::connect(&artworkEvents, &ArtworkEvents::updateNeeded, &receiver, [this] { heard << QStringLiteral("artwork stale"); });
        // The payload is compared with a full refresh, so a narrower change is noted under another
        // name and cannot pass for one.
        QObject::connect(&library->events(), &LibraryEvents::changed, &receiver, [this](const LibraryChangePayload& payload) {
            heard << (payload == LibraryChangePayload::fullRefresh() ? QStringLiteral("library refreshed") : QStringLiteral("library changed"));
        });
        // The records get names of their own and are cleared at once, so entries stored under them
        // earlier cannot change the counts.
        history = std::make_shared<ListeningHistory>(QStringLiteral("Diagnostics History Under Test"));
        history->clear();
        totals = std::make_shared<ListeningStats>(QTimeZone::systemTimeZone(), QStringLiteral("Diagnostics Stats Under Test"));
        totals->clear();
        // From here the totals learn of plays through the history's events, so a test only has to
        // record into the history.
        totals->followHistory(history->events());
        rankings = std::make_shared<LibraryStats>(*history, *totals, [this] { return library; }, true);
        made.library = library;
        made.listening = {history, totals, rankings};
        made.artworkEvents = &artworkEvents;
        made.inBackground = services.inBackground;
        made.upNext = [this](const SongList& songs) {
            notes << QStringLiteral("%1@%2").arg(LibraryTesting::identifiers(songs).join(',')).arg(tenthsPassed / 10.0);
        };
        made.progress = [this](bool show) { notes << (show ? QStringLiteral("show") : QStringLiteral("hide")); };
        view = std::make_unique<DiagnosticsView>(made);
        view->show();
        // Work begun by opening the window is finished and its announcements dropped, so heard
        // holds only what a test causes.
        finishWork();
        heard.clear();
    }
    // Taken down against the order of building: the view uses the records, and the rankings were
    // built on the history and totals objects themselves, so those two go after them.
    void TearDown() override
    {
        view.reset();
        rankings.reset();
        totals.reset();
        history.reset();
        BrowseFixture::TearDown();
    }
    void advanceTenths(int tenths)
    {
        // Time goes in single tenths, and the count is raised before the clock moves, so a
        // callback that fires during the 24th step notes 2.4 s. One long advance would give all
        // notes the same time.
        for (int step = 0; step < tenths; ++step) {
            ++tenthsPassed;
            time.advanceSeconds(0.1);
        }
    }

    // The launch's listening records, handed to the view.
    std::shared_ptr<ListeningHistory> history;
    std::shared_ptr<ListeningStats> totals;
    std::shared_ptr<LibraryStats> rankings;
    DiagnosticsView::Services made;
    std::unique_ptr<DiagnosticsView> view;
    QStringList heard;
    ArtworkEvents artworkEvents;
    // The context object of the connections: when it is destroyed, Qt cuts them.
    QObject receiver; // of the library's and the artwork's changes
    QStringList notes;
    int tenthsPassed = 0;
};

TEST_F(DiagnosticsViewTest, TheBackdropSpeedShowsItsDefaultUntilStoredAndResetStoresIt)
{
    using VeskKitCore::Defaults;
    // The default of 64 is only shown and not stored, as the missing value below confirms.
    EXPECT_EQ(view->loopSpeedSlider()->value(), 64);
    EXPECT_EQ(view->loopSpeedText()->text(), QStringLiteral("64s"));
    EXPECT_FALSE(Defaults::hasValue(DiagnosticsView::backdropLoopSpeedKey()));
    view->loopSpeedSlider()->setValue(20);
    EXPECT_EQ(Defaults::doubleFor(DiagnosticsView::backdropLoopSpeedKey()), 20.0);
    EXPECT_EQ(view->loopSpeedText()->text(), QStringLiteral("20s"));
    view->button(QStringLiteral("Reset"))->click();
    // Reset writes the default instead of removing the key, so a value is stored afterwards.
    EXPECT_EQ(Defaults::doubleFor(DiagnosticsView::backdropLoopSpeedKey()), 64.0);
    EXPECT_EQ(view->loopSpeedSlider()->value(), 64);
    view->debugBackdropSwitch()->click();
    EXPECT_TRUE(Defaults::boolFor(DiagnosticsView::debugPlayerBackdropKey()));
}

TEST_F(DiagnosticsViewTest, FakeArtworkTurnedOnAndOffInOneTurnAnnouncesOnceAndBothActionButtonsAnnounceALibraryChange)
{
    // The two clicks come before any event is handled. The stored setting is off again at once,
    // while the announcement waits for the later turn and so can stand for both clicks.
    view->fakeArtworkSwitch()->click();
    view->fakeArtworkSwitch()->click();
    EXPECT_FALSE(VeskKitCore::Defaults::boolFor(DiagnosticsView::usesFakeArtworkKey()));
    finishWork();
    EXPECT_EQ(heard, QStringList{QStringLiteral("artwork stale")});
    heard.clear();
    for (const char* text : {"Send Library Updated Notification", "Generate All Fake Artwork"}) {
        view->button(QString::fromLatin1(text))->click();
        finishWork();
    }
    // Both buttons announce a full refresh of the library, and neither sends the artwork signal.
    EXPECT_EQ(heard, (QStringList{QStringLiteral("library refreshed"), QStringLiteral("library refreshed")}));
}

TEST_F(DiagnosticsViewTest, TheDemonstrationsWaitTheirDelayAndFiveInARowAreFiveOneSecondApart)
{
    view->button(QStringLiteral("Hide"))->click();
    view->button(QStringLiteral("Notify 3 Songs"))->click();
    view->button(QStringLiteral("Notify 5 Songs In a Row"))->click();
    finishWork();
    // The delay is 2.4 s, so after 23 tenths nothing may have run.
    advanceTenths(23);
    EXPECT_TRUE(notes.isEmpty());
    // This makes 7.3 s in all, past the last note at 6.4 s. Seven notes are due: one for hiding,
    // one for the three songs together and five for the single songs.
    advanceTenths(50);
    ASSERT_EQ(notes.size(), 7);
    EXPECT_EQ(notes[0], QStringLiteral("hide"));
    const auto songsOf = [](const QString& note) { return note.section(QLatin1Char('@'), 0, 0).split(QLatin1Char(',')).size(); };
    // Rounding after the multiplication turns a time such as 3.4 into the whole number 34, so the
    // comparison does not hang on binary fractions.
    const auto timeOf = [](const QString& note) { return std::lround(note.section(QLatin1Char('@'), 1).toDouble() * 10); };
    // The three songs and the first single one fall due at the same moment, and they come in the
    // order their buttons were clicked.
    EXPECT_EQ(songsOf(notes[1]), 3);
    EXPECT_EQ(timeOf(notes[1]), 24);
    // Five songs, each alone, a second apart from 2.4 s on.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(songsOf(notes[2 + i]), 1);
        EXPECT_EQ(timeOf(notes[2 + i]), 24 + 10 * i) << notes[2 + i].toStdString();
    }
}

TEST_F(DiagnosticsViewTest, AListOpensInPlaceOfTheFormAndBackReturns)
{
    // The form is remembered by its pointer, so the last check proves that Back returns to the
    // same widget and not to a rebuilt one.
    QWidget* form = view->currentPage();
    view->statistics()->listButton(ListKind::recentEvents)->click();
    finishWork();
    auto* list = qobject_cast<ListeningDiagnosticsList*>(view->currentPage());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Recent Events"));
    view->button(QStringLiteral("Back"))->click();
    EXPECT_EQ(view->currentPage(), form);
}

// The statistics read the history and totals they are handed, and Clear All empties those.
TEST_F(DiagnosticsViewTest, TheStatisticsReadTheHandedRecordsAndClearAllEmptiesThem)
{
    ASSERT_TRUE(history->record(PlayEvent{QStringLiteral("4"), QDateTime::currentDateTimeUtc(), 240, true}));
    // The totals hear of the play through an event, so pending work is finished before they are
    // read.
    finishWork();
    ASSERT_EQ(totals->trackedSongCount(), 1u);
    // A second window is made after the recording from the same services, so its statistics must
    // come from the shared records.
    DiagnosticsView shown(made);
    finishWork();
    EXPECT_TRUE(shown.statistics()->text().contains(QStringLiteral("Events: 1"))) << shown.statistics()->text().toStdString();
    EXPECT_TRUE(shown.statistics()->text().contains(QStringLiteral("Unique songs: 1")));
    for (const ListKind kind : {ListKind::recentEvents, ListKind::topSongs}) {
        shown.statistics()->listButton(kind)->click();
        finishWork();
        auto* list = qobject_cast<ListeningDiagnosticsList*>(shown.currentPage());
        ASSERT_NE(list, nullptr);
        // The event holds only the identifier 4; the row shows the title, so the list has looked
        // the song up in the library.
        EXPECT_EQ(list->rowTitles(), QStringList{QStringLiteral("Teardrop")}) << listTitle(kind).toStdString();
        shown.button(QStringLiteral("Back"))->click();
    }
    shown.statistics()->clearButton()->click();
    // Read from the fixture's own pointers with no work finished in between: the window must empty
    // the records it was handed, and do so before the click returns.
    EXPECT_EQ(history->eventCount(), 0u);
    EXPECT_EQ(totals->trackedSongCount(), 0u);
}

TEST_F(DiagnosticsViewTest, NearbySyncsRawStateStandsLastWhenGiven)
{
    // Finds the section by its title and gives null if there is none. The cast is needed because
    // both returns of the lambda must have the same type.
    const auto section = [](const DiagnosticsView& shown) {
        for (QGroupBox* box : shown.findChildren<QGroupBox*>())
            if (box->title() == QStringLiteral("Nearby Sync"))
                return box;
        return static_cast<QGroupBox*>(nullptr);
    };
    // The fixture's services hold no sync panel, so the section is missing altogether and not just
    // empty.
    EXPECT_EQ(section(*view), nullptr);
    DiagnosticsView::Services services;
    services.library = library;
    // Runs the work at once on the calling thread, so this window needs no waiting.
    services.inBackground = [](std::function<void()> work) { work(); };
    // A function that makes the panel, not a finished widget, so a window can ask for one of its
    // own.
    services.syncPanel = [] { return new QLabel(QStringLiteral("panel")); };
    DiagnosticsView withSync(services);
    QGroupBox* sync = section(withSync);
    ASSERT_NE(sync, nullptr);
    EXPECT_NE(sync->findChild<QLabel*>(), nullptr);
    // Below the statistics, so the form's sections before it stand where they stood.
    QWidget* form = sync->parentWidget();
    auto* column = qobject_cast<QBoxLayout*>(form->layout());
    ASSERT_NE(column, nullptr);
    // The stretch is the last item, at count - 1, which puts the section directly above it and
    // below the others.
    EXPECT_EQ(column->indexOf(sync), column->count() - 2); // then the stretch
}

} // namespace DiagnosticsViewTesting
