#pragma once

#include "TolvaUI/Theme/Theme.h"

#include "VeskKitCore/Notifications/ChangeSignal.h"

#include <QWidget>

#include <vector>

class QLabel;
class QToolButton;

namespace Tolva {

class MarqueeLabel;

// The compact now-playing bar: artwork, a title and a subtitle that scroll sideways when too long (plain
// while reduced motion is on), a play/pause button and a next button. Passive: its owner writes the
// texts and artwork and wires the buttons. GUI thread.
class MiniPlayerView : public QWidget, public Themable {
    Q_OBJECT
public:
    static constexpr double scrollRate = 36.0;
    static constexpr double artworkCornerRadius = 14.0;

    explicit MiniPlayerView(QWidget* parent = nullptr);

    bool shouldDimTitle() const { return dimTitle_; }
    void setShouldDimTitle(bool dim) { dimTitle_ = dim; }
    MarqueeLabel* titleLabel() const { return title_; }
    MarqueeLabel* subtitleLabel() const { return subtitle_; }
    QToolButton* playPauseButton() const { return playPause_; }
    QToolButton* secondButton() const { return second_; }
    QLabel* artworkView() const { return artwork_; }
    void setArtwork(const QImage& image);

    void updatePlayPauseButton(bool isPlaying);
    void themeDidChange() override;

private:
    void applyTypeStyles();

    bool dimTitle_ = false;
    QLabel* artwork_;
    MarqueeLabel* title_;
    MarqueeLabel* subtitle_;
    QToolButton* playPause_;
    QToolButton* second_;
    bool isPlaying_ = false;
    VeskKitCore::ScopedConnection contentSizeObservation_;
};

} // namespace Tolva
