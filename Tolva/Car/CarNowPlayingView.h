#pragma once

#include "Tolva/Car/CarServices.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QToolButton;

namespace Tolva::Car {

class CarNowPlayingTemplate;

// The now-playing page: the current song's artwork and texts, the transport (previous, play or pause,
// next), the template's buttons and its album button. Left and Right move the knob between the
// controls, Enter presses. GUI thread.
class CarNowPlayingView : public QWidget {
    Q_OBJECT
public:
    CarNowPlayingView(std::shared_ptr<CarPlayback> playback, CarArtworkSource artwork, QWidget* parent = nullptr);

    void setNowPlayingTemplate(std::shared_ptr<CarNowPlayingTemplate> page);
    // The song, the player or the buttons changed: texts, artwork and controls follow.
    void refresh();
    QString shownTitle() const;
    // Transport, then the template's buttons, then the album button, in knob order.
    std::vector<QToolButton*> controls() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* makeButton(const QString& name, std::function<void()> pressed);
    void layoutControls();
    QRect coverRect() const;

    std::shared_ptr<CarPlayback> playback_;
    CarArtworkSource artwork_;
    std::shared_ptr<CarNowPlayingTemplate> page_;
    SongPtr artworkSong_;
    QImage cover_;
    std::shared_ptr<ArtworkOperation> request_;
    QLabel* title_;
    QLabel* detail_;
    QToolButton* previous_;
    QToolButton* playPause_;
    QToolButton* next_;
    std::vector<QToolButton*> buttons_;
    QToolButton* album_;
    QMetaObject::Connection pageConnection_;
};

} // namespace Tolva::Car
