/*
 * Keeps one set of player controls in step with the player and turns clicks and slides on them
 * into player calls. Signals of the player and its queue pass through the main queue into the
 * update methods; what wireControls() sets up goes the other way, to the player or to a callback
 * in PlayerHubServices. The time runs on a path of its own: frame ticks call
 * updateCurrentPlaybackTime() while updateTimeFollowing() asks for them. song_ and facts_ are
 * shared by the labels, the buttons and the menu, so answers from background reads are checked
 * against the current song or read before they are applied. A hub does nothing visible until
 * setUp() is called on the main thread.
 */
#include "Tolva/Player/PlayerStateHub.h"

#include "Tolva/Player/Bar/OutputDeviceMenu.h"
#include "Tolva/Player/Bar/PlayerControlView.h"
#include "Tolva/Player/PlayerMaths.h"
#include "Tolva/Player/PlayerSurfaces.h"

#include "TolvaCore/Artwork/ArtworkEvents.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Playback/Actions/PlayActions.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"
#include "VeskKitCoreUI/MenuConversion.h"

#include "Tolva/Player/Equalizer/EqualizerPresets.h"
#include "TolvaCore/Playback/PlaybackDefaults.h"

#include <QEvent>
#include <QMenu>

#include <algorithm>
#include <random>

namespace Tolva {

using VeskKitCore::Defaults;
using VeskKitCore::localizedString;

namespace {

// Text of spaces alone counts as blank, so it hides its button just as a missing name does.
bool isBlank(const std::optional<QString>& text) { return !text || text->trimmed().isEmpty(); }

} // namespace

// The frame ticks take the player from services_, as the parameter has been moved from by then.
// Members are initialised in the order of their declaration, so services_ has to be declared
// before frameTicks_.
PlayerStateHub::PlayerStateHub(PlayerControlView* controls, PlayerTimeControlSet* timeControls,
                               PlayerArtworkAndLyricDisplaying* display, PlayerHubServices services)
    : controls_(controls), controlsObject_(controls), timeControls_(timeControls), display_(display), services_(std::move(services)),
      frameTicks_(services_.player, [this] { updateCurrentPlaybackTime(); })
{
    TOLVA_ASSERT_MAIN_THREAD();
    // One hub per surface: the one that had these views stops before this one takes them.
    for (PlayerStateHub* earlier : controls->findChildren<PlayerStateHub*>(QString(), Qt::FindDirectChildrenOnly))
        delete earlier;
    // This has to follow the loop: as a child of the controls the hub would be found by
    // findChildren() and delete itself. From here on the controls own it.
    setParent(controls);
    controls->installEventFilter(this);
}

PlayerStateHub::~PlayerStateHub() = default;

// A second call returns at once; without that, the buttons would be connected twice and one click
// on play would toggle playback twice. The flag is set before the updates because
// updateTimeFollowing() asks for no frame ticks while it is false. The updates then bring the
// controls to the player's present state, for which no signal will come.
void PlayerStateHub::setUp()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (setUp_)
        return;
    setUp_ = true;
    observe();
    wireControls();
    updatePlaybackState();
    refreshCurrentItem();
    updateOutputState();
    updateVolume();
    updateVisibility();
}

// The work is dropped if the hub is deleted before its turn comes. That check is what lets the
// handlers in observe() capture a plain this.
void PlayerStateHub::onMain(std::function<void()> work)
{
    QPointer<PlayerStateHub> self(this);
    VeskKitCore::onMainQueue([self, work = std::move(work)] {
        if (self)
            work();
    });
}

