/*
 * Turns a requested mode into header, content and one animated pose. Button clicks and outside
 * calls meet in setMode, which stores mode_ and lets update choose: none to a mode plays the
 * intro, a mode to none plays the exit, and one mode to the other only swaps the content. Both
 * animations write through setPose, which also sets visibility and decides whether the lyrics get
 * time ticks. The helpers read mode_ for themselves, so it has to be stored before they run.
 */
#include "Tolva/Player/FullScreen/PlayerSecondaryModes.h"

#include "Tolva/Player/EdgeFades.h"

#include <QPlainTextEdit>

#include "Tolva/Player/Bar/CompactPlayerModeBar.h"
#include "Tolva/Player/Bar/PlayerButtons.h"
#include "Tolva/Player/Lyrics/LyricsPanel.h"
#include "Tolva/Player/Lyrics/LyricsSaving.h"
#include "Tolva/Player/PlayerSymbols.h"
#include "Tolva/Player/PlayerText.h"
#include "Tolva/Player/UpNext/UpNextList.h"

#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Playback/Queue/QueueEvents.h"
#include "TolvaUI/Design/TypeStyles.h"
#include "TolvaUI/Theme/Theme.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <utility>

namespace Tolva {

namespace {

// Draws at double density: the pixmap holds 48 by 48 pixels, but with a device pixel ratio of 2
// the painter still works in a 24 by 24 square. The ratio is set before the painter opens so that
// this scaling applies.
QIcon symbolIcon(const QString& name, const QColor& color)
{
    QPixmap pixmap(QSize(24, 24) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    PlayerSymbols::draw(painter, name, QRectF(0, 0, 24, 24), color);
    return QIcon(pixmap);
}

} // namespace

// Builds the header and content inside the given container and becomes its child, so it goes when
// the container goes. The container must arrive without a layout, and the coordinator, held by
// reference, must outlive this object.
PlayerSecondaryModes::PlayerSecondaryModes(QWidget* container, CompactPlayerModeBar* modeBar,
                                           PlayerAnimationCoordinator& coordinator, std::weak_ptr<HybridPlayer> player,
                                           LyricsSaving::Services lyrics, Screen screen)
    : QObject(container), container_(container), title_(new QLabel(container)), action_(new QToolButton(container)),
      content_(new QWidget(container)), fades_(new EdgeFades(content_)), modeBar_(modeBar), coordinator_(coordinator), player_(std::move(player)),
      lyricsServices_(std::move(lyrics)), screen_(std::move(screen))
{
    container_->hide();
    title_->setObjectName(QStringLiteral("secondaryModeTitle"));
    title_->setFont(TypeStyles::semibold17().font());
    action_->setObjectName(QStringLiteral("secondaryModeAction"));
    action_->setFont(TypeStyles::secondaryMedium15().font());
    action_->setAutoRaise(true);
    action_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* menu = new QMenu(action_);
    // The entries depend on the mode and on whether an edit runs, so they are made afresh at each
    // opening.
    connect(menu, &QMenu::aboutToShow, this, &PlayerSecondaryModes::buildActionMenu);
    action_->setMenu(menu);
    action_->setPopupMode(QToolButton::InstantPopup);
    // An instant popup opens the menu on the press and emits no click, so this handler matters
    // while editing, when updateActionButton has set the delayed popup.
    connect(action_, &QToolButton::clicked, this, [this] {
        if (lyrics_ && lyrics_->mode() == LyricsPanel::Mode::editing && mode_ == PlayerSecondaryMode::lyrics) {
            lyrics_->endEditing();
            updateActionButton();
        }
    });
    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 0, 12, 0);
    header->addWidget(title_, 1);
    header->addWidget(action_);
    auto* column = new QVBoxLayout(container_);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(6);
    column->addLayout(header);
    column->addWidget(content_, 1);
    auto* contentLayout = new QVBoxLayout(content_);
    contentLayout->setContentsMargins(0, 0, 0, 0);

