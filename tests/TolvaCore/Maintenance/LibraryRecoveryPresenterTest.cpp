// Recovering a library: the loss listed, the newest backups offered, the restore run where the end waits for it.
#include "TolvaCore/Maintenance/LibraryRecoveryPresenter.h"

#include "TolvaCore/Library/Changes/LibraryEvents.h"
#include "TolvaCore/Maintenance/LibraryBackupManager.h"

#include "Support/EventLoop.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

using namespace Tolva;

namespace {

// Plays the user interface: it records what the presenter shows and answers nothing by itself, so
// a dialogue stays open until the test runs one of its buttons.
class RecordedAlerts final : public RecoveryAlertPresenting {
public:
    void present(const RecoveryAlert& alert) override { alerts.push_back(alert); }
    void showProgress(const QString& title, const QString&) override { progress.push_back(title); }
    // Runs the continuation inside the call, so whatever the presenter does after the progress
    // display needs no further event here.
    void dismissProgress(std::function<void()> then) override
    {
        ++dismissals;
        then();
    }
    // Needs at least one recorded alert. The reference points into the vector and does not survive
    // the next alert.
    const RecoveryAlert& last() const { return alerts.back(); }
    void tap(const QString& title)
    {
        // The buttons are copied because an action may present another alert. That can move the
        // vector's contents, and the running action would be destroyed along with the old storage.
        const auto buttons = last().buttons;
        for (const auto& button : buttons)
            if (button.title == title && button.action) {
                button.action();
                return;
            }
        // Also reached when a button has the title but no action, since tapping it could do
        // nothing.
        ADD_FAILURE() << "no button " << title.toStdString();
    }

    std::vector<RecoveryAlert> alerts;
    std::vector<QString> progress;
    int dismissals = 0;
};

// A higher index means an older backup: 0 is from now, 3 from three hours ago with 103 songs.
BackupEntry backup(int index)
{
    BackupEntry entry;
    entry.filename = QStringLiteral("library-backup-%1.sqlite").arg(index);
    entry.metadata.createdAt = QDateTime::currentDateTimeUtc().addSecs(-index * 3600);
    entry.metadata.songCount = 100 + index;
    return entry;
}

// Each one is a drop from 50 to 10. The count may be at most 4, the number of names listed here.
QVariantList discrepancies(int count)
{
    const QStringList metrics{QStringLiteral("Song Count"), QStringLiteral("Favorites"), QStringLiteral("Reachable Songs"),
                              QStringLiteral("Hidden Songs")};
    QVariantList list;
    for (int index = 0; index < count; ++index)
        list.append(ValidationDiscrepancy{metrics[index], 50, 10}.toVariant());
    return list;
}

// Joins a presenter to a source of events, recorded alerts and a restore that a test can delay or
// make fail. The presenter is the last member, so it is built after everything its functions use
// and destroyed before it. Those functions hold the scene's address, so a scene must stay where it
// was made.
struct PresenterScene {
    PresenterScene() { presenter->follow(library); }

    LibraryEvents library; // the library the presenter follows
    std::shared_ptr<RecordedAlerts> alerts = std::make_shared<RecordedAlerts>();
    std::vector<BackupEntry> backups;
    std::vector<QString> restored;
    bool failRestore = false;
    std::function<void()> duringRestore;
    std::shared_ptr<LibraryRecoveryPresenter> presenter = LibraryRecoveryPresenter::make(
        alerts, [this] { return backups; },
        [this](const BackupEntry& entry) {
            // Runs before the outcome is decided, on whatever thread the presenter chose for the
            // restore.
            if (duringRestore)
                duringRestore();
            if (failRestore)
                throw BackupError::restorationFailed(QStringLiteral("disk full"));
            // Recorded only on success, so an empty list means that no restore went through.
            restored.push_back(entry.filename);
        });

    void postLoss(const QVariantList& list)
    {
        emit library.recoveryNeeded(list);
        // Gives deliveries that wait in the event loop time to arrive. Tests that expect no alert
        // need this as well, or they would pass merely because nothing had been delivered yet.
        TestSupport::processEventsFor(std::chrono::milliseconds(20));
    }
};

// Looks the wording up as the tests expect the presenter to, so they hold in whatever language the
// strings are loaded.
QString text(const char* key, const char* table = "Library")
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QString::fromLatin1(table));
}

} // namespace

