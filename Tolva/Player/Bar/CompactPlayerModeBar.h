#pragma once

#include <QWidget>

namespace Tolva {

class PlayerUtilityButton;

// The row of three buttons at the foot of the expanded compact player: up next at the left, close in
// the middle, lyrics at the right. It only holds them and gives them the theme's colours; the secondary
// modes give them their labels, actions and selection. GUI thread only.
class CompactPlayerModeBar : public QWidget {
    Q_OBJECT
public:
    explicit CompactPlayerModeBar(QWidget* parent = nullptr);

    PlayerUtilityButton* leftButton() const { return left_; }
    PlayerUtilityButton* middleButton() const { return middle_; }
    PlayerUtilityButton* rightButton() const { return right_; }
    void applyTheme();
    static constexpr int barHeight = 60;

protected:
    void changeEvent(QEvent* event) override;

private:
    PlayerUtilityButton* left_;
    PlayerUtilityButton* middle_;
    PlayerUtilityButton* right_;
};

} // namespace Tolva
