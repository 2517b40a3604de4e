#pragma once

#include "Tolva/Sync/SyncScreenLink.h"
#include "Tolva/Sync/SyncSetupDraft.h"

#include "TolvaUI/Theme/Theme.h"


#include <QDialog>

#include <cstdint>
#include <memory>
#include <optional>

class QLabel;

namespace Tolva {

class SyncAdvancedSection;
class SyncBottomActionBar;
class SyncExplainerView;
class SyncSegments;
class SyncSummaryCardView;

// The sheet on which the user sets up syncing with one nearby device, or edits the profile kept for it:
// direction, source and mode as segments, what that will do, and one button. Setting up asks the device
// to pair (both users compare the code this sheet shows meanwhile) and stores the profile only once it
// is paired; a declined or cancelled pairing leaves nothing stored and the form as it was. Editing
// stores the profile and sends it to the device. A mirror of the device is stored only once the user
// agreed to the songs it trashes here. The draft lives in the sheet until then; closing drops it. Main
// thread; nothing here waits on the device.
class SyncSetupViewController : public QDialog, public Themable {
    Q_OBJECT
public:
    enum class Mode { setUp, edit };
    enum class SetupState { idle, peerUnavailable, waiting, rejected };
    // The device's library, asked for once a one-way sync may take it as the source.
    enum class PeerRead { notAsked, asking, read, failed };
    static constexpr int sheetWidth = 420;
    static constexpr int sheetHeight = 640;

    SyncSetupViewController(Multipeer::Peer peer, Mode mode, std::shared_ptr<SyncScreenLink> link,
                            QWidget* parent = nullptr);

    Mode mode() const { return mode_; }
    SetupState state() const { return state_; }
    PeerRead peerRead() const { return peerRead_; }
    const Sync::SyncProfile& draftProfile() const { return draft_.profile(); }

    SyncSegments* directionControl() const { return direction_; }
    SyncSegments* sourceControl() const { return source_; }
    SyncSegments* modeControl() const { return modeControl_; }
    QWidget* sourceSection() const { return sourceSection_; }
    SyncSummaryCardView* summaryCard() const { return summary_; }
    SyncExplainerView* explainer() const { return explainer_; }
    SyncAdvancedSection* advancedSection() const { return advanced_; }
    SyncBottomActionBar* bottomBar() const { return bottomBar_; }
    QLabel* peerCountLabel() const { return peerCount_; }
    // The code to compare while waiting, or why the device did not pair.
    QLabel* noteLabel() const { return note_; }

    void performPrimaryAction();
    void themeDidChange() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* makeForm();
    QWidget* section(const QString& header, QWidget* content);
    void applyDraftToControls();
    void updateDirectionDependentControls();
    void syncAdvancedSection();
    void updateSummary();
    void updateBottomBar();
    void updateControlsEnabled();
    void setState(SetupState state);
    void commitDraft();
    bool isConnected() const;
    bool sharesLibrary() const; // paired or trusted: its library is sent without asking its user
    QStringList availablePlaylistNames() const; // the source's
    QStringList peerPlaylistNames() const;
    // `again`: a read that failed is asked once more.
    void askPeer(bool again);
    void peerArrived(std::optional<SyncScreenLink::PeerLibrary> library);
    void updatePeerNote();
    void pairRequestResolved(const QString& fingerprint, Multipeer::PairRequestOutcome outcome);
    void peersUpdated();
    void peerStatusChanged();
    void observe();

    const Multipeer::Peer peer_;
    const Mode mode_;
    std::shared_ptr<SyncScreenLink> link_;
    SyncSetupDraft draft_;
    SyncScreenLink::LocalLibrary local_;
    std::optional<SyncScreenLink::PeerLibrary> remote_;
    PeerRead peerRead_ = PeerRead::notAsked;
    std::uint64_t peerAsk_ = 0; // the latest question; an older answer is dropped
    SetupState state_ = SetupState::idle;
    bool committing_ = false; // the profile is on its way to the store (a mirror waits for the user)
    bool wasPaired_ = false;

    QLabel* subtitle_;
    SyncSegments* direction_;
    SyncSegments* source_;
    SyncSegments* modeControl_;
    QWidget* sourceSection_ = nullptr;
    QLabel* peerCount_;
    QLabel* localCount_;
    SyncSummaryCardView* summary_;
    SyncExplainerView* explainer_;
    QLabel* note_;
    SyncAdvancedSection* advanced_;
    SyncBottomActionBar* bottomBar_;
    std::vector<QLabel*> secondaryLabels_;
};

} // namespace Tolva
