#pragma once

#include "Tolva/Player/PlayerFrameTicks.h"
#include "Tolva/Player/PlayerMenuTree.h"

#include "TolvaModel/Entities/EntityPointers.h"


#include <QImage>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;

namespace VeskKitCore {
class Menu;
}

namespace Tolva {

class ArtworkEvents;
class HybridPlayer;
class Library;
class PlayerArtworkAndLyricDisplaying;
class PlayerControlView;
class PlayerTimeControlSet;

// What a hub calls on the rest of the program. Empty members do nothing.
struct PlayerHubServices {
    std::weak_ptr<HybridPlayer> player;
    std::function<bool()> libraryIsEmpty; // asked off the GUI thread
    std::function<void(const AlbumPtr&)> openAlbum;
    std::function<void(const ArtistPtr&)> openArtist;
    std::function<void(const SongPtr&, bool favorite)> setFavorite;
    // Hands the song's artwork to the completion on the GUI thread, or a null image.
    std::function<void(const SongPtr&, std::function<void(const QImage&)>)> loadArtwork;
    // Tells that shown artwork may be stale: the current item is shown again. None: not followed.
    ArtworkEvents* artworkEvents = nullptr;
    std::function<void(std::function<void()>)> inBackground; // none: runs inline (tests)
    // Off the GUI thread: what the menu says about the song; read again when the library's playlists change.
    std::function<PlayerMenuFacts(const SongPtr&)> menuFacts;
    std::weak_ptr<Library> library;
    // Off the GUI thread: the songs of the whole library that may be shuffled.
    std::function<SongList()> shuffleableSongs;
    std::function<void(const AlbumPtr&)> continueAlbum;
    std::function<void()> openEqualizer;
    // The library's own menu of the song (its play and manage sections), built as the menu opens; told
    // when one of its actions has changed the song.
    std::function<std::shared_ptr<VeskKitCore::Menu>(const SongPtr&, std::function<void()> changed)> songMenu;
};

// The hub between the player and one surface: fills the surface's labels, artwork, slider, modes and
// enabled states from the player and its queue, and turns every control into its action. One hub per
// surface: a new hub for the same controls replaces the old one. GUI thread only; notifications
// delivered elsewhere hop here first.
//
// The time follows every frame only while the player plays and the surface is shown: the hub then
// observes the player's position ticker, which runs no timer otherwise. The labels change at most once
// a second while playing on; a seek, a pause or a resume shows at once.
class PlayerStateHub : public QObject {
    Q_OBJECT
public:
    PlayerStateHub(PlayerControlView* controls, PlayerTimeControlSet* timeControls, PlayerArtworkAndLyricDisplaying* display,
                   PlayerHubServices services);
    ~PlayerStateHub() override;

    // Observes and fills the surface; a second call does nothing.
    void setUp();
    bool isSetUp() const { return setUp_; }
    bool isFollowingTime() const { return frameTicks_.isWanted(); }
    bool isScrubbing() const { return scrubbing_; }
    const PlayerMenuFacts& menuFacts() const { return facts_; }

    void refreshCurrentItem();
    void updatePlaybackState();
    void updateCurrentPlaybackTime();
    void updateQueueModeButtons();
    void updateVolume();
    // Builds the menu button's menu as it is now.
    void rebuildMenu(QMenu* menu);
    void perform(const PlayerMenuEntry& entry);

    static constexpr double labelInterval = 1.0;
    // How far the position may stray from its course between frames before it counts as a seek.
    static constexpr double seekTolerance = 0.25;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void observe();
    void wireControls();
    void updateSongLabels();
    void updateTimeLabels(double position);
    void updateTimeFollowing();
    void updateVisibility();
    void finishScrubbing(double progress);
    void applyEnabledStates(bool hasSong);
    void updateOutputState();
    void loadMenuFacts(const SongPtr& song);
    void addSongSections(QMenu* menu);
    void addAfterCurrent(const SongList& songs, bool shuffled);
    void onMain(std::function<void()> work);
    std::shared_ptr<HybridPlayer> player() const { return services_.player.lock(); }

    QPointer<PlayerControlView> controls_;
    QObject* controlsObject_; // compared only: the view it filters events of
    QPointer<QWidget> watchedWindow_; // the controls' window, for minimising
    PlayerTimeControlSet* timeControls_;
    PlayerArtworkAndLyricDisplaying* display_;
    PlayerHubServices services_;
    bool setUp_ = false;
    bool visible_ = false;
    bool scrubbing_ = false;
    bool libraryEmpty_ = false;
    SongPtr song_;
    std::optional<QString> artistName_;
    std::optional<QString> albumTitle_;
    double totalDuration_ = 0;
    std::optional<std::chrono::steady_clock::time_point> lastLabelUpdate_;
    struct ShownFrame {
        double time;
        std::chrono::steady_clock::time_point at;
    };
    std::optional<ShownFrame> lastFrame_; // the position of the last frame, to tell a seek from playing on
    PlayerMenuFacts facts_;
    std::uint64_t factsGeneration_ = 0;
    PlayerFrameTicks frameTicks_; // last: goes first
};

} // namespace Tolva
