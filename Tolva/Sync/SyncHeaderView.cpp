/*
 * Paints one device's sync status as a card and turns presses on it into the owner's actions.
 * Change signals from the link lead, one main-queue turn later, to update, which reads the
 * snapshot, pairing status and stored profile, has syncHeaderState judge them and hands the result
 * to apply. The state kept by apply then decides what the button does and what the menu offers. A
 * completed run also starts a timer that puts the card back to ready unless a newer update came
 * first.
 */
#include "Tolva/Sync/SyncHeaderView.h"

#include "Tolva/Common/DetailIcons.h"
#include "Tolva/Sync/InfoItemView.h"
#include "Tolva/Sync/SyncSetupCards.h"

#include "TolvaCore/Nearby/NearbyEvents.h"
#include "TolvaCore/Sync/SyncProfileEvents.h"
#include "TolvaUI/Controls/ProgressCircleView.h"
#include "TolvaUI/Design/TypeStyles.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>

namespace Tolva {

namespace {

// Looks the key up in the Multipeer string table; the key must be Latin-1.
QString syncHeaderText(const char* key)
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QStringLiteral("Multipeer"));
}

} // namespace

SyncHeaderView::SyncHeaderView(Multipeer::Peer peer, std::shared_ptr<SyncScreenLink> link, Actions actions,
                               QWidget* parent)
    : QFrame(parent), peer_(std::move(peer)), link_(std::move(link)), actions_(std::move(actions)),
      leading_(new QWidget), ring_(new ProgressCircleView), glyph_(plainLabel()), icon_(new QLabel),
      title_(plainLabel()), subtitle_(plainLabel()), primary_(new QPushButton), more_(new QToolButton)
{
    TOLVA_ASSERT_MAIN_THREAD();
    setObjectName(QStringLiteral("syncHeader"));
    leading_->setFixedSize(28, 28);
    auto* leading = new QStackedLayout(leading_);
    // With StackAll the layout leaves visibility to apply, which shows the ring, the glyph or the
    // icon in the same 28-pixel square.
    leading->setStackingMode(QStackedLayout::StackAll);
    ring_->setDiameter(22);
    ring_->setLineWidth(2.5);
    ring_->setAnimatesProgress(false);
    glyph_->setFont(TypeStyles::regular13().font());
    glyph_->setAlignment(Qt::AlignCenter);
    icon_->setAlignment(Qt::AlignCenter);
    for (QWidget* part : {static_cast<QWidget*>(ring_), static_cast<QWidget*>(glyph_), static_cast<QWidget*>(icon_)})
        leading->addWidget(part);
    for (QLabel* line : {title_, subtitle_}) {
        line->setFont(TypeStyles::regular11().font());
        // Ignoring the width hint keeps a long device name or failure reason from widening the
        // card: the lines get whatever room the row's stretch leaves.
        line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    title_->setObjectName(QStringLiteral("syncHeaderTitle"));
    subtitle_->setObjectName(QStringLiteral("syncHeaderSubtitle"));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    primary_->setObjectName(QStringLiteral("syncHeaderButton"));
    primary_->setFont(TypeStyles::secondaryRegular13().font());
    more_->setObjectName(QStringLiteral("syncHeaderMore"));
    more_->setText(QStringLiteral("\u22EF"));
    more_->setAccessibleName(syncHeaderText("SetUpSync.Header.More"));
    more_->setPopupMode(QToolButton::InstantPopup);
    more_->setMenu(new QMenu(more_));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 10, 12);
    row->setSpacing(12);
    row->addWidget(leading_);
    row->addLayout(texts, 1);
    row->addWidget(primary_);
    row->addWidget(more_);
    connect(primary_, &QPushButton::clicked, this, &SyncHeaderView::primaryTapped);

    // Each change is shown on the turn after it.
    const auto refreshSoon = [self = QPointer<SyncHeaderView>(this)] {
        // The view may be destroyed between the signal and the queued turn, so the closure holds a
        // QPointer and checks it when it runs.
        VeskKitCore::onMainQueue([self] {
            if (self)
                self->update();
        });
    };
    // Either event source may be null; the card then follows only the other one and direct calls
    // of update.
    if (Multipeer::NearbyEvents* events = link_->events())
        for (const auto signal : {&Multipeer::NearbyEvents::syncDebugInfoChanged, &Multipeer::NearbyEvents::peerStatusChanged,
                                  &Multipeer::NearbyEvents::peerListChanged})
            connect(events, signal, this, refreshSoon);
    if (Sync::SyncProfileEvents* profiles = link_->profileEvents())
        connect(profiles, &Sync::SyncProfileEvents::profilesChanged, this, refreshSoon);
    // Both calls reach apply, which sets children visible, so they come after the layouts have
    // given every child a parent; a widget shown without one would open as its own window. The
    // theme call paints the default setup state first, and update replaces it with the real one.
    themeDidChange();
    update();
}