TEST(LibraryRecoveryPresenterTest, TheLossMessageListsThreeAndCountsTheRest)
{
    PresenterScene scene;
    std::vector<ValidationDiscrepancy> four;
    for (const QVariant& each : discrepancies(4))
        four.push_back(*ValidationDiscrepancy::fromVariant(each));
    const QStringList lines = scene.presenter->lossMessage(four).split(QLatin1Char('\n'));
    // Four losses give a header, three loss lines, a line counting the rest, an empty line and a
    // closing line: 1 + 3 + 1 + 1 + 1 = 7.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], text("Alert.LibraryRecovery.LossDetected.Header"));
    EXPECT_EQ(lines[3], text("Alert.LibraryRecovery.LossDetected.Line.Formatted").arg(QStringLiteral("Reachable Songs")).arg(40));
    EXPECT_EQ(lines[4], text("Alert.LibraryRecovery.LossDetected.More.Formatted").arg(1));
    EXPECT_TRUE(lines[5].isEmpty());
    // With three losses there is no rest to count, so that line disappears instead of reporting 0,
    // and six remain.
    four.pop_back();
    EXPECT_EQ(scene.presenter->lossMessage(four).split(QLatin1Char('\n')).size(), 6);
}

TEST(LibraryRecoveryPresenterTest, ALossLeadsToTheNewestFiveBackupsAndARestore)
{
    PresenterScene scene;
    // The list is filled from newest to oldest, so the sixth backup is the one that must not be
    // offered.
    for (int index = 0; index < 6; ++index)
        scene.backups.push_back(backup(index));
    scene.postLoss(discrepancies(2));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !scene.alerts->alerts.empty(); }));
    ASSERT_EQ(scene.alerts->alerts.size(), 1u);
    EXPECT_TRUE(scene.presenter->isShowingAlert());
    // Another loss report or the command while the dialogue is up changes nothing.
    scene.postLoss(discrepancies(1));
    scene.presenter->showRestoreFromBackup();
    EXPECT_EQ(scene.alerts->alerts.size(), 1u);

    scene.alerts->tap(text("Alert.LibraryRecovery.RestoreFromBackup"));
    // The reference is not used after the action below, because the next alert may move the
    // recorded ones.
    const RecoveryAlert& sheet = scene.alerts->last();
    EXPECT_TRUE(sheet.isActionSheet);
    // Five backups and the cancel button, although six backups exist.
    ASSERT_EQ(sheet.buttons.size(), 6u);
    EXPECT_EQ(sheet.buttons.back().role, RecoveryAlert::Button::Role::cancel);
    sheet.buttons.front().action();
    // The restore runs off the main thread, so its end reaches the presenter only while events are
    // being processed.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !scene.presenter->isShowingAlert(); }));
    EXPECT_EQ(scene.restored, std::vector<QString>{scene.backups.front().filename});
    EXPECT_EQ(scene.alerts->dismissals, 1);
    // The report of success is presented, yet the presenter no longer counts itself as showing an
    // alert, so it would not block a later one.
    EXPECT_EQ(scene.alerts->last().title, text("Alert.LibraryRecovery.RestoreComplete.Title"));
}

TEST(LibraryRecoveryPresenterTest, AFailedRestoreShowsItsReason)
{
    PresenterScene scene;
    scene.backups.push_back(backup(0));
    scene.failRestore = true;
    // The command leads straight to the list of backups, without a loss report before it, so the
    // first button is already a backup.
    scene.presenter->showRestoreFromBackup();
    scene.alerts->last().buttons.front().action();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !scene.presenter->isShowingAlert(); }));
    EXPECT_EQ(scene.alerts->last().title, text("Alert.LibraryRecovery.RestoreFailed.Title"));
    // The text carried by the exception must reach the user, not just the fact that the restore
    // failed.
    EXPECT_TRUE(scene.alerts->last().message.contains(QStringLiteral("disk full")));
}