void PlayerStateHub::observe()
{
    // Artwork and playlist changes are connected before the player is looked up, so a hub whose
    // player is gone still follows them.
    if (services_.artworkEvents)
        connect(services_.artworkEvents, &ArtworkEvents::updateNeeded, this, [this] { onMain([this] { refreshCurrentItem(); }); });
    // The facts hold playlist names, song counts and positions, so a change to the playlists makes
    // them stale even while the song stays the same.
    if (LibraryEvents* library = Library::eventsOf(services_.library))
        connect(library, &LibraryEvents::playlistsChanged, this, [this] { loadMenuFacts(song_); });
    const auto player = this->player();
    if (!player)
        return;
    // Wraps a handler so that its signal goes through onMain() instead of running the handler
    // directly. The work is copied into the wrapper, which may be called many times.
    const auto later = [this](std::function<void()> work) { return [this, work] { onMain(work); }; };
    connect(&player->events(), &PlayerEvents::stateChanged, this, later([this] {
        updatePlaybackState();
        updateOutputState();
    }));
    connect(&player->events(), &PlayerEvents::outputDevicesChanged, this, later([this] { updateOutputState(); }));
    connect(&player->events(), &PlayerEvents::volumeChanged, this, later([this] { updateVolume(); }));
    connect(&player->events(), &PlayerEvents::outputLost, this, later([this] { updateOutputState(); }));
    connect(&player->queue().events(), &QueueEvents::currentItemChanged, this, later([this] { refreshCurrentItem(); }));
    connect(&player->queue().events(), &QueueEvents::modesChanged, this, later([this] { updateQueueModeButtons(); }));
}

// Watches without consuming: the events go on to their receiver, as the base class's answer is
// returned.
bool PlayerStateHub::eventFilter(QObject* watched, QEvent* event)
{
    const bool shownOrHidden = watched == controlsObject_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide);
    // A minimised window is not seen either; a window that only lost the focus still is.
    const bool minimisedOrBack = watched == watchedWindow_ && event->type() == QEvent::WindowStateChange;
    if (shownOrHidden || minimisedOrBack)
        updateVisibility();
    return QObject::eventFilter(watched, event);
}

// The controls count as visible when they are shown and their window is not minimised. The result
// feeds updateTimeFollowing(), so a player nobody can see asks for no frame ticks.
void PlayerStateHub::updateVisibility()
{
    PlayerControlView* controls = controls_;
    QWidget* window = controls ? controls->window() : nullptr;
    if (window != watchedWindow_) {
        if (watchedWindow_)
            watchedWindow_->removeEventFilter(this);
        watchedWindow_ = window;
        if (window && window != controls)
            window->installEventFilter(this);
    }
    const bool visible = controls && controls->isVisible() && !(window && window->isMinimized());
    // Coming back into view clears the time of the last label update, so the first position shown
    // is not held back by labelInterval.
    if (visible && !visible_)
        lastLabelUpdate_.reset();
    visible_ = visible;
    updateTimeFollowing();
}

// Takes over the player's current song and redraws whatever depends on it. It also runs when
// artwork changes under the same song, so it must be fit to repeat. The stored names and the
// duration are filled first because the label and time methods below read them.
void PlayerStateHub::refreshCurrentItem()
{
    TOLVA_ASSERT_MAIN_THREAD();
    auto p = player();
    song_ = p ? p->currentSong() : nullptr;
    // A blank artist falls back to the album artist: with an artist of "" and an album artist of
    // "Trio", the button shows "Trio".
    artistName_ = song_ ? (isBlank(song_->artistName()) ? song_->albumArtistName() : song_->artistName()) : std::nullopt;
    albumTitle_ = song_ ? song_->albumTitle() : std::nullopt;
    totalDuration_ = song_ ? song_->playbackDuration() : 0;
    lastLabelUpdate_.reset();
    // Zero comes first because updateCurrentPlaybackTime() returns early without a player, and the
    // previous song's times would stay on the labels.
    updateTimeLabels(0);
    updateCurrentPlaybackTime();
    updateSongLabels();
    updateQueueModeButtons();
    applyEnabledStates(song_ != nullptr);
    // The old picture goes at once, before the new one is asked for, so a slow load shows an empty
    // surface rather than the wrong cover.
    display_->setArtwork(QImage());
    if (song_ && services_.loadArtwork) {
        QPointer<PlayerStateHub> self(this);
        const SongPtr requested = song_;
        services_.loadArtwork(requested, [self, requested](const QImage& image) {
            // An image that arrives after the song changed belongs to another song.
            if (self && self->song_ == requested)
                self->display_->setArtwork(image);
        });
    }
    // Runs without a song too: it then clears the facts and makes a read still under way stale.
    loadMenuFacts(song_);
    updateTimeFollowing();
}

