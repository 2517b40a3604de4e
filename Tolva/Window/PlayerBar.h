#pragma once

#include "TolvaCore/Shell/MenuCommand.h"

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace Tolva {

// The regular layout's player bar until the player interface takes its place: previous, play/pause and
// next run the menu's commands, and the song playing is named. GUI thread only.
class PlayerBar : public QWidget {
    Q_OBJECT
public:
    explicit PlayerBar(std::function<void(MenuCommand)> perform, QWidget* parent = nullptr);

    void setNowPlaying(const QString& title, const QString& artist, bool playing);
    QString nowPlayingText() const;
    QToolButton* button(MenuCommand command) const;

private:
    QToolButton* addButton(MenuCommand command, const QString& icon, const QString& text);

    std::function<void(MenuCommand)> perform_;
    QLabel* title_;
    QToolButton* playPause_ = nullptr;
};

} // namespace Tolva
