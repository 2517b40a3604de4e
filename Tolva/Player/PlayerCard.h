#pragma once

#include "Tolva/Player/PlayerControlView.h"
#include "Tolva/Player/PlayerSurfaces.h"

namespace Tolva {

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
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* artworkSpace_;
    QLabel* elapsed_;
    QLabel* remaining_;
    ProgressSliderBar* timeSlider_;
    QWidget* timeRow_;
    std::optional<QString> lyrics_;
    QImage artwork_;
    double artworkScale_ = 1;
};

} // namespace Tolva
