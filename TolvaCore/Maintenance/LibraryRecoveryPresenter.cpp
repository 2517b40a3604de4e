/*
 * Leads the user from a reported loss or an unreadable library file, through an alert and a list
 * of backups, to a restore or to keeping the data as it stands. A new dialogue starts only while
 * `isShowingAlert_` is false; the flag then stays set through the chooser and the restore until a
 * button or the outcome clears it, and a report that arrives meanwhile is dropped. Button actions
 * and queued work hold the presenter weakly, so a late click or callback does nothing once it is
 * gone. The restore leaves the main thread, and its outcome comes back there as an optional error
 * text.
 */
#include "TolvaCore/Maintenance/LibraryRecoveryPresenter.h"

#include "TolvaCore/Library/Changes/LibraryEvents.h"
#include "TolvaCore/Maintenance/LibraryBackupManager.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

namespace Tolva {

namespace {

QString text(const char* key, const char* table = "Library")
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QString::fromLatin1(table));
}

} // namespace

std::shared_ptr<LibraryRecoveryPresenter> LibraryRecoveryPresenter::make(std::shared_ptr<RecoveryAlertPresenting> alerts,
                                                                         BackupList backups, Restore restore)
{
    // The constructor is public so that make_shared can reach it, but `PrivateTag` is private,
    // which leaves this function as the way in for outside code. Shared ownership is required: the
    // callbacks below rest on weak_from_this.
    return std::make_shared<LibraryRecoveryPresenter>(PrivateTag{}, std::move(alerts), std::move(backups), std::move(restore));
}

std::shared_ptr<LibraryRecoveryPresenter> LibraryRecoveryPresenter::overBackups(std::shared_ptr<RecoveryAlertPresenting> alerts,
                                                                                const std::shared_ptr<LibraryBackupManager>& backups)
{
    // The callbacks don't keep the manager alive. Once it is gone the list is empty and no offer
    // is pending, but a restore throws, because returning quietly would be shown to the user as a
    // completed restore.
    const std::weak_ptr<LibraryBackupManager> held(backups);
    auto presenter = make(
        std::move(alerts),
        [held] {
            const auto living = held.lock();
            return living ? living->offeredBackups() : std::vector<BackupEntry>();
        },
        [held](const BackupEntry& entry) {
            const auto living = held.lock();
            if (!living)
                throw BackupError::restorationFailed(QStringLiteral("The backups are gone"));
            living->restore(entry);
        });
    presenter->setPendingOffer({[held] {
                                    const auto living = held.lock();
                                    return living && living->isRecoveryOffered();
                                },
                                [held] {
                                    if (const auto living = held.lock())
                                        living->settleRecoveryOffer();
                                }});
    // Queued, so the alert cannot appear before the caller has received the presenter. The offer
    // has to be set before this turn runs, or there would be nothing to ask.
    VeskKitCore::onMainQueue([weak = std::weak_ptr<LibraryRecoveryPresenter>(presenter)] {
        if (const auto living = weak.lock())
            living->presentPendingOffer();
    });
    return presenter;
}

LibraryRecoveryPresenter::LibraryRecoveryPresenter(PrivateTag, std::shared_ptr<RecoveryAlertPresenting> alerts, BackupList backups,
                                                   Restore restore)
    : alerts_(std::move(alerts)), backups_(std::move(backups)), restore_(std::move(restore))
{
}

// Wraps `work` in a function that locks the presenter for the length of the call and does nothing
// once it is gone. An alert that stores its button actions therefore doesn't keep the presenter
// alive, which a strong capture would do in a circle, since the presenter owns `alerts_`.
template <class F>
std::function<void()> LibraryRecoveryPresenter::weakly(F work)
{
    return [weak = weak_from_this(), work = std::move(work)] {
        if (const auto self = weak.lock())
            work(*self);
    };
}

// Call it once for a given `events`: a second call adds a second pair of connections, and a signal
// would then be handled twice.
void LibraryRecoveryPresenter::follow(LibraryEvents& events)
{
    TOLVA_ASSERT_MAIN_THREAD();
    QObject::connect(&events, &LibraryEvents::recoveryNeeded, &following_, [weak = weak_from_this()](const QVariantList& discrepancies) {
        if (const auto self = weak.lock())
            self->handleRecoveryNeeded(discrepancies);
    });
    QObject::connect(&events, &LibraryEvents::fileUnreadable, &following_, [weak = weak_from_this()] {
        if (const auto self = weak.lock())
            self->presentUnreadableLibrary();
    });
}