    modeBar_->leftButton()->setAccessibleName(playerText("Queue.UpNext"));
    modeBar_->middleButton()->setAccessibleName(VeskKitCore::localizedString(QStringLiteral("Close")));
    modeBar_->rightButton()->setAccessibleName(playerText("Lyrics"));
    // The argument is the state after the click: the shown mode's own button gives false and
    // leaves the mode, the other one gives true and swaps. Calling setChecked in syncButtons emits
    // no click, so this does not loop.
    connect(modeBar_->leftButton(), &QAbstractButton::clicked, this, [this](bool checked) {
        setMode(checked ? std::optional(PlayerSecondaryMode::upNext) : std::nullopt);
    });
    connect(modeBar_->rightButton(), &QAbstractButton::clicked, this, [this](bool checked) {
        setMode(checked ? std::optional(PlayerSecondaryMode::lyrics) : std::nullopt);
    });
    setPlayer(player_);
    connect(modeBar_->middleButton(), &QAbstractButton::clicked, this, [this] {
        if (!mode_) {
            if (screen_.collapse)
                screen_.collapse();
            return;
        }
        setMode(std::nullopt);
    });
}

// Replaces the song connection and the tick source together, so the former player's queue stops
// driving the lyrics. The list and the panel receive player_ when switchTo creates them and are
// not told of a later change here, which is why the player has to be set before a mode is first
// shown.
void PlayerSecondaryModes::setPlayer(std::weak_ptr<HybridPlayer> player)
{
    player_ = std::move(player);
    disconnect(songChanges_);
    if (const auto living = player_.lock())
        songChanges_ = connect(&living->queue().events(), &QueueEvents::currentItemChanged, this, [this] {
            if (mode_ == PlayerSecondaryMode::lyrics)
                showCurrentSongLyrics();
        });
    lyricsTicks_ = std::make_unique<PlayerFrameTicks>(player_, [this] {
        auto p = player_.lock();
        if (p && lyrics_)
            lyrics_->updateTime(p->currentPlaybackTime());
    });
    updateLyricsFollowing();
}

// On a first opening switchTo calls this while the pose is still 0, so the ticks start with the
// first intro step above 0. Leaving clears mode_ first, so the first step of the exit already
// stops them.
void PlayerSecondaryModes::updateLyricsFollowing()
{
    if (lyricsTicks_)
        lyricsTicks_->setWanted(mode_ == PlayerSecondaryMode::lyrics && lyrics_ && pose_ > 0);
}

// Needs lyrics_ to exist. Without a living player the song is null and the panel falls back to its
// empty state. The time is also set once by hand, so that a paused player lights the right line
// too.
void PlayerSecondaryModes::showCurrentSongLyrics()
{
    auto player = player_.lock();
    const SongPtr song = player ? player->currentSong() : nullptr;
    // An edit of the song that has gone ends first, so it is saved to that song.
    if (lyrics_->mode() == LyricsPanel::Mode::editing && song != lyrics_->song())
        lyrics_->endEditing();
    lyrics_->setSong(song);
    if (player)
        lyrics_->updateTime(player->currentPlaybackTime());
}

LyricsPanel* PlayerSecondaryModes::lyricsPanel() const
{
    return lyrics_;
}

UpNextList* PlayerSecondaryModes::upNextList() const
{
    return upNext_;
}

void PlayerSecondaryModes::setMode(std::optional<PlayerSecondaryMode> mode)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const std::optional<PlayerSecondaryMode> old = mode_;
    mode_ = mode;
    if (old != mode)
        return update(old);
    // A click on a checkable button flipped it already: it shows the mode again.
    syncButtons(mode_);
}

void PlayerSecondaryModes::syncButtons(std::optional<PlayerSecondaryMode> mode)
{
    modeBar_->leftButton()->setChecked(mode == PlayerSecondaryMode::upNext);
    modeBar_->rightButton()->setChecked(mode == PlayerSecondaryMode::lyrics);
}