// Also called when an action of the song menu completes, so title, favourite and lyrics are read
// from the song again. Artist and album come from the fields refreshCurrentItem() filled.
void PlayerStateHub::updateSongLabels()
{
    PlayerControlView* controls = controls_;
    if (!controls)
        return;
    const bool hasSong = song_ != nullptr;
    timeControls_->setTimeSliderVisible(hasSong);
    QString title;
    if (!hasSong)
        title = localizedString(QStringLiteral("Nothing playing"), QStringLiteral("PlayerView"));
    else
        title = song_->title().value_or(localizedString(QStringLiteral("Metadata.UnknownTitle"), QStringLiteral("Metadata")));
    controls->titleLabel()->setText(title);
    controls->titleLabel()->setAccessibleName(title);
    const bool artistHidden = isBlank(artistName_);
    const bool albumHidden = isBlank(albumTitle_);
    controls->artistButton()->setText(artistName_.value_or(QString()));
    controls->albumButton()->setText(albumTitle_.value_or(QString()));
    controls->artistButton()->setHidden(artistHidden);
    controls->albumButton()->setHidden(albumHidden);
    // The separator needs both names, the container just one. With an artist and no album, the
    // artist stands alone without a separator.
    controls->artistAlbumSeparator()->setHidden(artistHidden || albumHidden);
    controls->artistAlbumContainer()->setHidden(!hasSong || (artistHidden && albumHidden));
    const bool liked = hasSong && song_->isFavorite();
    controls->likeButton()->setChecked(liked);
    controls->likeButton()->setSymbol(liked ? QStringLiteral("heart.fill") : QStringLiteral("heart"));
    display_->setLyrics(hasSong ? song_->plainLyrics() : std::nullopt);
    auto p = player();
    const RepeatMode mode = p ? p->queue().repeatMode() : RepeatMode::off;
    controls->updateAccessibilityValues(p && p->queue().isShuffleEnabled(), mode == RepeatMode::one, mode == RepeatMode::all, liked);
}

void PlayerStateHub::updateQueueModeButtons()
{
    auto p = player();
    PlayerControlView* controls = controls_;
    if (!p || !controls)
        return;
    const RepeatMode mode = p->queue().repeatMode();
    controls->shuffleButton()->setChecked(p->queue().isShuffleEnabled());
    // Repeat one and repeat all both check the button; setRepeatOneLook() tells them apart.
    controls->repeatButton()->setChecked(mode != RepeatMode::off);
    controls->setRepeatOneLook(mode == RepeatMode::one);
    controls->updateAccessibilityValues(p->queue().isShuffleEnabled(), mode == RepeatMode::one, mode == RepeatMode::all,
                                        song_ && song_->isFavorite());
}

// Brings the play button in line with the player and then decides whether frame ticks are needed.
// Paused, stopped and interrupted look alike. As frame ticks end outside of playing, those states
// read the position once here.
void PlayerStateHub::updatePlaybackState()
{
    auto p = player();
    PlayerControlView* controls = controls_;
    if (!p || !controls)
        return;
    // A pause or a resume shows the position of that moment, not the one of up to a second before.
    switch (p->state()) {
    case PlaybackState::playing:
        controls->setPlaying(true);
        lastLabelUpdate_.reset();
        break;
    case PlaybackState::paused:
    case PlaybackState::stopped:
    case PlaybackState::interrupted:
        controls->setPlaying(false);
        lastLabelUpdate_.reset();
        updateCurrentPlaybackTime();
        break;
    // The play button keeps its look during a seek. The call below still ends the frame ticks, as
    // the state is not playing.
    case PlaybackState::seekingForward:
    case PlaybackState::seekingBackward:
        break;
    }
    updateTimeFollowing();
}

// The one place that decides about frame ticks. It has to be called after a change to any of its
// inputs: set-up, visibility, scrubbing or the playback state. When setWanted() answers true the
// position is drawn at once instead of at the next frame.
void PlayerStateHub::updateTimeFollowing()
{
    auto p = player();
    const bool wanted = setUp_ && visible_ && !scrubbing_ && p && p->state() == PlaybackState::playing;
    if (frameTicks_.setWanted(wanted))
        updateCurrentPlaybackTime();
}

