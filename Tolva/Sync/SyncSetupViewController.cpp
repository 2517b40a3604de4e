/*
 * Runs the sheet that sets up or edits the sync with one device. Each control writes into draft_
 * and the views are then refreshed from it, so the draft is what counts. The button commits the
 * draft at once in edit mode or for a paired device; otherwise it asks to pair and commits when
 * the answer is accepted. Three values steer this: state_ for the pairing, committing_ for a
 * commit under way and peerRead_ for the device's library. Answers come later through link_ and
 * its events, and may find the sheet gone, hence the QPointer in the callbacks.
 */
#include "Tolva/Sync/SyncSetupViewController.h"

#include "Tolva/Sync/InfoItemView.h"
#include "Tolva/Sync/SyncAdvancedSection.h"
#include "Tolva/Sync/SyncSetupCards.h"

#include "TolvaCore/Nearby/NearbyEvents.h"
#include "TolvaCore/Nearby/Trust/PeerMenu.h"
#include "TolvaUI/Design/TypeStyles.h"
#include "TolvaUI/Text/DisplayUtilities.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace Tolva {

using Sync::SyncMode;

namespace {

QString setupSheetText(const char* key)
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QStringLiteral("Multipeer"));
}

QDateTime setupNow() { return VeskKitCore::Clock::current().now(); }

// "123 456": easier to compare aloud.
QString spacedCode(const QString& code) { return code.size() == 6 ? code.left(3) + u' ' + code.mid(3) : code; }

} // namespace

// The initialisers read peer_ and link_, so the class has to declare both ahead of the members
// built from them. `link` must not be null.
SyncSetupViewController::SyncSetupViewController(Multipeer::Peer peer, Mode mode, std::shared_ptr<SyncScreenLink> link,
                                                 QWidget* parent)
    : QDialog(parent), peer_(std::move(peer)), mode_(mode), link_(std::move(link)),
      draft_(peer_.uuid, peer_.displayName, link_->storedProfile(peer_.uuid), link_->sharingIdentifier(), setupNow()),
      subtitle_(plainLabel(setupSheetText("SetUpSync.Subtitle.Formatted").arg(peer_.displayName))),
      direction_(new SyncSegments(
          {setupSheetText("SetUpSync.Direction.OneWay"), setupSheetText("SetUpSync.Direction.TwoWay")})),
      source_(new SyncSegments(
          {peer_.displayName, setupSheetText("SetUpSync.Source.ThisDevice.Formatted").arg(link_->deviceName())})),
      modeControl_(
          new SyncSegments({setupSheetText("SetUpSync.Mode.AddOnly"), setupSheetText("SetUpSync.Mode.Mirror")})),
      peerCount_(plainLabel(DisplayUtilities::songsString(0))),
      localCount_(plainLabel(DisplayUtilities::songsString(0))), summary_(new SyncSummaryCardView),
      explainer_(new SyncExplainerView), note_(plainLabel()), advanced_(new SyncAdvancedSection),
      bottomBar_(new SyncBottomActionBar)
{
    TOLVA_ASSERT_MAIN_THREAD();
    setObjectName(QStringLiteral("syncSetup"));
    setWindowTitle(setupSheetText(mode_ == Mode::edit ? "SetUpSync.Edit.Title" : "SetUpSync.Title"));
    auto* scroll = new QScrollArea;
    scroll->setWidget(makeForm());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scroll, 1);
    layout->addWidget(bottomBar_);
    setFixedSize(sheetWidth, sheetHeight);
    auto* closeShortcut = new QShortcut(QKeySequence::Close, this);
    connect(closeShortcut, &QShortcut::activated, this, &QDialog::reject);

    QPointer<SyncSetupViewController> self(this);
    bottomBar_->onTap = [self] {
        if (self)
            self->performPrimaryAction();
    };
    direction_->changed = [self](int index) {
        if (!self)
            return;
        // The draft comes first, as what follows reads it: back at one way, the mode control shows
        // the mode remembered. A one-way sync may also need the device's library for the first
        // time, hence askPeer().
        self->draft_.setTwoWay(index == 1, setupNow());
        self->modeControl_->select(self->draft_.isMirror() ? 1 : 0);
        self->updateDirectionDependentControls();
        self->updateSummary();
        self->askPeer(false);
    };
    source_->changed = [self](int index) {
        if (!self)
            return;
        // The playlist chosen must be one of the new source's; the same source chosen again keeps it.
        const bool local = index == 1;
        // While the device's library isn't there its list is empty, so moving to the device then
        // turns a chosen playlist into the whole library.
        if (local != self->draft_.sourceIsLocal())
            self->draft_.setSourceLocal(local, local ? self->local_.playlists : self->peerPlaylistNames(), setupNow());
        self->syncAdvancedSection();
        self->updateSummary();
        // Choosing the device again after its library could not be had asks it once more.
        if (!local)
            self->askPeer(true);
    };
    modeControl_->changed = [self](int index) {
        if (!self)
            return;
        self->draft_.setMirror(index == 1, setupNow());
        self->updateSummary();
    };
    advanced_->onPlaylistEnabledChanged = [self](bool on) {
        if (!self)
            return;
        self->draft_.setPlaylistEnabled(on, self->availablePlaylistNames(), setupNow());
        // With no playlists the draft stays at the whole library, and this turns the switch back
        // off.
        self->syncAdvancedSection();
    };
    advanced_->onPlaylistSelected = [self](const QString& name) {
        if (self)
            self->draft_.choosePlaylist(name, setupNow());
    };
    advanced_->onSyncAutomaticallyChanged = [self](bool on) {
        if (self)
            self->draft_.setSyncAutomatically(on, setupNow());
    };
    applyDraftToControls();
    // Noted before observe(): a device already paired when the sheet opens must not count as newly
    // paired, which would close a set-up sheet at the next status change.
    wasPaired_ = link_->status(peer_) == Multipeer::Status::paired;
    setState(isConnected() ? SetupState::idle : SetupState::peerUnavailable);
    themeDidChange();
    observe();
    askPeer(false);
    // Until this arrives the local playlists are empty, the count reads zero and the card shows no
    // symbol for this computer. The arrival refreshes what is shown and leaves the draft as it is.
    link_->readLocal([self](SyncScreenLink::LocalLibrary local) {
        if (!self)
            return;
        self->local_ = std::move(local);
        self->localCount_->setText(DisplayUtilities::songsString(self->local_.songCount));
        self->syncAdvancedSection();
        self->updateSummary();
    });
}

