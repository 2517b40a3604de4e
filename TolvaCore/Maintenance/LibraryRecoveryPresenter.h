#pragma once

#include "TolvaCore/Maintenance/BackupTypes.h"
#include "TolvaCore/Maintenance/LibraryValidationManager.h"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

namespace Tolva {

class LibraryBackupManager;
class LibraryEvents;

// One alert or action sheet of the recovery dialogue, as the interface shows it.
struct RecoveryAlert {
    struct Button {
        enum class Role { normal, cancel };
        QString title;
        Role role = Role::normal;
        std::function<void()> action;
    };
    QString title;
    QString message;
    bool isActionSheet = false;
    std::vector<Button> buttons;
};

// The widgets of the recovery dialogue (main thread).
class RecoveryAlertPresenting {
public:
    virtual ~RecoveryAlertPresenting() = default;
    virtual void present(const RecoveryAlert& alert) = 0;
    virtual void showProgress(const QString& title, const QString& message) = 0;
    // Calls `then` once the progress alert is gone.
    virtual void dismissProgress(std::function<void()> then) = 0;
};

// The user's way through a loss that validation found, or a library file found unreadable, to a
// restore from one of the newest backups. All state lives on the main thread; the restore itself runs
// on a background thread and reports back on the main queue.
class LibraryRecoveryPresenter : public std::enable_shared_from_this<LibraryRecoveryPresenter> {
public:
    using BackupList = std::function<std::vector<BackupEntry>()>;
    using Restore = std::function<void(const BackupEntry&)>; // throws on failure

    static std::shared_ptr<LibraryRecoveryPresenter> make(std::shared_ptr<RecoveryAlertPresenting> alerts,
                                                          BackupList backups, Restore restore);
    // A presenter over `backups` that shows, on a later turn of the main thread, the offer an earlier
    // launch left unanswered.
    static std::shared_ptr<LibraryRecoveryPresenter> overBackups(std::shared_ptr<RecoveryAlertPresenting> alerts,
                                                                 const std::shared_ptr<LibraryBackupManager>& backups);

    // A recovery offer that outlives the process until the user answers it: dismissing nothing but
    // quitting leaves it for the next launch.
    struct PendingOffer {
        std::function<bool()> isPending;
        // Records the answer; throws when it cannot.
        std::function<void()> settle;
    };
    void setPendingOffer(PendingOffer offer) { pendingOffer_ = std::move(offer); }
    // Shows the offer left unanswered at an earlier launch, if any.
    void presentPendingOffer();

    // Offers the backups when the library says it lost songs or could not read its file; until the
    // presenter goes. Main thread.
    void follow(LibraryEvents& events);

    bool isShowingAlert() const { return isShowingAlert_; }
    // Each discrepancy in the form `ValidationDiscrepancy::toVariant` writes; a list not of that form
    // shows nothing.
    void handleRecoveryNeeded(const QVariantList& discrepancies);
    // The "Restore from Backup" command.
    void showRestoreFromBackup();
    // The library file could not be read at launch and was set aside.
    void presentUnreadableLibrary();

    QString lossMessage(const std::vector<ValidationDiscrepancy>& discrepancies) const;
    static QString displayName(const QString& metric);

private:
    struct PrivateTag {};

public:
    LibraryRecoveryPresenter(PrivateTag, std::shared_ptr<RecoveryAlertPresenting> alerts, BackupList backups, Restore restore);

private:
    void presentIssue(const QString& message, bool answersOffer = false);
    void settleOffer();
    void presentBackupChooser(const std::vector<BackupEntry>& backups);
    void restoreBackup(const BackupEntry& entry);
    void showRestoreComplete();
    void showRestoreFailed(const QString& description);
    template <class F>
    std::function<void()> weakly(F work);

    std::shared_ptr<RecoveryAlertPresenting> alerts_;
    BackupList backups_;
    Restore restore_;
    PendingOffer pendingOffer_;
    bool isShowingAlert_ = false;
    // The context of its connections to the library's events, which end with the presenter.
    QObject following_;
};

} // namespace Tolva
