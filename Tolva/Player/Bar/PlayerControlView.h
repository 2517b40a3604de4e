#pragma once

#include "Tolva/Player/Bar/PlayerButtons.h"
#include "Tolva/Player/Bar/ProgressSliderBar.h"

#include "TolvaUI/Views/MarqueeLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QWidget>

#include <vector>

namespace Tolva {

// The views every player control surface has: the title, the artist and album buttons, the transport
// and utility buttons, and the volume row with its output device. It never observes playback: the
// player state hub fills it. GUI thread only.
class PlayerControlView : public QWidget {
    Q_OBJECT
public:
    explicit PlayerControlView(QWidget* parent = nullptr);
    // Its hub goes first, so it never sees a view half taken down.
    ~PlayerControlView() override;

    // Scrolls as a marquee when the title does not fit (not with reduced motion).
    MarqueeLabel* titleLabel() const { return title_; }
    QWidget* artistAlbumContainer() const { return artistAlbum_; }
    QToolButton* artistButton() const { return artist_; }
    QToolButton* albumButton() const { return album_; }
    QLabel* artistAlbumSeparator() const { return separator_; }
    TransportControlButton* playPauseButton() const { return playPause_; }
    TransportControlButton* previousButton() const { return previous_; }
    TransportControlButton* nextButton() const { return next_; }
    PlayerUtilityButton* menuButton() const { return menu_; }
    PlayerUtilityButton* likeButton() const { return like_; }
    PlayerUtilityButton* routeButton() const { return route_; }
    PlayerUtilityButton* shuffleButton() const { return shuffle_; }
    PlayerUtilityButton* repeatButton() const { return repeat_; }
    QWidget* volumeContainer() const { return volumeContainer_; }
    QLabel* outputDeviceLabel() const { return outputDevice_; }
    ProgressSliderBar* volumeBar() const { return volumeBar_; }

    virtual std::vector<PlayerUtilityButton*> utilityButtons() const;
    bool wantsCompactDisplay() const { return compact_; }
    virtual void setWantsCompactDisplay(bool compact);
    void setPlaying(bool playing);
    bool isShowingPlaying() const { return playing_; }
    void updateAccessibilityValues(bool shuffle, bool repeatOne, bool repeatAll, bool liked);
    void setRepeatOneLook(bool repeatOne);
    void setTitleDimmed(bool dimmed);
    void setOutputDeviceName(const QString& name);
    QString outputDeviceName() const { return outputDeviceName_; }
    virtual void applyTheme();

protected:
    static void applyUtilityLook(PlayerUtilityButton* button);
    // Previous, play/pause and next, centred in the row.
    struct TransportSizes {
        double playSymbol;
        double skipSymbol;
        QSize button;
    };
    void addTransport(QBoxLayout* row, const TransportSizes& sizes) const;
    void changeEvent(QEvent* event) override;
    // The volume row's symbol; the bar's own speaker unless a surface shows the level.
    virtual QString volumeSymbolName() const { return QStringLiteral("speaker"); }
    QString shownVolumeSymbol() const { return shownVolumeSymbol_; }

    // Redraws the volume row's symbol and dims it and the device's name with the bar.
    void volumeBarDidUpdate();

private:

    MarqueeLabel* title_;
    QWidget* artistAlbum_;
    QToolButton* artist_;
    QToolButton* album_;
    QLabel* separator_;
    TransportControlButton* playPause_;
    TransportControlButton* previous_;
    TransportControlButton* next_;
    PlayerUtilityButton* menu_;
    PlayerUtilityButton* like_;
    PlayerUtilityButton* route_;
    PlayerUtilityButton* shuffle_;
    PlayerUtilityButton* repeat_;
    QWidget* volumeContainer_;
    QLabel* volumeImage_;
    QLabel* outputDevice_;
    ProgressSliderBar* volumeBar_;
    QString outputDeviceName_;
    QString shownVolumeSymbol_;
    bool compact_ = false;
    bool playing_ = false;
    bool dimmed_ = false;
};

} // namespace Tolva