// The end of the program waits for the background queue: a restore runs there, off the main thread, and
// is never cut off halfway by a thread nothing waits for.
TEST(LibraryRecoveryPresenterTest, ARestoreRunsOnTheBackgroundQueueThatTheEndOfTheProgramWaitsFor)
{
    PresenterScene scene;
    scene.backups.push_back(backup(0));
    // Written on the restore's thread and read on the main one, hence atomic.
    std::atomic<bool> offMain{false};
    scene.duringRestore = [&offMain] {
        offMain = !VeskKitCore::isMainThread();
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // a restore takes a while
    };
    scene.presenter->showRestoreFromBackup();
    scene.alerts->last().buttons.front().action();
    // Blocks without processing events. Were the restore on a thread of its own, this would return
    // during the 50 milliseconds of sleep and the list below would still be empty.
    VeskKitCore::waitForBackgroundWork();
    EXPECT_EQ(scene.restored, std::vector<QString>{scene.backups.front().filename});
    EXPECT_TRUE(offMain);
    // The presenter's closing steps need the main event loop, which gets its turn only now.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !scene.presenter->isShowingAlert(); }));
}

TEST(LibraryRecoveryPresenterTest, WithoutBackupsOnlyKeepingOrOKIsOffered)
{
    PresenterScene scene;
    scene.postLoss(discrepancies(1));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !scene.alerts->alerts.empty(); }));
    // With nothing to restore from, the alert keeps just one button, and running it ends the
    // dialogue.
    ASSERT_EQ(scene.alerts->last().buttons.size(), 1u);
    scene.alerts->last().buttons.front().action();
    EXPECT_FALSE(scene.presenter->isShowingAlert());
    // The user asked for a restore this time, so an empty list of backups is answered with an
    // alert and not with silence.
    scene.presenter->showRestoreFromBackup();
    EXPECT_EQ(scene.alerts->last().title, text("Alert.LibraryRecovery.NoBackups.Title"));

    // A report that carries no usable list is ignored.
    scene.alerts->last().buttons.front().action();
    const std::size_t shown = scene.alerts->alerts.size();
    // The list is not empty, but its one item is no discrepancy. The previous alert was answered
    // first, so the silence cannot be put down to a dialogue still being open.
    scene.postLoss({QStringLiteral("nonsense")});
    EXPECT_EQ(scene.alerts->alerts.size(), shown);
}

TEST(LibraryRecoveryPresenterTest, AnUnreadableLibraryFileOffersTheBackups)
{
    PresenterScene scene;
    scene.backups.push_back(backup(0));
    emit scene.library.fileUnreadable();
    // Checked without processing events: this signal shows its alert during the emit, while the
    // tests of a loss report wait for theirs.
    ASSERT_EQ(scene.alerts->alerts.size(), 1u);
    EXPECT_EQ(scene.alerts->last().message, text("Alert.LibraryRecovery.Unreadable.Message"));
    // One button leads to the backups and the other keeps the library as it is.
    EXPECT_EQ(scene.alerts->last().buttons.size(), 2u);
}

// The presenter's connections end with it: the library's events outlive the presenter the launch made.
TEST(LibraryRecoveryPresenterTest, APresenterThatWentHearsNothing)
{
    LibraryEvents library;
    auto alerts = std::make_shared<RecordedAlerts>();
    auto presenter = LibraryRecoveryPresenter::make(alerts, [] { return std::vector<BackupEntry>{backup(0)}; }, [](const BackupEntry&) {});
    presenter->follow(library);
    // Drops the test's reference while the source of events lives on. Both signals that follow
    // would show an alert if a connection had survived or had kept the presenter alive.
    presenter.reset();
    emit library.fileUnreadable();
    emit library.recoveryNeeded(discrepancies(1));
    TestSupport::processEventsFor(std::chrono::milliseconds(20));
    EXPECT_TRUE(alerts->alerts.empty());
}