// Draws the player's position on lyrics, slider and labels. Lyrics and slider move on each call,
// while the label text changes once per labelInterval or when lastLabelUpdate_ has been cleared.
// During scrubbing it does nothing, so the player's position does not pull the slider away from
// the user.
void PlayerStateHub::updateCurrentPlaybackTime()
{
    auto p = player();
    if (!p || scrubbing_)
        return;
    const double time = PlayerMaths::shownTime(p->currentPlaybackTime());
    display_->updateLyricsTime(time);
    ProgressSliderBar* slider = timeControls_->timeSliderBar();
    const auto now = VeskKitCore::Clock::current().monotonicNow();
    // A seek made anywhere (keys, menus, the lyrics) shows at once: the position left the course that
    // playing since the last frame allows.
    if (lastFrame_) {
        // With the last frame at 10 s and half a second gone since, a position up to 10.5 s plus
        // the tolerance is normal play. A jump to 60 s, or back to 3 s, falls outside by far more
        // than a frame's drift and makes the labels due now.
        const double since = std::chrono::duration<double>(now - lastFrame_->at).count();
        if (time < lastFrame_->time - seekTolerance || time > lastFrame_->time + since + seekTolerance)
            lastLabelUpdate_.reset();
    }
    // Stored on each pass, also when the labels are not due, so the next check compares two
    // neighbouring frames.
    lastFrame_ = ShownFrame{time, now};
    if (!lastLabelUpdate_ || now - *lastLabelUpdate_ >= std::chrono::duration<double>(labelInterval)) {
        if (!slider->isSliding())
            updateTimeLabels(time);
        lastLabelUpdate_ = now;
    }
    // A duration of zero is passed on as no duration, so playedFraction() is not asked to divide
    // by it.
    if (!slider->isSliding())
        slider->setCurrentProgress(PlayerMaths::playedFraction(time, totalDuration_ > 0 ? std::optional(totalDuration_) : std::nullopt));
}

// Takes a position in seconds, either the player's or the one under a slide. A surface may lack
// the elapsed or remaining label, hence the null checks; the slider's own label gets the elapsed
// text regardless.
void PlayerStateHub::updateTimeLabels(double position)
{
    const auto labels = PlayerMaths::timeLabels(position, totalDuration_);
    if (QLabel* elapsed = timeControls_->timeElapsedLabel())
        elapsed->setText(labels.elapsed);
    if (QLabel* remaining = timeControls_->timeRemainingLabel())
        remaining->setText(labels.remaining);
    timeControls_->timeSliderBar()->setPositionLabelText(labels.elapsed);
}

// Turns the slider's fraction into a seek: 0.25 of a 240 second song goes to 60 s. The player is
// moved before scrubbing_ is cleared, so the first position drawn afterwards is read after the
// seek.
void PlayerStateHub::finishScrubbing(double progress)
{
    const double time = PlayerMaths::clampProgress(progress) * totalDuration_;
    if (auto p = player())
        p->setCurrentPlaybackTime(time);
    display_->updateLyricsTime(time);
    lastLabelUpdate_.reset();
    scrubbing_ = false;
    updateTimeFollowing();
    // While playing, the frame ticks bring the new position. Paused or stopped there are none, so
    // one read a tenth of a second later brings slider and labels to where the player stands.
    auto p = player();
    if (p && p->state() != PlaybackState::playing) {
        QPointer<PlayerStateHub> self(this);
        VeskKitCore::delay(0.1, [self] {
            if (self)
                self->updateCurrentPlaybackTime();
        });
    }
}

// Without a song the transport, like and menu buttons and the time slider are disabled, but play
// stays enabled unless the library is known to be empty. Until a new answer arrives, the last
// known libraryEmpty_ decides.
void PlayerStateHub::applyEnabledStates(bool hasSong)
{
    PlayerControlView* controls = controls_;
    if (!controls)
        return;
    for (QWidget* control : std::initializer_list<QWidget*>{controls->previousButton(), controls->nextButton(), controls->shuffleButton(),
                                                            controls->repeatButton(), controls->likeButton(), controls->menuButton()})
        control->setEnabled(hasSong);
    controls->setTitleDimmed(!hasSong);
    timeControls_->timeSliderBar()->setEnabledBar(hasSong);
    controls->playPauseButton()->setEnabled(hasSong || !libraryEmpty_);
    if (hasSong || !services_.libraryIsEmpty)
        return;
    // Whether there is anything to play is a read of the library: asked off the GUI thread.
    QPointer<PlayerStateHub> self(this);
    // Runs off the GUI thread where a background runner is set, so it calls just the copied
    // function and leaves the hub alone. The answer goes back to the main queue.
    auto ask = [self, isEmpty = services_.libraryIsEmpty] {
        const bool empty = isEmpty();
        VeskKitCore::onMainQueue([self, empty] {
            if (!self)
                return;
            self->libraryEmpty_ = empty;
            // A song may have started while the library was read. The button is then enabled for
            // that song, and the answer is kept for later without touching it.
            if (self->controls_ && !self->song_)
                self->controls_->playPauseButton()->setEnabled(!empty);
        });
    };
    services_.inBackground ? services_.inBackground(std::move(ask)) : ask();
}