void PlayerSecondaryModes::update(std::optional<PlayerSecondaryMode> old)
{
    syncButtons(mode_);
    if (preventTransition_) {
        preventTransition_ = false;
        if (!mode_)
            reset();
        return;
    }
    stopExit();
    if (!mode_) {
        if (lyrics_ && lyrics_->mode() == LyricsPanel::Mode::editing)
            lyrics_->endEditing();
        coordinator_.beginSecondaryTransition(false, std::nullopt);
        // The exit starts from the pose reached so far, so leaving halfway through an opening does
        // not jump: from 0.6, a progress of 0.5 gives 0.3 and a progress of 1 gives 0.
        const double from = pose_;
        auto* exit = new VeskKit::PropertyAnimator(this, exitSeconds, exitDamping);
        QPointer<PlayerSecondaryModes> self(this);
        exit->setAnimations([self, from](double value) {
            if (self)
                self->setPose(from * (1 - value));
        });
        exit->addCompletion([self](VeskKit::PropertyAnimator::Position position) {
            if (self && position == VeskKit::PropertyAnimator::Position::end)
                self->reset();
        });
        exit_ = exit;
        coordinator_.secondaryModeAnimator = exit;
        exit->start();
        return;
    }
    const PlayerSecondaryMode mode = *mode_;
    switchTo(mode);
    if (old)
        return; // from one mode to the other: no intro, the same state
    // Has to come before the next steps: it sets the pose to 0, which hides the container, and
    // returns the coordinator to idle. If this opening cut an exit short, the waiting exit
    // completion runs here.
    reset();
    container_->show();
    if (intro_ && intro_->state() != VeskKit::PropertyAnimator::State::inactive)
        intro_->stop();
    intro_ = nullptr;
    coordinator_.beginSecondaryTransition(true, mode);
    auto* intro = new VeskKit::PropertyAnimator(this, introSeconds, introDamping);
    // Paused at its end rather than finished, so that a drag can play it back.
    intro->setPausesOnCompletion(true);
    QPointer<PlayerSecondaryModes> self(this);
    intro->setAnimations([self](double value) {
        if (self)
            self->setPose(value);
    });
    intro->addCompletion([self, mode](VeskKit::PropertyAnimator::Position position) {
        if (self && position == VeskKit::PropertyAnimator::Position::end)
            self->coordinator_.finishSecondaryTransition(mode);
    });
    intro_ = intro;
    coordinator_.secondaryModeAnimator = intro;
    intro->start();
}

// Makes the wanted page on first use, hides the other if it exists, then refreshes whatever
// depends on the page. The container may still be hidden at this point, so the text view is tested
// with isVisibleTo, which asks only about visibility within the panel and so tells whether the
// text page is in front.
void PlayerSecondaryModes::switchTo(PlayerSecondaryMode mode)
{
    auto player = player_.lock();
    if (mode == PlayerSecondaryMode::lyrics) {
        title_->setText(playerText("Lyrics"));
        if (!lyrics_) {
            lyrics_ = new LyricsPanel(content_);
            LyricsSaving::connectPanel(*lyrics_, player_, lyricsServices_);
            content_->layout()->addWidget(lyrics_);
            // The panel connected its own handler to this button in its constructor. Slots run in
            // the order they were connected, so the panel's mode has already changed when the
            // header button is refreshed.
            connect(lyrics_->editButton(), &QPushButton::clicked, this, &PlayerSecondaryModes::updateActionButton);
        }
        showCurrentSongLyrics();
        // Its lines in the theme's text colour over the card.
        QPalette palette = lyrics_->palette();
        const QColor text = Theme::current().colors.text.primary;
        palette.setColor(QPalette::WindowText, text);
        palette.setColor(QPalette::Text, text);
        lyrics_->setPalette(palette);
        lyrics_->show();
        if (upNext_)
            upNext_->hide();
        // Plain lyrics scroll as text; synced ones keep lines above and below the current one.
        fades_->follow(lyrics_->textView()->isVisibleTo(lyrics_) ? lyrics_->textView() : nullptr);
    } else {
        title_->setText(playerText("Queue.UpNext"));
        if (!upNext_) {
            upNext_ = new UpNextList(player_, content_);
            content_->layout()->addWidget(upNext_);
        }
        upNext_->show();
        if (lyrics_)
            lyrics_->hide();
        fades_->follow(upNext_->view());
    }
    updateActionButton();
    updateLyricsFollowing();
}

