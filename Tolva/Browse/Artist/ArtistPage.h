#pragma once

#include "Tolva/Browse/Lists/LibraryTableDataProvider.h"
#include "Tolva/Common/WindowServices.h"

#include "TolvaUI/Focus/FocusNavigable.h"
#include "TolvaUI/Views/ElidedLabel.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QLabel;
class QListView;
class QPushButton;

namespace Tolva {

class AlbumGridModel;
class HorizontalAlbumTileDelegate;
class LibraryListPane;

// The songs of one artist, read again from the library at every load; the subtitle is the album alone.
class ArtistSongsDataProvider : public LibraryTableDataProvider {
public:
    // `fetch` runs off the GUI thread and answers the artist as the library knows it now, or none.
    explicit ArtistSongsDataProvider(std::function<ArtistPtr()> fetch);
    bool isIndexed() const override { return false; }
    // "Song" for one, else "Songs" followed by two spaces and the count.
    QString title() const override;
    QString countText() const override;
    ProviderContent load(const BrowsableLibrary& library) const override;

protected:
    ProviderRowTexts makeTexts(const MediaEntity& entity) const override;

private:
    std::function<ArtistPtr()> fetch_;
};

// One artist's page: a strip of its albums (two rows from four albums on, "See All" from three) over
// its songs. The play button plays its one album or shuffles all its songs. Every change of the
// library reads the artist again by name; an artist gone from the library leaves an empty page. As a
// keyboard column of the window its items are its albums (section 0, by place in the strip) and then its
// songs (section 1 on): Left and Right move along the strip's line, Up and Down between its lines and on
// into the songs and back; a chosen album leaves no song chosen, and a chosen song no album.
class ArtistPage : public QWidget, public FocusNavigable {
    Q_OBJECT
public:
    ArtistPage(const ArtistPtr& artist, WindowServices services, QWidget* parent = nullptr);
    ~ArtistPage() override;

    static constexpr int tileHeight = 200;
    // The strip's height for a number of albums: none, one row, or two rows from four albums on.
    static int stripHeight(int albumCount);
    // The album header: "Album" or "Albums", two spaces and the count; empty for none.
    static QString albumsHeader(int albumCount);

    void reload();
    void playOrShuffle();

    void addToQueue();
    void showAllAlbums();

    const ArtistPtr& artist() const { return artist_; }
    // Same artist (by name) as another page, or both without one.
    bool isSameContent(const QWidget* other) const;
    QLabel* titleLabel() const { return title_; }
    QPushButton* playButton() const { return play_; }
    QPushButton* queueButton() const { return queue_; }
    QPushButton* seeAllButton() const { return seeAll_; }
    QLabel* albumsLabel() const { return albumsHeader_; }
    QListView* albumStrip() const { return strip_; }
    AlbumGridModel* albumModel() const { return albums_; }
    LibraryListPane* songs() const { return songs_; }

    bool activateFocusedItem() override;
    // The album the keyboard rests on opens in the next pane; a song is not played by resting on it.
    void previewFocusedItem() override;
    std::optional<FocusPath> focusedIndexPath() const override;
    void requestFocusAt(const FocusPath& path, bool animated) override;
    void setFocusColumnActive(bool active) override;
    std::vector<MediaEntityPtr> focusedEntities() const override;
    std::optional<FocusPath> firstFocusableIndexPath() const override;
    std::optional<FocusPath> indexPathForTypeAheadMatching(const QString& text, const std::optional<FocusPath>& after) const override;
    std::optional<FocusPath> indexPathSteppingFrom(const std::optional<FocusPath>& from, int by) const override;
    // The place of the album chosen in the strip; none while no album is.
    std::optional<int> selectedAlbum() const;

protected:
    // Up and Down in the strip, and Up from the first song, step through the page as one column.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(const ArtistPtr& artist);
    void openAlbum(int row);
    // How many places apart two albums side by side stand: two lines from four albums on.
    int stripStride() const;
    // The page's path of a path of its songs, and back.
    static FocusPath pagePath(const FocusPath& songPath) { return {songPath.section + 1, songPath.row}; }
    static FocusPath songPath(const FocusPath& pagePath) { return {pagePath.section - 1, pagePath.row}; }
    // Moves the keyboard one step up or down, through the window's focus manager when it follows this page.
    void step(int by);

    ArtistPtr artist_;
    WindowServices services_;
    ElidedLabel* title_;
    QPushButton* play_;
    QPushButton* queue_;
    QLabel* albumsHeader_;
    QPushButton* seeAll_;
    QListView* strip_;
    AlbumGridModel* albums_;
    HorizontalAlbumTileDelegate* tiles_;
    LibraryListPane* songs_;
    std::uint64_t loadToken_ = 0;
};

} // namespace Tolva