// Shows where the sound goes and whether the volume can be set. It runs on state changes as well
// as device changes, because the output can come or go with playback.
void PlayerStateHub::updateOutputState()
{
    auto p = player();
    PlayerControlView* controls = controls_;
    if (!p || !controls)
        return;
    // The route button is lit while the sound goes to a device other than the system's default.
    controls->routeButton()->setChecked(p->hasOutput() && !p->engine().openedOutputDevice().isEmpty());
    controls->setOutputDeviceName(p->outputDeviceName());
    ProgressSliderBar* volume = controls->volumeBar();
    if (!p->hasOutput()) {
        // Nowhere for the sound to go: the bar shows full and cannot be moved until a device is back.
        volume->setEnabledBar(false);
        volume->setCurrentProgress(1);
        return;
    }
    // A disabled bar was left at full by the branch above, so the player's real volume is put
    // back. A bar that is already enabled is left alone.
    if (!volume->isEnabledBar()) {
        volume->setEnabledBar(true);
        updateVolume();
    }
}

void PlayerStateHub::updateVolume()
{
    auto p = player();
    PlayerControlView* controls = controls_;
    // A volume change reported during a drag must not move the bar under the user's hand.
    if (!p || !controls || controls->volumeBar()->isSliding())
        return;
    controls->volumeBar()->setCurrentProgress(p->volume());
}