QString LibraryRecoveryPresenter::displayName(const QString& metric)
{
    static const std::map<QString, const char*> keys{
        {QStringLiteral("Song Count"), "Library.Recovery.Metric.SongCount"},
        {QStringLiteral("Favorites"), "Library.Recovery.Metric.Favorites"},
        {QStringLiteral("Total Play Count"), "Library.Recovery.Metric.TotalPlayCount"},
        {QStringLiteral("Songs with Play History"), "Library.Recovery.Metric.SongsWithPlayHistory"},
        {QStringLiteral("Skip When Shuffling"), "Library.Recovery.Metric.SkipWhenShuffling"},
        {QStringLiteral("Hidden Songs"), "Hidden.Songs"},
        {QStringLiteral("User Playlists"), "Library.Recovery.Metric.UserPlaylists"},
    };
    // A metric without an entry is shown under its raw name, so a new one stays readable, though
    // untranslated, until it is added above.
    const auto found = keys.find(metric);
    return found == keys.end() ? metric : text(found->second);
}

// Names at most three losses and sums up the others as a number. With five discrepancies the text
// has three lines and then "more" with 5 - 3 = 2; with exactly three the "more" line is left out.
// An empty list gives the header, a blank line and the footer.
QString LibraryRecoveryPresenter::lossMessage(const std::vector<ValidationDiscrepancy>& discrepancies) const
{
    QStringList lines{text("Alert.LibraryRecovery.LossDetected.Header")};
    for (std::size_t index = 0; index < std::min<std::size_t>(3, discrepancies.size()); ++index)
        lines << text("Alert.LibraryRecovery.LossDetected.Line.Formatted")
                     .arg(displayName(discrepancies[index].metric))
                     .arg(discrepancies[index].lostAmount());
    if (discrepancies.size() >= 4)
        lines << text("Alert.LibraryRecovery.LossDetected.More.Formatted").arg(discrepancies.size() - 3);
    lines << QString() << text("Alert.LibraryRecovery.LossDetected.Footer");
    return lines.join(QLatin1Char('\n'));
}

// Any thread. Whether a dialogue shows is asked on the main thread, which owns it.
void LibraryRecoveryPresenter::handleRecoveryNeeded(const QVariantList& list)
{
    // One element that cannot be read ends the call before anything is queued, so the user is not
    // shown a partial list of losses.
    std::vector<ValidationDiscrepancy> discrepancies;
    for (const QVariant& each : list) {
        const auto discrepancy = ValidationDiscrepancy::fromVariant(each);
        if (!discrepancy)
            return;
        discrepancies.push_back(*discrepancy);
    }
    // The flag is tested when the queued work runs, not here. Of two reports in quick succession,
    // the first sets it and the second then finds it set and is dropped.
    VeskKitCore::onMainQueue(weakly([discrepancies](LibraryRecoveryPresenter& self) {
        if (!self.isShowingAlert_)
            self.presentIssue(self.lossMessage(discrepancies));
    }));
}

void LibraryRecoveryPresenter::presentUnreadableLibrary()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Passing true makes "keep" count as the answer to the pending offer. The loss alert leaves it
    // false, so keeping the data there settles nothing.
    if (!isShowingAlert_)
        presentIssue(text("Alert.LibraryRecovery.Unreadable.Message"), true);
}

void LibraryRecoveryPresenter::presentPendingOffer()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (pendingOffer_.isPending && pendingOffer_.isPending())
        presentUnreadableLibrary();
}

// Reached from "keep" in the unreadable-library alert and after a successful restore, whichever
// way that restore was started. A presenter without an offer has no `settle`, and calling an empty
// std::function would throw.
void LibraryRecoveryPresenter::settleOffer()
{
    if (!pendingOffer_.settle)
        return;
    try {
        pendingOffer_.settle();
    } catch (const std::exception& error) {
        // The offer then comes again at the next launch; nothing is lost.
        qCWarning(Log::maintenance).noquote() << "The answer to the recovery offer was not recorded:" << error.what();
    }
}

// Callers have checked `isShowingAlert_`; this sets it. The restore button leaves it set because
// the chooser continues the same dialogue, and it carries the list read here, so the chooser shows
// the backups as they were when the alert opened. Without backups, "keep" is the single button.
void LibraryRecoveryPresenter::presentIssue(const QString& message, bool answersOffer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    isShowingAlert_ = true;
    RecoveryAlert alert{text("Alert.LibraryRecovery.IssueDetected.Title"), message, false, {}};
    const std::vector<BackupEntry> backups = backups_();
    if (!backups.empty())
        alert.buttons.push_back({text("Alert.LibraryRecovery.RestoreFromBackup"), RecoveryAlert::Button::Role::normal,
                                 weakly([backups](LibraryRecoveryPresenter& self) { self.presentBackupChooser(backups); })});
    alert.buttons.push_back({text("Alert.LibraryRecovery.KeepCurrentData"), RecoveryAlert::Button::Role::cancel,
                             weakly([answersOffer](LibraryRecoveryPresenter& self) {
                                 self.isShowingAlert_ = false;
                                 if (answersOffer)
                                     self.settleOffer();
                             })});
    alerts_->present(alert);
}