// The order matters: syncHeaderState needs the phase seen by the previous update, so lastObserved_
// is overwritten only afterwards, and rebuildMenu reads the state_ that apply has just stored.
void SyncHeaderView::update()
{
    TOLVA_ASSERT_MAIN_THREAD();
    const Multipeer::SyncDebugInfo snapshot = link_->snapshot();
    const SyncHeaderPeer peer{peer_.displayName, link_->status(peer_) == Multipeer::Status::paired,
                              link_->storedProfile(peer_.uuid).has_value()};
    const SyncHeaderState state = syncHeaderState(peer, snapshot, lastObserved_);
    apply(state);
    // Raising the generation disarms a waiting revert. If a completed run armed its timer with
    // generation 5 and a new run's update makes it 6, the timer still holding 5 does nothing when
    // it fires.
    if (state.kind == SyncHeaderState::Kind::complete)
        revertLater();
    else
        ++revertGeneration_;
    // A phase that syncPhase can't map counts as idle for the next comparison.
    lastObserved_ = Sync::syncPhase(snapshot.currentPhase).value_or(Sync::SyncPhase::idle);
    rebuildMenu();
}

// Each call takes a new generation, so of several timers only the latest can act. The revert goes
// through apply alone: complete and ready give the same menu offer, so the menu needs no
// rebuilding, and lastObserved_ stays as the last snapshot left it.
void SyncHeaderView::revertLater()
{
    const std::uint64_t generation = ++revertGeneration_;
    QPointer<SyncHeaderView> self(this);
    VeskKitCore::delay(completeSeconds, [self, generation] {
        if (self && self->revertGeneration_ == generation)
            self->apply(SyncHeaderState::of(SyncHeaderState::Kind::ready));
    });
}

// Stores the state before painting it, because primaryTapped, rebuildMenu and themeDidChange work
// from state_. The argument may be state_ itself, as on a theme change. Texts that depend on the
// time are worked out from the clock at this moment and stay as they are until the next call.
void SyncHeaderView::apply(const SyncHeaderState& state)
{
    state_ = state;
    const SyncHeaderDisplay display = syncHeaderDisplay(state, peer_.displayName, link_->storedProfile(peer_.uuid),
                                                        VeskKitCore::Clock::current().now());
    using Leading = SyncHeaderDisplay::Leading;
    // With nothing to show, the whole square is hidden, so the row gives its room to the texts.
    leading_->setVisible(display.leading != Leading::none);
    ring_->setVisible(display.leading == Leading::ring);
    ring_->setProgress(display.progress, false);
    glyph_->setVisible(display.leading == Leading::glyph || display.leading == Leading::spinner);
    // The spinner turns as a glyph: no timer runs for it.
    glyph_->setText(display.leading == Leading::spinner ? QStringLiteral("\u27F3") : display.symbol);
    icon_->setVisible(display.leading == Leading::icon);
    // The symbol is an icon name only in this case; for a glyph it is the text itself, which must
    // not be looked up as an icon.
    if (display.leading == Leading::icon)
        icon_->setPixmap(menuIcon(display.symbol).pixmap(18, 18));
    title_->setText(display.title);
    subtitle_->setText(display.subtitle.value_or(QString()));
    // No subtitle hides the line, so the title stands alone instead of above an empty row.
    subtitle_->setVisible(display.subtitle.has_value());
    primary_->setVisible(display.button.has_value());
    primary_->setText(display.button.value_or(QString()));
    updateGeometry();
}