// Connects each control to its action. Signal connections name this as their context and end with
// the hub. The slider and volume actions are assigned instead, so the setUp() of a later hub on
// the same bars replaces them.
void PlayerStateHub::wireControls()
{
    PlayerControlView* controls = controls_;
    ProgressSliderBar* slider = timeControls_->timeSliderBar();
    // scrubbing_ is set before updateTimeFollowing() so that the frame ticks stop. From here until
    // the slide ends or is cancelled, the labels follow the slider.
    slider->beginSlidingAction = [this, slider] {
        scrubbing_ = true;
        updateTimeFollowing();
        updateTimeLabels(slider->currentProgress() * totalDuration_);
    };
    // A slide moves the labels but not the player: at 0.5 of a 200 second song they show 100 s,
    // and the seek waits for finishScrubbing().
    slider->slideChangeAction = [this](double progress) { updateTimeLabels(progress * totalDuration_); };
    slider->endSlidingAction = [this, slider] { finishScrubbing(slider->currentProgress()); };
    // A cancelled slide seeks nowhere. The labels still show the dragged position, so their time
    // stamp is cleared and a delayed read brings back the real one even when no frame ticks run.
    slider->cancelSlidingAction = [this] {
        scrubbing_ = false;
        lastLabelUpdate_.reset();
        updateTimeFollowing();
        QPointer<PlayerStateHub> self(this);
        VeskKitCore::delay(0.1, [self] {
            if (self)
                self->updateCurrentPlaybackTime();
        });
    };
    slider->accessibilityValueProvider = [this](double) {
        QLabel* elapsed = timeControls_->timeElapsedLabel();
        return elapsed ? elapsed->text() : QString();
    };

    // The volume bar shows the player's volume and sets it, by drag, click or key.
    controls->volumeBar()->slideChangeAction = [this](double level) {
        if (auto p = player()) {
            // The level stored below is read back from the player rather than taken from the bar,
            // so what is saved is what the player accepted.
            p->setVolume(static_cast<float>(level));
            // Stored as the menu's volume commands store it; the store coalesces a drag's writes.
            Defaults::setDouble(p->volume(), DefaultsKey::macVolume());
        }
    };

    connect(controls->playPauseButton(), &QAbstractButton::clicked, this, [this] {
        // The look is set from the player's state right after the call, ahead of the state signal,
        // which has to pass through the main queue first.
        PlayActions(services_.player).playPauseToggle();
        if (auto p = player(); p && controls_)
            controls_->setPlaying(p->state() == PlaybackState::playing);
    });
    connect(controls->previousButton(), &QAbstractButton::clicked, this, [this] {
        if (!song_)
            return;
        // A new current item refreshes the position by itself. The delayed read covers the case
        // where the same song stays current and paused, with neither an item change nor frame
        // ticks.
        PlayActions(services_.player).previous();
        QPointer<PlayerStateHub> self(this);
        VeskKitCore::delay(0.1, [self] {
            if (self)
                self->updateCurrentPlaybackTime();
        });
    });
    connect(controls->nextButton(), &QAbstractButton::clicked, this, [this] {
        if (auto p = player())
            p->skipToNext(false);
    });
    connect(controls->shuffleButton(), &QAbstractButton::clicked, this, [this] {
        if (auto p = player(); p && controls_)
            p->queue().setShuffleEnabled(!controls_->shuffleButton()->isChecked());
    });
    connect(controls->repeatButton(), &QAbstractButton::clicked, this, [this] {
        // The stored allowsRepeatOne setting goes into the choice of the next mode. The button
        // itself is redrawn by the queue's modesChanged signal.
        if (auto p = player())
            p->queue().setRepeatMode(PlayerMaths::nextRepeatMode(p->queue().repeatMode(), Defaults::boolFor(DefaultsKey::allowsRepeatOne())));
    });
    connect(controls->likeButton(), &QAbstractButton::clicked, this, [this] {
        if (!song_ || !controls_)
            return;
        // The heart changes before the favourite is stored, so the click shows at once.
        const bool favorite = !song_->isFavorite();
        controls_->likeButton()->setChecked(favorite);
        controls_->likeButton()->setSymbol(favorite ? QStringLiteral("heart.fill") : QStringLiteral("heart"));
        if (services_.setFavorite)
            services_.setFavorite(song_, favorite);
    });
    connect(controls->artistButton(), &QAbstractButton::clicked, this, [this] {
        // Opens the album artist, also where the button shows the song's own artist. Without an
        // album artist the click does nothing.
        if (song_ && song_->albumArtist() && services_.openArtist)
            services_.openArtist(song_->albumArtist());
    });
    connect(controls->albumButton(), &QAbstractButton::clicked, this, [this] {
        if (song_ && song_->album() && services_.openAlbum)
            services_.openAlbum(song_->album());
    });
    // The devices are read as their menu opens; a tap on the volume bar opens it where the bar stands in
    // for the route button.
    auto* devices = new QMenu(controls);
    devices->setObjectName(QStringLiteral("outputDeviceMenu"));
    // One menu is reused and filled again at each opening; it pops up at the lower left corner of
    // the widget it is given.
    const auto showDevices = [this, devices](QWidget* under) {
        OutputDeviceMenu::fill(devices, services_.player);
        devices->popup(under->mapToGlobal(QPoint(0, under->height())));
    };
    connect(controls->routeButton(), &QAbstractButton::clicked, this, [this, showDevices] {
        if (controls_)
            showDevices(controls_->routeButton());
    });
    controls->volumeBar()->tapAction = [this, showDevices] {
        if (controls_)
            showDevices(controls_->volumeBar());
    };
    // Where no route button shows (the desktop's bar), the volume bar's context menu (a right click or
    // the menu key) lists the devices.
    controls->volumeBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(controls->volumeBar(), &QWidget::customContextMenuRequested, this, [this, showDevices] {
        if (controls_)
            showDevices(controls_->volumeBar());
    });

    // The menu is built as it opens, from the state of that moment.
    auto* menu = new QMenu(controls);
    menu->setObjectName(QStringLiteral("playerMenu"));
    connect(controls->menuButton(), &QAbstractButton::clicked, this, [this, menu] {
        if (!controls_)
            return;
        rebuildMenu(menu);
        PlayerUtilityButton* button = controls_->menuButton();
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    });
}

