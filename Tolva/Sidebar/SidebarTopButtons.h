#pragma once

#include "TolvaCore/Shell/MenuCommand.h"
#include "TolvaUI/Theme/Theme.h"

#include <QWidget>

#include <functional>

class QToolButton;

namespace Tolva {

// The two round buttons above the sidebar: search and shuffle all, running the menu's commands. Both take
// the keyboard focus by Tab. GUI thread.
class SidebarTopButtons : public QWidget, public Themable {
    Q_OBJECT
public:
    explicit SidebarTopButtons(std::function<void(MenuCommand)> perform, QWidget* parent = nullptr);

    QToolButton* searchButton() const { return search_; }
    QToolButton* shuffleButton() const { return shuffle_; }

    // Below this width of the sidebar the shuffle button is hidden: the search button stays.
    static constexpr int shuffleMinimumWidth = 172;
    void setAvailableWidth(int width);

    void themeDidChange() override;

private:
    QToolButton* addButton(MenuCommand command, const QString& text);

    std::function<void(MenuCommand)> perform_;
    QToolButton* search_;
    QToolButton* shuffle_;
};

} // namespace Tolva