// The meaning of a press comes from state_ at that moment, not from the button's caption. While a
// run goes on or the device is offline, a press does nothing, even if the button is visible.
void SyncHeaderView::primaryTapped()
{
    using Kind = SyncHeaderState::Kind;
    // The owner may leave an action empty, and calling an empty std::function would throw.
    const auto run = [](const std::function<void()>& action) {
        if (action)
            action();
    };
    switch (state_.kind) {
    case Kind::setup:
        return run(actions_.setUp);
    case Kind::ready:
    case Kind::complete:
    case Kind::failed:
        return run(actions_.syncNow);
    case Kind::syncing:
    case Kind::offline:
        return;
    }
}

void SyncHeaderView::rebuildMenu()
{
    // Made again only when what it offers changes, so an open menu stays open through a run's reports.
    const int offer = int(state_.kind != SyncHeaderState::Kind::setup)
                      | int(state_.kind == SyncHeaderState::Kind::syncing) << 1
                      | int(state_.kind == SyncHeaderState::Kind::offline) << 2;
    // The three bits give 0 for setup, 1 for ready, complete and failed, 3 for syncing and 5 for
    // offline. A run that goes from syncing to complete changes 3 to 1 and rebuilds the menu;
    // progress reports within the run keep 3 and leave it alone.
    if (offer == menuOffer_)
        return;
    menuOffer_ = offer;
    // The old menu goes later: its chosen action may be running now.
    QMenu* old = more_->menu();
    auto* menu = new QMenu(more_);
    more_->setMenu(menu);
    // QToolButton::setMenu takes no ownership, so without this the replaced menu would stay a
    // child of the button until the button dies.
    if (old)
        old->deleteLater();
    const bool configured = state_.kind != SyncHeaderState::Kind::setup;
    QAction* syncNow = menu->addAction(syncHeaderText("SetUpSync.Header.SyncNow"), this, [this] {
        if (actions_.syncNow)
            actions_.syncNow();
    });
    // Leaves Sync Now enabled for ready, complete and failed only.
    syncNow->setEnabled(configured && state_.kind != SyncHeaderState::Kind::syncing
                        && state_.kind != SyncHeaderState::Kind::offline);
    // The caption and the action are both chosen from the captured flag, so an entry does what it
    // says even if the state has moved on while the menu is open.
    QAction* configure = menu->addAction(
        syncHeaderText(configured ? "SetUpSync.Header.Configure" : "SetUpSync.Menu.SetUp"), this, [this, configured] {
            const auto& action = configured ? actions_.configure : actions_.setUp;
            if (action)
                action();
        });
    // Stays enabled while the device is offline; only a run in progress blocks it.
    configure->setEnabled(state_.kind != SyncHeaderState::Kind::syncing);
}

// Renews the colours and then applies the current state again, so the icon's pixmap is fetched
// anew. The pending revert and the menu are not touched.
void SyncHeaderView::themeDidChange()
{
    const Theme theme = Theme::current();
    styleSyncCard(this, theme.colors.alternateCellBackground);
    ring_->setBaseCircleColor(theme.colors.text.tertiary);
    ring_->setProgressLineColor(Theme::tintColor());
    InfoItemView::colourLabel(glyph_, theme.colors.text.secondary);
    InfoItemView::colourLabel(title_, theme.colors.text.primary);
    InfoItemView::colourLabel(subtitle_, theme.colors.text.secondary);
    // The selector names the object name given in the constructor, and the two must stay equal.
    // HexArgb keeps the tint's alpha.
    primary_->setStyleSheet(
        QStringLiteral("#syncHeaderButton { background: %1; color: white; border-radius: 10px; padding: 8px 14px; }")
            .arg(Theme::tintColor().name(QColor::HexArgb)));
    apply(state_);
}

} // namespace Tolva