// Has to run before applyDraftToControls(), which shows or hides sourceSection_. Labels put into
// secondaryLabels_ get their colour from themeDidChange(); one left out would keep the default.
QWidget* SyncSetupViewController::makeForm()
{
    auto* form = new QWidget;
    auto* stack = new QVBoxLayout(form);
    stack->setContentsMargins(18, 16, 18, 16);
    stack->setSpacing(20);
    subtitle_->setWordWrap(true);
    subtitle_->setFont(TypeStyles::regular11().font());
    stack->addWidget(subtitle_);
    stack->addWidget(section(setupSheetText("SetUpSync.Direction.Header"), direction_));

    auto* sourceColumn = new QWidget;
    auto* sourceLayout = new QVBoxLayout(sourceColumn);
    sourceLayout->setContentsMargins(0, 0, 0, 0);
    sourceLayout->setSpacing(6);
    sourceLayout->addWidget(source_);
    auto* counts = new QHBoxLayout;
    counts->setSpacing(8);
    // Same order as the segments above, with equal stretch, so each count stands under its own
    // library: the device left, this computer right.
    for (QLabel* count : {peerCount_, localCount_}) {
        count->setAlignment(Qt::AlignCenter);
        count->setFont(TypeStyles::regular11().font());
        counts->addWidget(count, 1);
        secondaryLabels_.push_back(count);
    }
    sourceLayout->addLayout(counts);
    sourceSection_ = section(setupSheetText("SetUpSync.Source.Header"), sourceColumn);
    stack->addWidget(sourceSection_);
    stack->addWidget(section(setupSheetText("SetUpSync.Mode.Header"), modeControl_));
    stack->addWidget(summary_);
    stack->addWidget(explainer_);
    note_->setWordWrap(true);
    note_->setObjectName(QStringLiteral("syncSetupNote"));
    note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    note_->hide();
    stack->addWidget(note_);
    stack->addWidget(advanced_);
    stack->addStretch(1);
    secondaryLabels_.push_back(subtitle_);
    return form;
}

QWidget* SyncSetupViewController::section(const QString& header, QWidget* content)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    QLabel* title = plainLabel(header);
    title->setFont(TypeStyles::medium11().font());
    secondaryLabels_.push_back(title);
    column->addWidget(title);
    column->addWidget(content);
    return box;
}

