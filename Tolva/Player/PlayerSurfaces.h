#pragma once

#include <QImage>
#include <QString>

#include <optional>

class QLabel;

namespace Tolva {

class ProgressSliderBar;

// A surface that shows the current song's time: its labels, its slider, and whether the slider shows.
class PlayerTimeControlSet {
public:
    virtual ~PlayerTimeControlSet() = default;
    virtual QLabel* timeElapsedLabel() const = 0;
    virtual QLabel* timeRemainingLabel() const = 0;
    virtual ProgressSliderBar* timeSliderBar() const = 0;
    virtual bool isTimeSliderVisible() const = 0;
    virtual void setTimeSliderVisible(bool visible) = 0;
};

// A surface that shows the current song's artwork and lyrics and follows the playing time.
class PlayerArtworkAndLyricDisplaying {
public:
    virtual ~PlayerArtworkAndLyricDisplaying() = default;
    virtual std::optional<QString> lyrics() const = 0;
    virtual void setLyrics(const std::optional<QString>& lyrics) = 0;
    virtual QImage artwork() const = 0;
    virtual void setArtwork(const QImage& artwork) = 0; // null: none
    virtual void updateLyricsTime(double seconds) = 0;  // never negative
};

} // namespace Tolva