// Clears the facts at once and reads new ones in the background. A menu opened in between shows
// the entries that need no facts, rather than those of the previous song.
void PlayerStateHub::loadMenuFacts(const SongPtr& song)
{
    // Counted up even when there is no song, so a pending read is dropped. If song A is read as 5
    // and song B as 6, A's late answer fails the comparison and B's facts stay.
    const std::uint64_t generation = ++factsGeneration_;
    facts_ = {};
    if (!song || !services_.menuFacts)
        return;
    QPointer<PlayerStateHub> self(this);
    // The read may run on another thread, so the hub is not touched there; self is tested once the
    // result is back on the main queue.
    auto gather = [self, generation, song, read = services_.menuFacts] {
        PlayerMenuFacts facts = read(song);
        VeskKitCore::onMainQueue([self, generation, facts = std::move(facts)]() mutable {
            // Only the newest read is applied.
            if (self && self->factsGeneration_ == generation)
                self->facts_ = std::move(facts);
        });
    };
    if (services_.inBackground)
        services_.inBackground(std::move(gather));
    else
        gather();
}

// Collects the state, has playerMenuTree() build the entries and turns them into actions. The
// facts were read earlier, so this waits for no library read of its own. The menu object is
// reused, hence the clear() before filling.
void PlayerStateHub::rebuildMenu(QMenu* menu)
{
    auto p = player();
    PlayerMenuState state;
    state.hasSong = song_ != nullptr;
    state.repeatOne = p && p->queue().repeatMode() == RepeatMode::one;
    state.pauseAfterRequested = p && p->isPauseAfterSkipRequested();
    // An absent setting stays nullopt instead of turning into false, so the subtitle can tell "not
    // stored" from "switched off".
    if (Defaults::hasValue(PlaybackDefaults::isEqualizerEnabled()))
        state.storedEqualizerEnabled = Defaults::boolFor(PlaybackDefaults::isEqualizerEnabled());
    state.storedEqualizerSelection = Defaults::stringFor(EqualizerPresets::selectedPresetKey());
    state.facts = facts_;
    menu->clear();
    // Calls itself for submenus, which is why it is a named std::function. An entry with children
    // becomes a submenu and its own action is not connected.
    std::function<void(QMenu*, const std::vector<PlayerMenuEntry>&)> fill = [&](QMenu* into, const std::vector<PlayerMenuEntry>& entries) {
        for (const PlayerMenuEntry& item : entries) {
            if (!item.children.empty()) {
                fill(into->addMenu(item.title), item.children);
            } else {
                const QString text = item.subtitle.isEmpty() ? item.title : item.title + QStringLiteral(" — ") + item.subtitle;
                QAction* action = into->addAction(text);
                action->setCheckable(item.checkable);
                action->setChecked(item.checked);
                // The entry is captured by value: the vector it comes from is gone before the user
                // picks anything.
                connect(action, &QAction::triggered, this, [this, item] { perform(item); });
            }
            if (item.separatorAfter)
                into->addSeparator();
        }
    };
    std::vector<PlayerMenuEntry> entries = playerMenuTree(state);
    // The song's library sections go between what happens after it and the equaliser.
    const auto equalizer = std::find_if(entries.begin(), entries.end(),
                                        [](const PlayerMenuEntry& entry) { return entry.action == PlayerMenuAction::equalizer; });
    // The end of the first range is the start of the second. Without a song the tree is empty,
    // both ranges are empty and the menu gets no entries.
    fill(menu, std::vector<PlayerMenuEntry>(entries.begin(), equalizer));
    addSongSections(menu);
    fill(menu, std::vector<PlayerMenuEntry>(equalizer, entries.end()));
}