// Works everything out from mode_ and the panel's mode, so it has to be called after either
// changes. The icon state has no text, hence the separate accessible name.
void PlayerSecondaryModes::updateActionButton()
{
    const QColor tint = Theme::current().colors.text.primary;
    // The header's text in the theme's colour, whatever the style's palette says.
    for (QWidget* text : {static_cast<QWidget*>(title_), static_cast<QWidget*>(action_)}) {
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, tint);
        palette.setColor(QPalette::ButtonText, tint);
        palette.setColor(QPalette::Text, tint);
        text->setPalette(palette);
    }
    const bool editing = mode_ == PlayerSecondaryMode::lyrics && lyrics_ && lyrics_->mode() == LyricsPanel::Mode::editing;
    if (mode_ == PlayerSecondaryMode::upNext) {
        action_->setToolButtonStyle(Qt::ToolButtonTextOnly);
        action_->setText(VeskKitCore::localizedString(QStringLiteral("Clear")));
        action_->setAccessibleName(action_->text());
    } else if (editing) {
        action_->setToolButtonStyle(Qt::ToolButtonTextOnly);
        action_->setText(VeskKitCore::localizedString(QStringLiteral("Done")));
        action_->setAccessibleName(action_->text());
    } else {
        action_->setToolButtonStyle(Qt::ToolButtonIconOnly);
        action_->setText(QString());
        action_->setIcon(symbolIcon(QStringLiteral("ellipsis"), tint));
        action_->setAccessibleName(VeskKitCore::localizedString(QStringLiteral("More")));
    }
    // While editing a plain press ends the edit; otherwise the press opens the menu.
    action_->setPopupMode(editing ? QToolButton::DelayedPopup : QToolButton::InstantPopup);
}

// Clearing the menu deletes the entries it owns along with their connections, so handlers do not
// pile up over repeated openings. Up next gets a single confirming entry, which makes emptying the
// queue take two steps. During an edit the menu stays empty.
void PlayerSecondaryModes::buildActionMenu()
{
    QMenu* menu = action_->menu();
    menu->clear();
    QPointer<PlayerSecondaryModes> self(this);
    if (mode_ == PlayerSecondaryMode::upNext) {
        QAction* clear = menu->addAction(VeskKitCore::localizedString(QStringLiteral("Really?")));
        clear->setObjectName(QStringLiteral("clearUpcoming"));
        connect(clear, &QAction::triggered, this, [self] {
            if (!self)
                return;
            if (auto player = self->player_.lock())
                player->queue().clearUpcoming();
        });
        return;
    }
    if (mode_ != PlayerSecondaryMode::lyrics || !lyrics_ || lyrics_->mode() == LyricsPanel::Mode::editing)
        return;
    connect(menu->addAction(playerText("Lyrics.Get")), &QAction::triggered, this, [self] {
        if (self && self->lyrics_)
            self->lyrics_->findLyrics();
    });
    connect(menu->addAction(playerText("Lyrics.Edit")), &QAction::triggered, this, [self] {
        if (!self || !self->lyrics_)
            return;
        self->lyrics_->beginEditing();
        self->lyrics_->textView()->setFocus();
        // Editing was started directly, not through the panel's edit button, so the refresh tied
        // to that button's click does not happen by itself.
        self->updateActionButton();
    });
}

// The candidate is stored even outside a drag, but the impact and the buttons then stay as they
// are. During a drag the buttons show the candidate instead of mode_; a later setMode, even with
// an unchanged mode, puts them right again.
void PlayerSecondaryModes::setPotentialMode(std::optional<PlayerSecondaryMode> mode)
{
    const std::optional<PlayerSecondaryMode> old = potential_;
    potential_ = mode;
    if (!screen_.isTrackingPan || !screen_.isTrackingPan() || old == mode)
        return;
    lastImpact_ = !old ? 0.6 : !mode ? 0.42 : 0.3;
    syncButtons(mode);
}

void PlayerSecondaryModes::reset()
{
    // Both animators are stopped before the pose is set below, so neither goes on to overwrite the
    // 0.
    for (QPointer<VeskKit::PropertyAnimator>* animator : {&intro_, &exit_}) {
        if (*animator && (*animator)->state() != VeskKit::PropertyAnimator::State::inactive)
            (*animator)->stop();
        *animator = nullptr;
    }
    coordinator_.resetToIdle();
    setPose(0);
    // Taken out of the member before the call, so it runs once and may set a new completion that
    // is not lost.
    if (std::function<void()> completion = std::exchange(exitCompletion_, {}))
        completion();
}

// The pose is stored first because updateLyricsFollowing reads it. The screen lays out last, when
// visibility already matches the pose.
void PlayerSecondaryModes::setPose(double pose)
{
    pose_ = pose;
    container_->setVisible(pose > 0);
    updateLyricsFollowing();
    if (screen_.place)
        screen_.place(pose);
}

void PlayerSecondaryModes::stopExit()
{
    if (exit_ && exit_->state() != VeskKit::PropertyAnimator::State::inactive)
        exit_->stop();
    exit_ = nullptr;
}

} // namespace Tolva
