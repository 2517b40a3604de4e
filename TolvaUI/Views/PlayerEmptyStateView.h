#pragma once

#include "TolvaUI/Theme/Theme.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QBoxLayout;
class QLabel;

namespace Tolva {

class HighlightEffectButton;

// What a player pane shows when it has nothing: an icon, a title, a body and action buttons (side by side
// for up to two, stacked for more).
class PlayerEmptyStateView : public QWidget, public CustomThemable {
public:
    struct Action {
        QString title;
        std::function<void()> action;
    };

    explicit PlayerEmptyStateView(QWidget* parent = nullptr);

    void setIcon(const QString& moduleImageName);
    void setTitle(const QString& title);
    void setBody(const QString& body);
    void setActions(std::vector<Action> actions);
    void setButtonPlatterColor(const std::optional<QColor>& color);

    void themeDidChange() override;

    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* bodyLabel() const { return bodyLabel_; }
    std::vector<HighlightEffectButton*> actionButtons() const;
    bool stacksActionsVertically() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuildActionButtons();
    void applyFonts();

    std::vector<Action> actions_;
    std::optional<QColor> buttonPlatter_;
    QString icon_;
    QLabel* iconView_;
    QLabel* titleLabel_;
    QLabel* bodyLabel_;
    QWidget* actionHost_;
    QBoxLayout* actionStack_;
};

} // namespace Tolva
