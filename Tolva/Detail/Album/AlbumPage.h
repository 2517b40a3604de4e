#pragma once

#include "Tolva/Detail/Album/ArtworkViewer.h"
#include "Tolva/Detail/DetailContext.h"
#include "Tolva/Detail/DetailSongRow.h"

#include "TolvaUI/Theme/Theme.h"


#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>

class QLabel;
class QToolButton;

namespace Tolva {

class AlbumHeaderView;
class Coalescer;
class DetailSongList;
class DetailSongsModel;
class LibraryMenuButton;
class PendingArtwork;

// One album: the header, one row per song in the album's order, its artwork blurred behind the page,
// and play and more buttons. Songs are read off the GUI thread, and read again (the album found anew
// by title and artist) when the library changes; only the newest read is shown. A double click or
// Return plays the album from the row. State lives on the GUI thread.
// An album of a nearby device's library (the context names the device) is never looked up here: its
// rows offer the device's files for download (a double click, Return or the row's button asks for one),
// songs this library has carry a check mark, read again off the GUI thread after each change of the
// library (a burst of changes once), and the page has no play button.
class AlbumPage : public QWidget, public CustomThemable {
    Q_OBJECT
public:
    // How far a pinch spreads over the header before the artwork opens.
    static constexpr double pinchOpenThreshold = 0.3;
    // A device's album reads the library's songs for its check marks at most this often (seconds).
    static constexpr double checksRereadDelay = 1.0;

    AlbumPage(AlbumPtr album, DetailContext context, QWidget* parent = nullptr);
    ~AlbumPage() override;

    const AlbumPtr& album() const { return album_; }
    AlbumHeaderView* header() const { return header_; }
    DetailSongList* list() const { return list_; }
    DetailSongsModel* model() const { return model_; }
    QToolButton* playButton() const { return playButton_; }
    LibraryMenuButton* menuButton() const { return menuButton_; }
    ArtworkViewer* viewer() const { return viewer_; }
    QImage artwork() const { return artwork_; }

    // Reads the album's songs again; a vanished album empties the page and says so.
    void reload();
    // The menu of a row's song (without the open-album item: this is the album).
    std::shared_ptr<VeskKitCore::Menu> rowMenu(int row) const;
    void openArtworkViewer();
    bool showsNearbyDevice() const;
    // Asks the device for the row's file; the user is told when no device is browsed any more.
    void downloadRow(int row);

    void themeDidChange() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void apply(AlbumPtr album, DetailSongRows rows);
    void loadArtwork();
    void setArtwork(const QImage& artwork);
    void playRow(int row);
    void actOnRow(int row);

    AlbumPtr album_;
    DetailContext context_;
    DetailSongsModel* model_;
    AlbumHeaderView* header_;
    DetailSongList* list_;
    QToolButton* playButton_;
    LibraryMenuButton* menuButton_;
    QLabel* vanishedLabel_;
    bool vanished_ = false; // the last read found the album gone
    QPointer<ArtworkViewer> viewer_;
    QImage artwork_;
    QImage backdrop_;
    std::unique_ptr<PendingArtwork> artworkRequest_;
    std::unique_ptr<Coalescer> checksReread_; // a device's album only
    std::uint64_t loadToken_ = 0;
    std::uint64_t backdropToken_ = 0;
    double pinchProgress_ = 0.0;
};

} // namespace Tolva
