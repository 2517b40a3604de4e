#pragma once

#include "TolvaUI/Cells/LibraryRowDelegate.h"

namespace Tolva {

// The song row of an album page: track number, title, duration, and the now-playing indicator in the
// action button's place.
class AlbumSongCellDelegate : public LibraryRowDelegate {
    Q_OBJECT
public:
    explicit AlbumSongCellDelegate(QObject* parent = nullptr);
    double rowHeight() const override;
    double containerCornerRadius() const override;

protected:
    void applyFonts() override;
    RowState rowState(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    double leadingTextWidth() const override { return 22.0; }
    double trailingTextWidth() const override { return 44.0; }
    void paintLeading(QPainter& painter, const RowGeometry& geometry, const QModelIndex& index,
                      const RowColors& colors) const override;
    void paintTrailing(QPainter& painter, const RowGeometry& geometry, const QModelIndex& index,
                       const RowColors& colors) const override;

private:
    QFont numberFont_;
};

} // namespace Tolva
