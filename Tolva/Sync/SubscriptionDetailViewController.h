#pragma once

#include "TolvaUI/Theme/Theme.h"

#include "TolvaKernel/Sync/SyncRecordTypes.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace Tolva {

namespace Sync {
class SubscribeSessions;
class Subscriptions;
class SyncLocalLibrary;
} // namespace Sync

// One subscription, as a sheet titled with its source's name: run it now (only while its source can be
// reached), its two options, the songs removed after the source delivered them (each let back in with
// the context menu's "Readmit", also Ctrl+R), and its end, which may take the songs it delivered with it.
// The stored subscription and its removed songs are read off the GUI thread at each showing and after
// each change; an option is stored when switched. GUI thread.
class SubscriptionDetailViewController : public QDialog, public CustomThemable {
    Q_OBJECT
public:
    struct Parts {
        std::shared_ptr<Sync::Subscriptions> subscriptions;
        std::weak_ptr<Sync::SubscribeSessions> sessions;
        std::shared_ptr<Sync::SyncLocalLibrary> local; // deletes the delivered songs on request
        std::function<bool(const SyncRelationshipRecord&)> isSourceAvailable;
        std::function<void(std::function<void()>)> inBackground; // none: the thread pool
    };
    static constexpr int sheetWidth = 420;

    SubscriptionDetailViewController(SyncRelationshipRecord relationship, Parts parts, QWidget* parent = nullptr);

    const SyncRelationshipRecord& relationship() const { return relationship_; }
    const std::vector<SyncExclusionRecord>& exclusions() const { return exclusions_; }
    // Reads the stored row and its removed songs again.
    void reload();
    void readmit(int row);
    // The end of the subscription, after the user's choice; closes the sheet.
    void unsubscribe(bool deleteSongs);

    QPushButton* syncNowButton() const { return syncNow_; }
    QLabel* lastSessionLabel() const { return lastSession_; }
    QCheckBox* mirrorDeletionsSwitch() const { return mirror_; }
    QCheckBox* preferHigherQualitySwitch() const { return quality_; }
    QListWidget* removedSongs() const { return removed_; }
    QAction* readmitAction() const { return readmitAction_; }
    QPushButton* unsubscribeButton() const { return unsubscribe_; }

    void themeDidChange() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void display(SyncRelationshipRecord relationship, std::vector<SyncExclusionRecord> exclusions);
    void runNow();
    void optionChanged();
    void confirmUnsubscribe();
    void inBackground(std::function<void()> work);

    SyncRelationshipRecord relationship_;
    std::vector<SyncExclusionRecord> exclusions_;
    Parts parts_;
    QPushButton* syncNow_;
    QLabel* lastSession_;
    QCheckBox* mirror_;
    QCheckBox* quality_;
    QLabel* removedHeader_;
    QListWidget* removed_;
    QLabel* removedFooter_;
    QAction* readmitAction_;
    QPushButton* unsubscribe_;
};

} // namespace Tolva
