#pragma once

#include "Tolva/Detail/Album/HorizontalAlbumGridMetrics.h"
#include "Tolva/Detail/DetailContext.h"

#include <QAbstractScrollArea>

#include <cstdint>

namespace Tolva {

class EntityTilesModel;
class HorizontalAlbumTileDelegate;

// An artist's albums as a strip that scrolls sideways in pages of two by two (one row under four
// albums) and comes to rest on a column. A click opens an album (`DetailContext::openAlbum`), its
// tile's button plays it, the context-menu key or a right click shows its menu; arrows move between
// tiles and Return opens.
// A nearby device's albums (the context names the device) download from their button instead, which
// is off for an album without a file the device can send. GUI thread.
class HorizontalAlbumGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr double snapDelay = 0.15;

    HorizontalAlbumGrid(DetailContext context, QWidget* parent = nullptr);

    void setAlbums(AlbumList albums);
    const AlbumList& albums() const { return albums_; }
    // The width the tiles are sized from (the hosting list's); none: the strip's own.
    void setReferenceWidth(std::optional<double> width);
    HorizontalAlbumGridMetrics metrics() const;
    int gridHeight() const { return metrics().gridHeight(); }
    // The content offset: negative by the leading inset when the first album shows.
    double contentOffset() const;
    void setContentOffset(double offset);
    void snap();
    int currentIndex() const { return current_; }
    // The album under a point of the viewport, or -1.
    int indexAt(const QPoint& point) const;
    // What the tile's button does: plays the album, or asks the device for its files.
    void pressButton(int index);
    EntityTilesModel* model() const { return model_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateRange();
    QRect screenFrame(int index) const;
    void showMenu(int index, const QPoint& globalPosition);

    DetailContext context_;
    AlbumList albums_;
    EntityTilesModel* model_;
    HorizontalAlbumTileDelegate* delegate_;
    std::optional<double> referenceWidth_;
    int current_ = -1;
    std::uint64_t snapToken_ = 0;
};

} // namespace Tolva
