#pragma once

#include "Tolva/Player/Bar/PlayerControlView.h"
#include "Tolva/Player/PlayerSurfaces.h"

#include <vector>

class QBoxLayout;

namespace Tolva {

// The now-playing bar along the foot of the main window: artwork thumbnail, title and artist/album,
// transport, the time slider between its labels, the utility buttons (menu, like, shuffle, repeat, up
// next, full screen) and the volume. Below 840 points it is compact (the song information gives way
// first), below 700 compressed (the like button goes and the transport closes up). GUI thread only.
class RegularPlayerBar : public PlayerControlView, public PlayerTimeControlSet, public PlayerArtworkAndLyricDisplaying {
    Q_OBJECT
public:
    explicit RegularPlayerBar(QWidget* parent = nullptr);

    PlayerUtilityButton* upNextButton() const { return upNext_; }
    PlayerUtilityButton* fullScreenButton() const { return fullScreen_; }
    QAbstractButton* artworkButton() const { return artworkButton_; }
    std::vector<PlayerUtilityButton*> utilityButtons() const override;

    bool wantsCompressedDisplay() const { return compressed_; }
    void setWantsCompressedDisplay(bool compressed);
    void setWantsCompactDisplay(bool compact) override;
    void applyTheme() override;

    // PlayerTimeControlSet
    QLabel* timeElapsedLabel() const override { return elapsed_; }
    QLabel* timeRemainingLabel() const override { return remaining_; }
    ProgressSliderBar* timeSliderBar() const override { return timeSlider_; }
    bool isTimeSliderVisible() const override { return timeSliderVisible_; }
    void setTimeSliderVisible(bool visible) override;

    // PlayerArtworkAndLyricDisplaying: the bar keeps the lyrics but shows none.
    std::optional<QString> lyrics() const override { return lyrics_; }
    void setLyrics(const std::optional<QString>& lyrics) override { lyrics_ = lyrics; }
    QImage artwork() const override { return artwork_; }
    void setArtwork(const QImage& artwork) override;
    void updateLyricsTime(double) override {}

signals:
    void upNextRequested();
    void fullScreenRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void readScrubbingMode();

    PlayerUtilityButton* upNext_;
    PlayerUtilityButton* fullScreen_;
    QAbstractButton* artworkButton_;
    QLabel* elapsed_;
    QLabel* remaining_;
    ProgressSliderBar* timeSlider_;
    QWidget* timeRow_;
    QWidget* songInfo_;
    QBoxLayout* transportRow_;
    bool timeSliderVisible_ = true;
    bool compressed_ = false;
    std::optional<QString> lyrics_;
    QImage artwork_;
};

} // namespace Tolva