void SyncSetupViewController::observe()
{
    QPointer<SyncSetupViewController> self(this);
    // Each reaches the sheet on the main thread, on the turn after, and not once it is gone.
    Multipeer::NearbyEvents* events = link_->events();
    if (!events)
        return;
    connect(events, &Multipeer::NearbyEvents::pairRequestResolved, this,
            [self](const QString& fingerprint, Multipeer::PairRequestOutcome outcome) {
                // The connection ends with the sheet, but a call already queued does not: `self`
                // is checked again when it runs.
                VeskKitCore::onMainQueue([self, fingerprint, outcome] {
                    if (self)
                        self->pairRequestResolved(fingerprint, outcome);
                });
            });
    Multipeer::followNextTurn(events, {&Multipeer::NearbyEvents::peerListChanged}, this, [this] { peersUpdated(); });
    Multipeer::followNextTurn(events, {&Multipeer::NearbyEvents::peerStatusChanged}, this, [this] { peerStatusChanged(); });
}

// Connected means listed among the devices reported now, matched by fingerprint; it says nothing
// of a session.
bool SyncSetupViewController::isConnected() const { return link_->peer(peer_.fingerprint).has_value(); }

// Wider than the test in performPrimaryAction(): a trusted device's library may be read, yet
// setting up a sync still asks it to pair.
bool SyncSetupViewController::sharesLibrary() const
{
    const Multipeer::Status status = link_->status(peer_);
    return status == Multipeer::Status::paired || status == Multipeer::Status::trusted;
}

QStringList SyncSetupViewController::availablePlaylistNames() const
{
    return draft_.sourceIsLocal() ? local_.playlists : peerPlaylistNames();
}

QStringList SyncSetupViewController::peerPlaylistNames() const
{
    return remote_ ? remote_->playlists : QStringList{};
}

// Moves peerRead_ from notAsked to asking, and peerArrived() on to read or failed. `again` reopens
// only a failed one; a library once read isn't asked for again. When the conditions don't hold,
// peerRead_ stays as it is, so a later change of direction, device list or status can try anew.
void SyncSetupViewController::askPeer(bool again)
{
    // Two ways take both libraries whole: the device's is wanted only for a one-way sync. A device not
    // paired or trusted would ask its user to share its library: its playlists wait for the pairing.
    const bool wanted = peerRead_ == PeerRead::notAsked || (again && peerRead_ == PeerRead::failed);
    if (!wanted || draft_.isTwoWay() || !isConnected() || !sharesLibrary()) {
        updatePeerNote();
        return;
    }
    peerRead_ = PeerRead::asking;
    updatePeerNote();
    QPointer<SyncSetupViewController> self(this);
    // The number is raised and captured together: should peerAsk_ be 2 by then, the answer to
    // question 1 is dropped.
    link_->readPeer(peer_, [self, ask = ++peerAsk_](std::optional<SyncScreenLink::PeerLibrary> library) {
        if (self && ask == self->peerAsk_)
            self->peerArrived(std::move(library));
    });
}

// A failure also clears remote_, so the device then offers no names. The draft isn't touched: a
// playlist stored in the profile stays chosen though the device's list may lack it.
void SyncSetupViewController::peerArrived(std::optional<SyncScreenLink::PeerLibrary> library)
{
    TOLVA_ASSERT_MAIN_THREAD();
    peerRead_ = library ? PeerRead::read : PeerRead::failed;
    remote_ = std::move(library);
    updatePeerNote();
    syncAdvancedSection();
}

// Sets both the count under the source and the playlists note. notAsked counts as zero songs,
// while asking and failed have words of their own. The note ends up empty when this computer is
// the source, once the library is read, or while a device not yet asked does share its library.
void SyncSetupViewController::updatePeerNote()
{
    switch (peerRead_) {
    case PeerRead::notAsked:
    case PeerRead::read:
        peerCount_->setText(DisplayUtilities::songsString(remote_ ? remote_->songCount : 0));
        break;
    case PeerRead::asking:
        peerCount_->setText(setupSheetText("SetUpSync.Source.Asking"));
        break;
    case PeerRead::failed:
        peerCount_->setText(setupSheetText("SetUpSync.Source.Unknown"));
        break;
    }
    // Said only where the device's playlists would be offered.
    QString note;
    if (!draft_.sourceIsLocal() && peerRead_ == PeerRead::notAsked && !sharesLibrary())
        note = setupSheetText("SetUpSync.Playlist.AfterPairing.Formatted").arg(peer_.displayName);
    else if (!draft_.sourceIsLocal() && peerRead_ == PeerRead::asking)
        note = setupSheetText("SetUpSync.Playlist.Asking.Formatted").arg(peer_.displayName);
    else if (!draft_.sourceIsLocal() && peerRead_ == PeerRead::failed)
        note = setupSheetText("SetUpSync.Playlist.Failed.Formatted").arg(peer_.displayName);
    advanced_->setPlaylistsNote(note);
}

