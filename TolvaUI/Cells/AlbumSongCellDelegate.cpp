/*
 * Styles the shared library row for a song within an album: its own fonts, row height and corner
 * radius, the track number in the leading text area and the duration in the trailing one. The base
 * class supplies the row state and its own trailing painting; the overrides here adjust that state
 * or paint before the base does.
 */
#include "TolvaUI/Cells/AlbumSongCellDelegate.h"

#include "TolvaUI/Cells/CellPainting.h"
#include "TolvaUI/Cells/CellRoles.h"
#include "TolvaUI/Design/TypeStyles.h"
#include "TolvaUI/Theme/DeviceTraits.h"

#include <QPainter>

namespace Tolva {

AlbumSongCellDelegate::AlbumSongCellDelegate(QObject* parent) : LibraryRowDelegate(parent)
{
    // The qualified name fixes the call to this class's version; a subclass that wants other fonts
    // must apply them in its own constructor.
    AlbumSongCellDelegate::applyFonts();
}

void AlbumSongCellDelegate::applyFonts()
{
    setFontsFromStyles(TypeStyles::regular13(), TypeStyles::regular11());
    numberFont_ = TypeStyles::regular11().font();
}

double AlbumSongCellDelegate::rowHeight() const
{
    return DeviceTraits::current().isDesktop ? 36.0 : 48.0;
}

double AlbumSongCellDelegate::containerCornerRadius() const
{
    return DeviceTraits::current().isDesktop ? 12.0 : 16.0;
}

RowState AlbumSongCellDelegate::rowState(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The base fills the state first; here only the two preferred background colours are replaced.
    RowState state = LibraryRowDelegate::rowState(option, index);
    const Theme current = theme();
    QColor alternate = current.colors.primary;
    alternate.setAlphaF(current.isDark() ? 0.24f : 0.42f);
    state.preferredAlternateBackgroundColor = alternate;
    // The table's own background shows behind the container.
    state.preferredBaseBackgroundColor = QColor(Qt::transparent);
    return state;
}

void AlbumSongCellDelegate::paintLeading(QPainter& painter, const RowGeometry& g, const QModelIndex& index,
                                         const RowColors& colors) const
{
    const QColor color = colors.emphasised ? QColor(Qt::white) : theme().colors.text.tertiary;
    CellPainting::drawElidedText(painter, g.leadingText, index.data(CellRoles::trackNumber).toString(), numberFont_, color,
                                 Qt::AlignRight | Qt::AlignVCenter);
}

void AlbumSongCellDelegate::paintTrailing(QPainter& painter, const RowGeometry& g, const QModelIndex& index,
                                          const RowColors& colors) const
{
    const QColor color = colors.emphasised ? QColor(Qt::white) : theme().colors.text.tertiary;
    CellPainting::drawElidedText(painter, g.trailingText, index.data(CellRoles::duration).toString(), numberFont_, color,
                                 Qt::AlignRight | Qt::AlignVCenter);
    // The base paints last, so whatever it draws here lies over the duration.
    LibraryRowDelegate::paintTrailing(painter, g, index, colors);
}

} // namespace Tolva
