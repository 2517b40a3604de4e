#pragma once

#include "VeskKitCore/Defaults/Defaults.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace Tolva {

// The regular layout's up next column beside the panes: the songs to come, as the player's list shows
// them. Shown or hidden by View ▸ Show Up Next (its shortcut too); the choice is kept under "upNextVisible"
// and followed wherever it is changed. The list is made when the column first shows, so a hidden column
// follows no queue. GUI thread.
class UpNextColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr int columnWidth = 300;
    using MakeList = std::function<QWidget*()>;

    explicit UpNextColumn(MakeList makeList, QWidget* parent = nullptr);

    static const VeskKitCore::Defaults::Key& visibleKey();
    static bool storedVisible();

    bool isShowing() const { return showing_; }
    QWidget* list() const { return list_; }
    QLabel* titleLabel() const { return title_; }

    // Store the choice (announced once) and show or hide the column.
    void showColumn() { store(true); }
    void hideColumn() { store(false); }
    void toggle() { store(!showing_); }

signals:
    void showingChanged(bool showing);

private:
    void store(bool showing);
    void apply(bool showing);

    MakeList makeList_;
    QLabel* title_;
    QPointer<QWidget> list_;
    bool showing_ = false;
};

} // namespace Tolva
