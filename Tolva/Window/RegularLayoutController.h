#pragma once

#include "Tolva/Common/WindowServices.h"

#include <QWidget>

class QDialog;

namespace Tolva {

class FloatingBarShadow;
class FullScreenArtwork;
class IdleInhibitor;
class PlayerBar;
class ProgressDisplay;
class ProgressFeeds;
class ProgressPanel;
class RegularContentViewController;
class WindowBackdrop;

// The regular layout: the content (sidebar, panes and inspector) above the player bar, the player part's
// bar when it provides one, all over the playing song's softened artwork. Files and folders dropped anywhere on it are imported in place; other dropped
// addresses are refused with a notice. The progress panel floats above the content's lower right corner.
// The full-screen artwork covers the content, the bar staying in sight; while it shows, the progress
// panel keeps out of sight and the screen saver is held off. GUI thread.
class RegularLayoutController : public QWidget {
    Q_OBJECT
public:
    explicit RegularLayoutController(WindowServices services, QWidget* parent = nullptr);

    RegularContentViewController* content() const { return content_; }
    WindowBackdrop* backdrop() const { return backdrop_; }
    // The placeholder bar, none when the player part provides the bar.
    PlayerBar* playerBar() const;
    QWidget* playerBarView() const { return playerBar_; }
    FloatingBarShadow* playerBarShadow() const { return barShadow_; }
    FullScreenArtwork* fullScreenArtwork() const { return fullScreenArtwork_; }
    const IdleInhibitor& idleInhibitor() const { return *idle_; }
    ProgressPanel* progressPanel() const { return progressPanel_; }
    ProgressDisplay* progressDisplay() const { return progressDisplay_; }
    ProgressFeeds* progressFeeds() const { return progressFeeds_; }

    // The drop's addresses: what it imports and refuses.
    void importDropped(const QList<QUrl>& urls);
    // The menu's Add to Playlist: a sheet over the window for the songs; none for no songs.
    QDialog* presentAddToPlaylist(const SongList& songs);
    // The list of files coming from nearby devices, over the window; none without the page.
    QWidget* presentTransfers();
    // The ways to add music, over the window; none without the page.
    QWidget* presentImportHelp();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The first-run look is written as the layout appears.
    void showEvent(QShowEvent* event) override;

private:
    // A window-modal dialog from its factory, deleted when it closes; none without a factory.
    QWidget* presentSheet(const std::function<QWidget*(const WindowServices&)>& factory);
    QWidget* makePlayerBar();
    WindowServices barServices() const;
    void fullScreenChanged(bool showing);
    void placeFullScreenArtwork();

    WindowServices services_;
    WindowBackdrop* backdrop_;
    RegularContentViewController* content_;
    QWidget* playerBar_;
    FloatingBarShadow* barShadow_ = nullptr;
    ProgressPanel* progressPanel_;
    ProgressDisplay* progressDisplay_;
    ProgressFeeds* progressFeeds_;
    FullScreenArtwork* fullScreenArtwork_;
    IdleInhibitor* idle_;
};

} // namespace Tolva
