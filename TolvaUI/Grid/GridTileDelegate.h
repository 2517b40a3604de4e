#pragma once

#include "TolvaUI/Cells/ActionButtonPress.h"
#include "TolvaUI/Cells/ArtworkFade.h"
#include "TolvaUI/Cells/CellActionButton.h"
#include "TolvaUI/Cells/RowAnimationClock.h"
#include "TolvaUI/Cells/RowAppearance.h"
#include "TolvaUI/Grid/CoverFlowLabelFade.h"
#include "TolvaUI/Grid/CoverFlowMotion.h"
#include "TolvaUI/Theme/Theme.h"

#include "VeskKitCore/Notifications/ChangeSignal.h"

#include <QCache>
#include <QFont>
#include <QImage>
#include <QStyledItemDelegate>

namespace Tolva {

class SpinnerTurns;

// Where the parts of one tile go.
struct TileGeometry {
    QRectF tile;
    QRectF artwork;
    QRectF title;
    QRectF subtitle;
    QRectF badges;
    QRectF button;
};

// The library tile: a rounded selection background following selection and the focus column, title and
// subtitle, badges, a play button, and a loading state. Subclasses place the artwork.
class GridTileDelegate : public QStyledItemDelegate, public Themable {
    Q_OBJECT
public:
    explicit GridTileDelegate(QObject* parent = nullptr);

    void themeDidChange() override {}
    bool isFocusColumnActive() const { return focusColumnActive_; }
    void setFocusColumnActive(bool active) { focusColumnActive_ = active; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    virtual TileGeometry geometry(const QRectF& rect, const QModelIndex& index) const = 0;
    TileColors colors(const QStyleOptionViewItem& option) const;
    // The selection's fill: the tile down to a little below its texts, whatever height its row gives it.
    QRectF selectionRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    virtual double selectionCornerRadius() const;

Q_SIGNALS:
    void actionButtonTapped(const QModelIndex& index);

protected:
    // One tile drawn flat into the rectangle; cover flow draws it through its transform.
    virtual void paintTile(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    virtual void paintArtwork(QPainter& painter, const TileGeometry& geometry, const QModelIndex& index) const;
    // Answers the bottom of what it drew.
    virtual double paintTexts(QPainter& painter, const TileGeometry& geometry, const QModelIndex& index,
                              const TileColors& colors, double titleAlpha, double subtitleAlpha) const;
    virtual CellActionButton::VisualStyle buttonStyle() const { return CellActionButton::VisualStyle::overArtwork; }
    virtual CellActionButton::Kind defaultButtonKind() const { return CellActionButton::Kind::play; }
    virtual int titleLines() const { return 2; }
    virtual void applyFonts() {}
    void paintButton(QPainter& painter, const QRectF& frame, const QModelIndex& index) const;
    // The artwork's opacity over the placeholder in this paint (1 when nothing fades).
    double artworkOpacity(const QModelIndex& index, qint64 artworkKey) const { return fade_.opacity(index, artworkKey); }

    QFont titleFont_;
    QFont subtitleFont_;
    mutable RowAnimationClock clock_;

private:
    // Artwork that arrives after a tile's first paint fades in.
    mutable ArtworkFade fade_{clock_};
    bool focusColumnActive_ = true;
    ActionButtonPress press_;
    SpinnerTurns* spinners_; // waiting buttons and loading tiles turn while drawn
    VeskKitCore::ScopedConnection contentSizeObservation_;
};

// The album tile of grids and of the cover-flow browser.
class AlbumGridCellDelegate : public GridTileDelegate {
    Q_OBJECT
public:
    explicit AlbumGridCellDelegate(QObject* parent = nullptr);

    int numberOfLines() const { return numberOfLines_; }
    // 1 line uses 15 pt medium, 2 lines 13 pt regular, other counts 11 pt medium.
    void setNumberOfLines(int lines);
    double artworkSide() const { return artworkSide_; }
    void setArtworkSide(double side) { artworkSide_ = side; }

    static bool alwaysShowCoverFlowLabel();
    static void setAlwaysShowCoverFlowLabel(bool show);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    TileGeometry geometry(const QRectF& rect, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    double selectionCornerRadius() const override;

protected:
    void applyFonts() override;
    int titleLines() const override { return numberOfLines_ <= 0 ? 3 : numberOfLines_; }

private:
    int numberOfLines_ = 2;
    double artworkSide_;
    mutable CoverFlowMotion coverFlowMotion_{clock_};
    mutable CoverFlowLabelFade labelFade_{clock_};
    // Flat tiles of covers away from the centre, at rest, kept while they move past: drawing each anew
    // every frame cost most of a frame. Keyed by everything the flat tile shows.
    mutable QCache<QString, QImage> flatTiles_{24};
};

// The album tile of horizontal strips: raised artwork, the action button on its corner, a two-line
// title and a badge column beside it.
class HorizontalAlbumTileDelegate : public GridTileDelegate {
    Q_OBJECT
public:
    explicit HorizontalAlbumTileDelegate(QObject* parent = nullptr);

    QSize cellSize() const { return cellSize_; }
    void setCellSize(const QSize& size) { cellSize_ = size; }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    TileGeometry geometry(const QRectF& rect, const QModelIndex& index) const override;
    double selectionCornerRadius() const override { return 10.0; }

protected:
    void applyFonts() override;
    CellActionButton::Kind defaultButtonKind() const override { return CellActionButton::Kind::add; }
    void paintArtwork(QPainter& painter, const TileGeometry& geometry, const QModelIndex& index) const override;
    double paintTexts(QPainter& painter, const TileGeometry& geometry, const QModelIndex& index, const TileColors& colors,
                    double titleAlpha, double subtitleAlpha) const override;

private:
    QSize cellSize_{150, 200};
};

} // namespace Tolva