// select() doesn't call `changed`, so filling the controls neither alters nor dates the draft.
void SyncSetupViewController::applyDraftToControls()
{
    direction_->select(draft_.isTwoWay() ? 1 : 0);
    source_->select(draft_.sourceIsLocal() ? 1 : 0);
    modeControl_->select(draft_.isMirror() ? 1 : 0);
    updateDirectionDependentControls();
    updateSummary();
}

void SyncSetupViewController::updateDirectionDependentControls()
{
    const bool twoWay = draft_.isTwoWay();
    if (twoWay)
        modeControl_->select(0);
    modeControl_->setEnabled(!twoWay && state_ != SetupState::waiting);
    sourceSection_->setVisible(!twoWay);
    syncAdvancedSection();
}

// Hands the draft's playlist and automatic setting to advanced_. The names and the selection go in
// ahead of updatePlaylistPicker(). Both cards are shown for a one-way sync only, the picker just
// when a playlist is set.
void SyncSetupViewController::syncAdvancedSection()
{
    updatePeerNote();
    advanced_->availablePlaylists = availablePlaylistNames();
    advanced_->selectedPlaylistName = draft_.playlist();
    const bool playlist = draft_.playlist().has_value();
    if (advanced_->playlistSwitch()->isChecked() != playlist)
        advanced_->playlistSwitch()->setChecked(playlist);
    if (advanced_->autoSyncSwitch()->isChecked() != draft_.profile().syncAutomatically)
        advanced_->autoSyncSwitch()->setChecked(draft_.profile().syncAutomatically);
    advanced_->updatePlaylistPicker();
    advanced_->toggleCard()->setVisible(!draft_.isTwoWay());
    advanced_->pickerCard()->setVisible(playlist && !draft_.isTwoWay());
}

void SyncSetupViewController::updateSummary()
{
    const SyncSetupSide peer{peer_.displayName, Multipeer::deviceSymbolName(peer_.deviceType)};
    const QString& type = local_.deviceType;
    // An empty type, as before readLocal() has answered, gives an empty symbol, and the card hides
    // that icon.
    const SyncSetupSide local{link_->deviceName(), type.isEmpty() ? QString() : Multipeer::deviceSymbolName(type)};
    const SyncSetupSummary summary = syncSetupSummary(draft_, peer, local);
    summary_->configure({summary.left.symbol, summary.left.name, summary.arrow, summary.right.symbol,
                         summary.right.name, summary.modeLabel});
    explainer_->present(summary.explainer, summary.destructive);
}

void SyncSetupViewController::updateBottomBar()
{
    const QString normal = setupSheetText(mode_ == Mode::edit ? "SetUpSync.Save" : "SetUpSync.Button");
    // Editing ignores state_: the changes can be saved while the device is away, and only a commit
    // under way blocks the button.
    if (mode_ == Mode::edit) {
        bottomBar_->configure(normal, !committing_, committing_);
        return;
    }
    switch (state_) {
    case SetupState::idle:
    case SetupState::rejected:
        bottomBar_->configure(normal, true, false);
        break;
    case SetupState::peerUnavailable:
        bottomBar_->configure(setupSheetText("SetUpSync.Button.Unavailable.Formatted").arg(peer_.displayName), false,
                              false);
        break;
    case SetupState::waiting:
        bottomBar_->configure(setupSheetText("SetUpSync.Button.Waiting.Formatted").arg(peer_.displayName), false, true);
        break;
    }
}

void SyncSetupViewController::updateControlsEnabled()
{
    // What commitDraft() sends is the draft as it stands then, so the controls are locked until
    // the answer, or the sheet could show something else.
    const bool open = state_ != SetupState::waiting && !committing_;
    direction_->setEnabled(open);
    source_->setEnabled(open);
    modeControl_->setEnabled(open && !draft_.isTwoWay());
    advanced_->setEnabled(open);
}

// state_ is written first because the button and the controls are worked out from it. Setting the
// same state again is a refresh, which is how committing_ takes effect on screen when editing.
void SyncSetupViewController::setState(SetupState state)
{
    state_ = state;
    // While waiting the user compares the code; a refusal says so where the code stood.
    if (state == SetupState::waiting && !committing_) {
        note_->setText(setupSheetText("SetUpSync.Waiting.Code.Formatted")
                           .arg(peer_.displayName, spacedCode(link_->pairingCode(peer_))));
        note_->show();
    } else if (state == SetupState::rejected) {
        note_->setText(setupSheetText("SetUpSync.Declined.Title.Formatted").arg(peer_.displayName) + u' '
                       + setupSheetText("SetUpSync.Declined.Message"));
        note_->show();
    } else {
        note_->hide();
    }
    updateBottomBar();
    updateControlsEnabled();
}

