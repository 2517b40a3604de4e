#pragma once

#include "Tolva/Player/PlayerBackdropView.h"
#include "Tolva/Player/PlayerControlView.h"
#include "Tolva/Player/PlayerExpansion.h"
#include "Tolva/Player/PlayerSurfaces.h"

#include <QPointer>

namespace Tolva {

class PaintTransformEffect;

// The expanded compact player: the artwork, the title and artist/album, the time slider between its
// labels, the transport, the volume bar (which shows and sets the player's volume) and the utility row,
// one above the other. It is passive: a player state hub fills it. GUI thread only.
class PlayerCard : public PlayerControlView, public PlayerTimeControlSet, public PlayerArtworkAndLyricDisplaying {
    Q_OBJECT
public:
    explicit PlayerCard(QWidget* parent = nullptr);

    QRectF artworkRect() const;
    // The artwork grows from 0.9 while the card expands, and a little past 1 while pulled further.
    void setArtworkScale(double scale);
    double artworkScale() const { return artworkScale_; }
    // Between the mini player and the card: the time slider grows from a sliver lifted towards the mini
    // player and the time labels fade in from the middle. Painted through transforms, never laid out.
    void setMorph(const PlayerExpansion::Morph& morph);
    QTransform timeSliderPaintTransform() const;
    // The volume row's symbol follows the level, as the card's own.
    using PlayerControlView::shownVolumeSymbol;
    double timeLabelOpacity() const;
    QTransform timeLabelPaintTransform(bool elapsed) const;
    // The artwork's picture behind the card, as strong as the expansion (0…1), under a tint of the theme.
    void setBackdrop(PlayerBackdropView* backdrop);
    PlayerBackdropView* backdrop() const { return backdrop_; }
    void setBackdropFraction(double fraction);
    double backdropFraction() const { return backdropFraction_; }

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

private:
    QWidget* artworkSpace_;
    QLabel* elapsed_;
    QLabel* remaining_;
    ProgressSliderBar* timeSlider_;
    QWidget* timeRow_;
    std::optional<QString> lyrics_;
    QImage artwork_;
    double artworkScale_ = 1;
    PaintTransformEffect* sliderEffect_;
    PaintTransformEffect* elapsedEffect_;
    PaintTransformEffect* remainingEffect_;
    PlayerExpansion::Morph morph_;
    QPointer<PlayerBackdropView> backdrop_;
    double backdropFraction_ = 1;
};

} // namespace Tolva
