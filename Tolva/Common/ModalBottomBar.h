#pragma once

#include "VeskKit/Views/NibLoadingView.h"

#include <QList>
#include <QString>

#include <functional>
#include <vector>

class QHBoxLayout;

namespace Tolva {

class HighlightEffectButton;

struct TolvaModalBottomBarAction {
    QString localizedTitle;
    std::function<void()> action;
};

// The row of large rounded buttons at the foot of the program's card modals. Each action becomes a
// button half the bar's width (less 10 points) that runs the action when clicked. GUI thread only.
class TolvaModalBottomBarView : public VeskKit::NibLoadingView {
    Q_OBJECT
public:
    explicit TolvaModalBottomBarView(QWidget* parent = nullptr);

    QHBoxLayout* stackView() const { return stackView_; }
    const std::vector<TolvaModalBottomBarAction>& actions() const { return actions_; }
    // Replaces the buttons.
    void setActions(std::vector<TolvaModalBottomBarAction> actions);
    QList<HighlightEffectButton*> buttons() const;

    static constexpr int buttonHeight = 40;

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reloadButtons();
    void updateButtonWidths();

    QHBoxLayout* stackView_ = nullptr;
    std::vector<TolvaModalBottomBarAction> actions_;
};

} // namespace Tolva