void LibraryRecoveryPresenter::showRestoreFromBackup()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (isShowingAlert_)
        return;
    // Set before either branch: the chooser relies on its caller for this, and the alert for an
    // empty list clears it again in its OK action.
    isShowingAlert_ = true;
    const std::vector<BackupEntry> backups = backups_();
    if (!backups.empty()) {
        presentBackupChooser(backups);
        return;
    }
    alerts_->present({text("Alert.LibraryRecovery.NoBackups.Title"), text("Alert.LibraryRecovery.NoBackups.Message"), false,
                      {{text("OK", "Localizable"), RecoveryAlert::Button::Role::normal,
                        weakly([](LibraryRecoveryPresenter& self) { self.isShowingAlert_ = false; })}}});
}

void LibraryRecoveryPresenter::presentBackupChooser(const std::vector<BackupEntry>& backups)
{
    TOLVA_ASSERT_MAIN_THREAD();
    RecoveryAlert sheet{text("Alert.LibraryRecovery.SelectBackup.Title"), text("Alert.LibraryRecovery.SelectBackup.Message"), true, {}};
    // Takes the first five in the order the list came in. The entry is captured by value, since
    // `backups` may be gone by the time the button is pressed.
    for (std::size_t index = 0; index < std::min<std::size_t>(5, backups.size()); ++index) {
        const BackupEntry& entry = backups[index];
        sheet.buttons.push_back({text("Alert.LibraryRecovery.BackupEntry.Formatted")
                                     .arg(entry.formattedDate())
                                     .arg(entry.metadata.songCount)
                                     .arg(entry.metadata.favoriteCount),
                                 RecoveryAlert::Button::Role::normal,
                                 weakly([entry](LibraryRecoveryPresenter& self) { self.restoreBackup(entry); })});
    }
    // Cancelling ends the dialogue but does not settle a pending offer, unlike "keep" in the alert
    // before it.
    sheet.buttons.push_back({text("Cancel", "Localizable"), RecoveryAlert::Button::Role::cancel,
                             weakly([](LibraryRecoveryPresenter& self) { self.isShowingAlert_ = false; })});
    alerts_->present(sheet);
}

void LibraryRecoveryPresenter::restoreBackup(const BackupEntry& entry)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The progress alert goes up before the work is queued, so that its dismissal cannot come
    // first.
    alerts_->showProgress(text("Alert.LibraryRecovery.Restoring.Title"), text("Alert.LibraryRecovery.Restoring.Message"));
    // On the background queue, which the end of the program waits for: a restore is never cut off halfway.
    VeskKitCore::inBackground([weak = weak_from_this(), restore = restore_, entry] {
        // An exception cannot travel to the main queue by itself, so its text does; an empty
        // optional means success. `restore_` was copied into the work, which lets the restore run
        // to its end even if the presenter goes meanwhile.
        std::optional<QString> failure;
        try {
            restore(entry);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        VeskKitCore::onMainQueue([weak, failure] {
            const auto self = weak.lock();
            if (!self)
                return;
            // The outcome waits until the progress alert is gone, so the two are not up together.
            // The presenter is locked anew because the dismissal may finish later than this block.
            self->alerts_->dismissProgress([weak, failure] {
                const auto presenter = weak.lock();
                if (!presenter)
                    return;
                if (failure) {
                    presenter->showRestoreFailed(*failure);
                    return;
                }
                // Only a successful restore answers the offer; after a failure it stays pending.
                presenter->settleOffer();
                presenter->showRestoreComplete();
            });
        });
    });
}

void LibraryRecoveryPresenter::showRestoreComplete()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Cleared before the closing alert, whose OK button therefore needs no action. A new recovery
    // dialogue may start while this notice is still up.
    isShowingAlert_ = false;
    alerts_->present({text("Alert.LibraryRecovery.RestoreComplete.Title"),
                      text("Alert.LibraryRecovery.RestoreComplete.Message") + QStringLiteral("\n\n")
                          + text("Alert.LibraryRecovery.RestoreComplete.AudioNote"),
                      false,
                      {{text("OK", "Localizable"), RecoveryAlert::Button::Role::normal, {}}}});
}

void LibraryRecoveryPresenter::showRestoreFailed(const QString& description)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The dialogue ends here as it does after a success, which lets the user start another attempt
    // from the command.
    isShowingAlert_ = false;
    alerts_->present({text("Alert.LibraryRecovery.RestoreFailed.Title"),
                      text("Alert.LibraryRecovery.RestoreFailed.Message.Formatted").arg(description),
                      false,
                      {{text("OK", "Localizable"), RecoveryAlert::Button::Role::normal, {}}}});
}

} // namespace Tolva