void SyncSetupViewController::performPrimaryAction()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (committing_)
        return;
    if (mode_ == Mode::edit)
        return commitDraft();
    if (state_ != SetupState::idle && state_ != SetupState::rejected)
        return;
    if (!isConnected())
        return setState(SetupState::peerUnavailable);
    // Paired already: nothing to ask the device.
    if (link_->status(peer_) == Multipeer::Status::paired)
        return commitDraft();
    // Waiting is entered before asking, as pairRequestResolved() drops an answer that finds
    // another state.
    setState(SetupState::waiting);
    link_->pair(peer_);
}

void SyncSetupViewController::commitDraft()
{
    // Before setState(), which then shows the button as loading, locks the controls and leaves the
    // code out. Edit mode keeps its state; setting up goes to waiting also when no pairing was
    // needed.
    committing_ = true;
    setState(mode_ == Mode::edit ? state_ : SetupState::waiting);
    QPointer<SyncSetupViewController> self(this);
    link_->commit(peer_, draft_.profile(), [self](bool kept) {
        if (!self)
            return;
        // Cleared ahead of setState(), which would otherwise keep everything locked. When the
        // profile wasn't kept the draft still holds the choices for another try. Setting up, the
        // device is looked up again because peersUpdated() leaves the state alone during a commit.
        self->committing_ = false;
        if (kept)
            return self->accept();
        self->setState(self->mode_ == Mode::edit
                           ? self->state_
                           : (self->isConnected() ? SetupState::idle : SetupState::peerUnavailable));
    });
}

void SyncSetupViewController::pairRequestResolved(const QString& fingerprint, Multipeer::PairRequestOutcome outcome)
{
    // Events tell of other devices too, and an answer may come after the sheet gave up waiting or
    // while it commits.
    if (fingerprint != peer_.fingerprint || state_ != SetupState::waiting || committing_)
        return;
    switch (outcome) {
    case Multipeer::PairRequestOutcome::accepted:
        // Otherwise the status change that goes with this pairing could look new, and would close
        // the sheet if the commit had been turned down by then.
        wasPaired_ = true;
        return commitDraft();
    case Multipeer::PairRequestOutcome::declined:
        // A refusal by a device now gone counts as unavailable, since `rejected` would offer to
        // ask again.
        return setState(isConnected() ? SetupState::rejected : SetupState::peerUnavailable);
    case Multipeer::PairRequestOutcome::peerLost:
        return setState(SetupState::peerUnavailable);
    case Multipeer::PairRequestOutcome::cancelled:
        return setState(isConnected() ? SetupState::idle : SetupState::peerUnavailable);
    }
}

void SyncSetupViewController::peersUpdated()
{
    const bool connected = isConnected();
    // A device that went while it was asked will not answer.
    if (state_ == SetupState::waiting) {
        // A commit in progress is left to its own callback, which sets the state when it ends.
        if (!connected && !committing_)
            setState(SetupState::peerUnavailable);
        return;
    }
    // This also ends `rejected`, so the refusal's note goes with the next change of the list.
    setState(connected ? SetupState::idle : SetupState::peerUnavailable);
    askPeer(false);
}

void SyncSetupViewController::peerStatusChanged()
{
    const bool paired = link_->status(peer_) == Multipeer::Status::paired;
    const bool newlyPaired = paired && !wasPaired_;
    wasPaired_ = paired;
    askPeer(false);
    // Paired by another road meanwhile: this sheet's question is answered.
    if (mode_ == Mode::setUp && newlyPaired && state_ != SetupState::waiting && !committing_)
        reject();
}

void SyncSetupViewController::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // Return is taken here, ahead of QDialog, and accepted even when the bar can't submit, so
        // that it does nothing else. Other keys go on to QDialog; Escape there rejects the sheet.
        bottomBar_->submitIfPossible();
        return event->accept();
    }
    QDialog::keyPressEvent(event);
}

void SyncSetupViewController::themeDidChange()
{
    const Theme theme = Theme::current();
    QPalette own = palette();
    own.setColor(QPalette::Window, theme.colors.contentBackground);
    setPalette(own);
    for (QLabel* label : secondaryLabels_)
        InfoItemView::colourLabel(label, theme.colors.text.secondary);
    summary_->themeDidChange();
    explainer_->themeDidChange();
    advanced_->themeDidChange();
    bottomBar_->themeDidChange();
}

} // namespace Tolva