// Adds the library's sections for the current song. Their actions belong to a holder menu of their
// own, and addActions() lists them in this menu without taking them over, so the holder has to
// live until the next opening.
void PlayerStateHub::addSongSections(QMenu* menu)
{
    // The sections of the last opening go with their holder.
    for (QMenu* old : menu->findChildren<QMenu*>(QStringLiteral("songSections"), Qt::FindDirectChildrenOnly))
        old->deleteLater();
    if (!song_ || !services_.songMenu)
        return;
    QPointer<PlayerStateHub> self(this);
    // The library may run the callback long after the menu has closed, so it checks that the hub
    // still exists.
    const std::shared_ptr<VeskKitCore::Menu> model = services_.songMenu(song_, [self] {
        if (self)
            self->updateSongLabels();
    });
    if (!model || model->children.empty())
        return;
    QMenu* sections = VeskKitCore::uiMenu(*model, menu);
    // The name is how the search above finds this holder at the next opening.
    sections->setObjectName(QStringLiteral("songSections"));
    // "After This Song" already ends with a separator, so one is added just where the last action
    // is something else.
    if (!menu->actions().isEmpty() && !menu->actions().back()->isSeparator())
        menu->addSeparator();
    menu->addActions(sections->actions());
    menu->addSeparator();
}

// Carries out a chosen entry. Without a player nothing happens, not even for the equaliser.
// Albums, artists and playlists are taken from facts_, as the entry itself holds no more than an
// action, a check mark and an index.
void PlayerStateHub::perform(const PlayerMenuEntry& entry)
{
    auto p = player();
    if (!p)
        return;
    // An index of -1 or one past the end gives an empty list, and addAfterCurrent() then leaves
    // the queue as it is.
    const auto playlistSongs = [this, &entry]() -> SongList {
        if (entry.playlist < 0 || entry.playlist >= static_cast<int>(facts_.playlists.size()))
            return {};
        const auto& list = facts_.playlists[static_cast<std::size_t>(entry.playlist)].playlist;
        return list ? list->songs() : SongList{};
    };
    switch (entry.action) {
    case PlayerMenuAction::none:
        break;
    case PlayerMenuAction::repeatSong:
        // The repeat button's cycle reads this setting as well, so choosing repeat one here also
        // allows it there. It is set whether the entry turns repeat on or off.
        Defaults::setBool(true, DefaultsKey::allowsRepeatOne());
        p->queue().setRepeatMode(entry.checked ? RepeatMode::off : RepeatMode::one);
        break;
    case PlayerMenuAction::pauseAfterSong:
        p->setPauseAfterCurrentSong(std::nullopt);
        break;
    case PlayerMenuAction::continueAlbum:
        if (facts_.album && services_.continueAlbum)
            services_.continueAlbum(facts_.album);
        break;
    case PlayerMenuAction::shuffleArtist:
        if (facts_.albumArtist)
            addAfterCurrent(facts_.albumArtist->songs(), true);
        break;
    case PlayerMenuAction::shuffleAll:
        if (services_.shuffleableSongs) {
            QPointer<PlayerStateHub> self(this);
            // Reading the whole library's songs can take long, so it runs in the background where
            // possible. The queue is changed back on the main queue, and only if the hub still
            // exists.
            auto read = [self, songs = services_.shuffleableSongs] {
                SongList found = songs();
                VeskKitCore::onMainQueue([self, found = std::move(found)] {
                    if (self)
                        self->addAfterCurrent(found, true);
                });
            };
            services_.inBackground ? services_.inBackground(std::move(read)) : read();
        }
        break;
    case PlayerMenuAction::playPlaylist:
        addAfterCurrent(playlistSongs(), false);
        break;
    case PlayerMenuAction::shufflePlaylist:
        addAfterCurrent(playlistSongs(), true);
        break;
    case PlayerMenuAction::equalizer:
        if (services_.openEqualizer)
            services_.openEqualizer();
        break;
    }
}

// Replaces what comes after the current song with the given songs.
void PlayerStateHub::addAfterCurrent(const SongList& songs, bool shuffled)
{
    auto p = player();
    // Checked before clearUpcoming(), so an empty playlist or a library that is gone does not cost
    // the user the upcoming songs.
    if (!p || songs.empty())
        return;
    // A copy is shuffled, as the caller's list is const. The generator is seeded afresh on each
    // call, so choosing the same list again gives a new order.
    SongList order = songs;
    if (shuffled)
        std::shuffle(order.begin(), order.end(), std::mt19937{std::random_device{}()});
    // Clearing has to come before adding, or the new songs would be removed along with the old
    // ones.
    p->queue().clearUpcoming();
    p->queue().add(order, true, true);
}

} // namespace Tolva
