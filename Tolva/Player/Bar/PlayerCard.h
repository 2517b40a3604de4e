#pragma once

#include "Tolva/Player/Bar/PlayerControlView.h"
#include "Tolva/Player/FullScreen/PlayerBackdropView.h"
#include "Tolva/Player/FullScreen/PlayerExpansion.h"
#include "Tolva/Player/PlayerSurfaces.h"

#include <QPointer>

class QVBoxLayout;

namespace Tolva {

class ArtworkPinch;
class PaintTransformEffect;

// The expanded compact player: the artwork, the title and artist/album, the time slider between its
// labels, the transport, the volume bar (which shows and sets the player's volume) and the utility row,
// one above the other. It is passive: a player state hub fills it. GUI thread only.
class PlayerCard : public PlayerControlView, public PlayerTimeControlSet, public PlayerArtworkAndLyricDisplaying {
    Q_OBJECT
public:
    explicit PlayerCard(QWidget* parent = nullptr);

    // The artwork in its own shape (square without a usable size), as large as fits the space, scaled.
    static QRectF fittedArtwork(const QRectF& space, const QSize& image, double scale);
    QRectF artworkRect() const;
    static constexpr double artworkCornerRadius = 12;
    // Two fingers (or a touchpad's pinch) zoom and pan the artwork; it springs back when they lift.
    ArtworkPinch* artworkPinch() const { return pinch_; }
    // The artwork grows from 0.9 while the card expands, and a little past 1 while pulled further.
    void setArtworkScale(double scale);
    double artworkScale() const { return artworkScale_; }
    // Between the mini player and the card: the time slider grows from a sliver lifted towards the mini
    // player and the time labels fade in from the middle. Painted through transforms, never laid out.
    void setMorph(const PlayerExpansion::Morph& morph);
    QTransform timeSliderPaintTransform() const;
    const PlayerExpansion::Morph& shownMorph() const { return morph_; }
    // The title block's morph as painted on one of its parts (the title, or the artist and album row).
    QTransform songInfoPaintTransform(const QWidget* part) const;
    // The volume row's symbol follows the level, as the card's own.
    using PlayerControlView::shownVolumeSymbol;
    double timeLabelOpacity() const;
    QTransform timeLabelPaintTransform(bool elapsed) const;
    // The artwork's picture behind the card, as strong as the expansion (0…1), under a tint of the theme.
    void setBackdrop(PlayerBackdropView* backdrop);
    PlayerBackdropView* backdrop() const { return backdrop_; }
    void setBackdropFraction(double fraction);
    double backdropFraction() const { return backdropFraction_; }

    // Where the transport sits among the song's details and the time row, and the volume row among the
    // utility row and the foot, by "compactPlayerGravity" (0 when absent or unknown). An index of -1
    // appends.
    struct ControlPlacement {
        int transportIndex = 0;
        int volumeIndex = 0;
        bool operator==(const ControlPlacement&) const = default;
    };
    static ControlPlacement controlPlacement(qint64 gravity);
    // The space between the card's rows by its window's height and its own width: 15 on a tall (at
    // least 812 points) and wide (over 420) one, 10 on a tall one, 5 otherwise; the column of the
    // groups takes 5 less.
    static int rowSpacing(double windowHeight, double width);
    void updateControlPlacement();
    // "compactPlayerLikeButton": the like button in place of the route button, the volume row (its
    // symbol, and a tap on it) then standing for the route button.
    void updateLikeButtonPreference();
    QWidget* songInfoContainer() const { return songInfo_; }
    QWidget* transportControlView() const { return transportView_; }
    QVBoxLayout* topStack() const { return topStack_; }
    QVBoxLayout* bottomStack() const { return bottomStack_; }
    // 0 collapsed to 1 expanded: the glass's tint follows it.
    void setExpansionProgress(double progress);
    double expansionProgress() const { return expansionProgress_; }

    // PlayerTimeControlSet
    QLabel* timeElapsedLabel() const override { return elapsed_; }
    QLabel* timeRemainingLabel() const override { return remaining_; }
    ProgressSliderBar* timeSliderBar() const override { return timeSlider_; }
    bool isTimeSliderVisible() const override { return !timeRow_->isHidden(); }
    void setTimeSliderVisible(bool visible) override { timeRow_->setHidden(!visible); }

    // PlayerArtworkAndLyricDisplaying
    std::optional<QString> lyrics() const override { return lyrics_; }
    void setLyrics(const std::optional<QString>& lyrics) override { lyrics_ = lyrics; }
    QImage artwork() const override { return artwork_; }
    void setArtwork(const QImage& artwork) override;
    void updateLyricsTime(double) override {}

protected:
    QString volumeSymbolName() const override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintArtworkShadow(QPainter& painter, const QRectF& box) const;
    void applySongInfoMorph();

    QWidget* artworkSpace_;
    QLabel* elapsed_;
    QLabel* remaining_;
    ProgressSliderBar* timeSlider_;
    QWidget* timeRow_;
    QWidget* songInfo_;
    QWidget* transportView_;
    QWidget* utilityRow_;
    QVBoxLayout* topStack_;
    QVBoxLayout* bottomStack_;
    bool likeButtonReplacesRoute_ = false;
    double expansionProgress_ = 1;
    std::optional<QString> lyrics_;
    QImage artwork_;
    double artworkScale_ = 1;
    PaintTransformEffect* sliderEffect_;
    PaintTransformEffect* elapsedEffect_;
    PaintTransformEffect* remainingEffect_;
    PaintTransformEffect* titleEffect_;
    PaintTransformEffect* artistAlbumEffect_;
    ArtworkPinch* pinch_;
    PlayerExpansion::Morph morph_;
    QPointer<PlayerBackdropView> backdrop_;
    double backdropFraction_ = 1;
};

} // namespace Tolva