TEST(LibraryRecoveryPresenterTest, TheOfferOfADamagedLibraryStaysUntilItIsAnswered)
{
    // One launch after another over the same recorded offer; a restore, or keeping the library as it
    // is, answers it; cancelling the list or quitting does not.
    struct Case {
        // Null stands for quitting with the alert still open. The word restore is no text key but
        // tells the test to pick the first backup.
        const char* answer;
        bool offeredAgain;
    };
    for (const Case scenario : {Case{nullptr, true}, Case{"Cancel", true}, Case{"Alert.LibraryRecovery.KeepCurrentData", false},
                                Case{"restore", false}}) {
        // Plays the record that outlasts a launch, so it is declared outside the block that ends
        // the first one.
        bool pending = true;
        {
            PresenterScene launch;
            launch.backups.push_back(backup(0));
            // The first function asks whether the offer still stands, the second marks it as
            // answered.
            launch.presenter->setPendingOffer({[&] { return pending; }, [&] { pending = false; }});
            launch.presenter->presentPendingOffer();
            ASSERT_EQ(launch.alerts->alerts.size(), 1u);
            EXPECT_EQ(launch.alerts->last().message, text("Alert.LibraryRecovery.Unreadable.Message"));
            const QString answer = scenario.answer ? QString::fromLatin1(scenario.answer) : QString();
            if (answer == QStringLiteral("Cancel")) {
                // Opening the list of backups is not yet an answer; cancelling from there must
                // leave the offer pending.
                launch.alerts->tap(text("Alert.LibraryRecovery.RestoreFromBackup"));
                launch.alerts->tap(text("Cancel", "Localizable"));
            } else if (answer == QStringLiteral("restore")) {
                launch.alerts->tap(text("Alert.LibraryRecovery.RestoreFromBackup"));
                launch.alerts->last().buttons.front().action();
                // The restore has to finish before the block ends, since only its completion shows
                // whether the offer was answered.
                ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !launch.presenter->isShowingAlert(); }));
            } else if (!answer.isEmpty()) {
                launch.alerts->tap(text(scenario.answer));
            }
        }
        // A new presenter has no memory of the first, so whether it shows the alert depends on the
        // record alone.
        PresenterScene next;
        next.backups.push_back(backup(0));
        next.presenter->setPendingOffer({[&] { return pending; }, [&] { pending = false; }});
        next.presenter->presentPendingOffer();
        EXPECT_EQ(next.alerts->alerts.size(), scenario.offeredAgain ? 1u : 0u) << (scenario.answer ? scenario.answer : "quit");
    }
}

// The launch's presenter reads and answers the offer its own backups recorded, and holds them weakly: once
// they are gone it shows nothing.
TEST(LibraryRecoveryPresenterTest, APresenterOverBackupsAnswersTheOfferTheyRecorded)
{
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("Library Backups"));
    QFile damaged(home.filePath(QStringLiteral("Tolva Library.sqlite.damaged-1")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(3000, 'x'));
    damaged.close();
    // This manager exists only for the one statement. Whatever later managers know of the damage
    // must come from the folder.
    LibraryBackupManager(folder, {}).noteLibraryDamaged(damaged.fileName());

    // The pass without backups comes first because it leaves the offer unanswered. In the other
    // order the offer would already be settled, and the missing alert would prove nothing about
    // the weak hold.
    for (const bool backupsGone : {true, false}) {
        auto backups = std::make_shared<LibraryBackupManager>(folder, LibraryBackupManager::LibraryProvider{});
        auto alerts = std::make_shared<RecordedAlerts>();
        const auto presenter = LibraryRecoveryPresenter::overBackups(alerts, backups);
        // Dropped after the presenter is made but before any event runs, so the alert must not
        // have been shown during construction.
        if (backupsGone)
            backups.reset();
        if (backupsGone) {
            TestSupport::processEventsFor(std::chrono::milliseconds(20));
            EXPECT_TRUE(alerts->alerts.empty());
            continue;
        }
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !alerts->alerts.empty(); }));
        ASSERT_EQ(alerts->alerts.size(), 1u);
        EXPECT_EQ(alerts->last().message, text("Alert.LibraryRecovery.Unreadable.Message"));
        alerts->tap(text("Alert.LibraryRecovery.KeepCurrentData"));
        EXPECT_FALSE(backups->isRecoveryOffered());
        // The answer has to be saved as well: a manager that loads the folder anew must not offer
        // the recovery again.
        EXPECT_FALSE(LibraryBackupManager(folder, {}).isRecoveryOffered());
    }
}
