#pragma once

#include "Tolva/Player/Lyrics/LyricsSaving.h"
#include "Tolva/Player/PlayerSurfaces.h"

#include <QWidget>

#include <cstdint>
#include <memory>

namespace Tolva {

class HybridPlayer;
class PowerSaver;
class PlayerBackdropView;
class LyricsPanel;
class PlayerUtilityButton;
class RegularPlayerBar;
class UpNextList;
class VisualizerView;
class ArtworkPinch;

// The artwork over the whole screen with the player's controls beneath it, and beside it the lyrics or
// up next. The controls and the pointer hide after 2.4 s without movement and come back with it; Escape,
// the close button or a drag down past 128 points (or a quick flick) closes it. GUI thread only.
class FullScreenPlayer : public QWidget, public PlayerArtworkAndLyricDisplaying {
    Q_OBJECT
public:
    // `powerSaver`: the system's power saving, which stills the backdrop; none: never saving. `lyrics`:
    // what the lyrics panel saves and looks up through.
    explicit FullScreenPlayer(std::weak_ptr<HybridPlayer> player, std::shared_ptr<PowerSaver> powerSaver = {},
                              LyricsSaving::Services lyrics = {}, QWidget* parent = nullptr);

    RegularPlayerBar* controls() const { return controls_; }
    LyricsPanel* lyricsPanel() const { return lyrics_; }
    UpNextList* upNext() const { return upNext_; }
    PlayerUtilityButton* lyricsButton() const { return lyricsButton_; }
    PlayerUtilityButton* closeButton() const { return close_; }
    PlayerUtilityButton* visualizerButton() const { return visualizerButton_; }
    VisualizerView* visualizer() const { return visualizer_; }
    // Two fingers (or a touchpad's pinch) zoom and pan the artwork; it springs back when they lift.
    ArtworkPinch* artworkPinch() const { return pinch_; }
    // The visualiser over the artwork, as the setting says; the switch stores the setting.
    void showVisualizer(bool show);
    bool areControlsHidden() const { return controlsHidden_; }
    // The artwork's square, for the current size and side pane.
    QRectF artworkRect() const;
    // The blurred picture behind everything, once made off the GUI thread; null until then.
    QImage backdrop() const;
    PlayerBackdropView* backdropView() const { return backdropView_; }

    void showLyrics(bool show);
    void showUpNext(bool show);
    void pointerMoved();
    static constexpr double idleHideDelay = 2.4;

    // PlayerArtworkAndLyricDisplaying
    std::optional<QString> lyrics() const override { return lyricsText_; }
    void setLyrics(const std::optional<QString>& lyrics) override;
    QImage artwork() const override { return artwork_; }
    void setArtwork(const QImage& artwork) override;
    void updateLyricsTime(double seconds) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setControlsHidden(bool hidden);
    void applyVisualizer(bool show);
    void layoutPanes();

    std::weak_ptr<HybridPlayer> player_;
    RegularPlayerBar* controls_;
    LyricsPanel* lyrics_;
    UpNextList* upNext_;
    PlayerUtilityButton* lyricsButton_;
    PlayerUtilityButton* upNextButton_;
    PlayerUtilityButton* close_;
    PlayerUtilityButton* visualizerButton_;
    VisualizerView* visualizer_;
    std::optional<QString> lyricsText_;
    QImage artwork_;
    PlayerBackdropView* backdropView_;
    ArtworkPinch* pinch_;
    bool controlsHidden_ = false;
    std::uint64_t idleGeneration_ = 0;
    std::optional<QPointF> dragStart_;
    qint64 dragStartedAt_ = 0;
};

} // namespace Tolva
