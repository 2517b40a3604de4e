// The sync debug panel: its lines for a snapshot, its library counts, and its buttons.
#include "Tolva/Sync/SyncDebugHeaderView.h"

#include "TolvaCore/Nearby/NearbyEvents.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace SyncDebugHeaderTests {

using namespace Tolva;

// Checks that the sync debug panel turns a snapshot of sync state into the right lines, visibility
// and button states. This helper makes a connected snapshot in a given phase, which the tests then
// fill in further. A panel pulls its snapshot from a callback; once it follows the nearby events,
// a change signal makes it pull again. Library counts come separately, pushed in by the caller,
// and the buttons run whichever actions have been set.
Multipeer::SyncDebugInfo info(const char* phase, std::optional<QString> detail = std::nullopt)
{
    Multipeer::SyncDebugInfo snapshot;
    snapshot.currentPhase = QString::fromLatin1(phase);
    snapshot.phaseDetail = std::move(detail);
    snapshot.sessionState = QStringLiteral("connected");
    snapshot.isConnected = true;
    return snapshot;
}

TEST(SyncDebugHeaderTest, TheLinesFollowTheSnapshot)
{
    Multipeer::SyncDebugInfo shown = info("idle");
    Multipeer::NearbyEvents nearby;
    // The callback refers to the local variable, so assigning a new snapshot changes what the
    // panel reads next. Nothing on screen moves until the signal below tells it to read.
    SyncDebugHeaderView panel([&] { return shown; });
    panel.follow(nearby);
    panel.show();
    EXPECT_EQ(panel.peerNameLabel()->text(), QStringLiteral("Unknown Peer"));
    EXPECT_EQ(panel.statusBadge()->text(), QStringLiteral("Connected"));
    EXPECT_EQ(panel.connectionLabel()->text(), QStringLiteral("State: Connected"));
    // An idle phase gets no line of its own, and without a last status that line stays hidden too.
    // Sync can be started from here.
    EXPECT_FALSE(panel.syncPhaseLabel()->isVisible());
    EXPECT_TRUE(panel.syncNowButton()->isEnabled());
    EXPECT_FALSE(panel.syncStatusLabel()->isVisible());

    // The button is off only in the phase that is still running; failed and complete both allow
    // another sync. A detail, where there is one, is joined to the phase with a dash.
    struct Case {
        const char* phase;
        std::optional<QString> detail;
        const char* line;
        bool syncNow;
    };
    const std::vector<Case> cases = {
        {"importSongs", std::nullopt, "Phase: importSongs", false},
        {"failed", QStringLiteral("timeout"), "Phase: failed \u2014 timeout", true},
        {"complete", std::nullopt, "Phase: complete", true},
    };
    for (const Case& c : cases) {
        // Replaces the whole snapshot, so the name and the status have to be set again in every
        // round.
        shown = info(c.phase, c.detail);
        shown.peerDisplayName = QStringLiteral("<i>Attic</i>");
        shown.lastSyncStatus = QStringLiteral("Sync complete");
        emit nearby.syncDebugInfoChanged();
        // The panel may answer the signal by queued work, so posted events are delivered before
        // the labels are read.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(panel.syncPhaseLabel()->text(), QString::fromUtf8(c.line));
        EXPECT_TRUE(panel.syncPhaseLabel()->isVisible());
        EXPECT_EQ(panel.syncNowButton()->isEnabled(), c.syncNow) << c.phase;
        EXPECT_EQ(panel.peerNameLabel()->text(), QStringLiteral("<i>Attic</i>"));
        EXPECT_EQ(panel.peerNameLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(panel.syncStatusLabel()->text(), QStringLiteral("Sync: Sync complete"));
    }
}

TEST(SyncDebugHeaderTest, TheSessionAddressAndBaselineLinesShowWhatIsKnown)
{
    struct Case {
        const char* name;
        std::optional<QUuid> session;
        std::optional<QUrl> address;
        std::optional<qint64> baseline;
        QString sessionLine;
        QString addressLine; // empty: hidden
        QString baselineLine; // empty: hidden
    };
    // Only the part before the first hyphen is shown on the session line, here 5c1d2e3f.
    const QUuid session = QUuid::fromString(QStringLiteral("{5c1d2e3f-1111-4000-8000-000000000001}"));
    const std::vector<Case> cases = {
        {"none known", std::nullopt, std::nullopt, std::nullopt, QStringLiteral("Session: connected"), {}, {}},
        {"all known", session, QUrl(QStringLiteral("https://10.0.0.2:8443/files")), 1204,
         QStringLiteral("Session: connected (5c1d2e3f)"), QStringLiteral("URL: https://10.0.0.2:8443/files"),
         QStringLiteral("Baseline: 1204 songs")},
        // The address's token and user are not shown; an empty baseline is still one.
        {"a token", std::nullopt, QUrl(QStringLiteral("https://me:pw@10.0.0.2:8443/files?token=secret")), 0,
         QStringLiteral("Session: connected"), QStringLiteral("URL: https://10.0.0.2:8443/files"),
         QStringLiteral("Baseline: 0 songs")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Multipeer::SyncDebugInfo snapshot = info("idle");
        snapshot.sessionID = c.session;
        snapshot.downloadURL = c.address;
        snapshot.baselineSongCount = c.baseline;
        // The snapshot is copied into the callback and no events are followed: each case has its
        // own panel, which must have its lines right from being built and shown.
        SyncDebugHeaderView panel([snapshot] { return snapshot; });
        panel.show();
        EXPECT_EQ(panel.sessionLabel()->text(), c.sessionLine);
        EXPECT_EQ(panel.downloadURLLabel()->isVisible(), !c.addressLine.isEmpty());
        if (!c.addressLine.isEmpty()) {
            EXPECT_EQ(panel.downloadURLLabel()->text(), c.addressLine);
        }
        // A baseline of 0 gives a visible line and an unknown one gives none, so the test has to
        // be for presence, not for a number above zero.
        EXPECT_EQ(panel.baselineLabel()->isVisible(), !c.baselineLine.isEmpty());
        if (!c.baselineLine.isEmpty()) {
            EXPECT_EQ(panel.baselineLabel()->text(), c.baselineLine);
        }
    }
}

TEST(SyncDebugHeaderTest, TheTransferLineAndTheCounts)
{
    Multipeer::SyncDebugInfo snapshot = info("importSongs");
    snapshot.filesReceived = 2;
    snapshot.filesExpected = 10;
    snapshot.activeFileProgressCount = 1;
    // The started count is 3, the 2 files received plus the 1 still active. No percentage appears
    // while the overall fraction is unknown.
    EXPECT_EQ(SyncDebugHeaderView::transferLine(snapshot), QStringLiteral("Files: 2/10 | Started: 3 | Active: 1"));
    // 0.456 is rounded to 46%. It comes from the fraction and not from the file counts, which
    // would give 20%.
    snapshot.overallFractionCompleted = 0.456;
    EXPECT_EQ(SyncDebugHeaderView::transferLine(snapshot),
              QStringLiteral("Files: 2/10 (46%) | Started: 3 | Active: 1"));

    SyncDebugHeaderView panel([snapshot] { return snapshot; });
    panel.show();
    EXPECT_TRUE(panel.viewAllTransfersButton()->isVisible());
    // Before any counts arrive each library label holds a placeholder, so a missing count is not
    // mistaken for zero.
    for (QLabel* label : panel.libraryLabels())
        EXPECT_EQ(label->text(), QStringLiteral("--"));
    // The formatted texts are checked loosely: the first label must have left its placeholder, and
    // the fourth must end in its suffix.
    panel.updateStats(SyncDebugHeaderView::LibraryStats{12, 3, 2, 3600, 1 << 20});
    EXPECT_NE(panel.libraryLabels()[0]->text(), QStringLiteral("--"));
    EXPECT_TRUE(panel.libraryLabels()[3]->text().endsWith(QStringLiteral(" total")));
    // Passing no stats brings the placeholder back, so old counts do not linger on the panel.
    panel.updateStats(std::nullopt);
    EXPECT_EQ(panel.libraryLabels()[4]->text(), QStringLiteral("--"));
}

TEST(SyncDebugHeaderTest, ButtonsRunOnlyTheActionsGiven)
{
    // The idle phase matters: a disabled button ignores mouse clicks, and the sync button is
    // enabled in this phase.
    SyncDebugHeaderView panel([] { return info("idle"); });
    panel.show();
    int synced = 0;
    panel.syncNowAction = [&] { ++synced; };
    // Only the sync action is set. Clicking the other two with no action behind them must do
    // nothing, and the count of 1 shows that neither runs the sync by mistake.
    for (QPushButton* button : {panel.configureButton(), panel.disconnectButton(), panel.syncNowButton()})
        QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(synced, 1);
}

} // namespace SyncDebugHeaderTests
