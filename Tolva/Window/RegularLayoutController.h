#pragma once

#include "Tolva/Window/WindowServices.h"

#include <QWidget>

namespace Tolva {

class PlayerBar;
class ProgressFeeds;
class ProgressPanel;
class RegularContentViewController;

// The regular layout: the content (sidebar and panes) above the player bar. Files and folders dropped
// anywhere on it are imported in place; other dropped addresses are refused with a notice. The progress
// panel floats above the content's lower right corner. GUI thread.
class RegularLayoutController : public QWidget {
    Q_OBJECT
public:
    explicit RegularLayoutController(WindowServices services, QWidget* parent = nullptr);

    RegularContentViewController* content() const { return content_; }
    PlayerBar* playerBar() const { return playerBar_; }
    ProgressPanel* progressPanel() const { return progressPanel_; }
    ProgressFeeds* progressFeeds() const { return progressFeeds_; }

    // The drop's addresses: what it imports and refuses.
    void importDropped(const QList<QUrl>& urls);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    WindowServices services_;
    RegularContentViewController* content_;
    PlayerBar* playerBar_;
    ProgressPanel* progressPanel_;
    ProgressFeeds* progressFeeds_;
};

} // namespace Tolva
