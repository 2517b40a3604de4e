/*
 * Paints the leading artwork of library rows and sets up the song, artist and folder rows built on
 * it. For each paint the base class calls back into the overrides here with the row's geometry and
 * colours. The leading part asks the fade how opaque the artwork is and puts the placeholder
 * beneath it until it is fully opaque. Placeholders other than the album cover are drawn once into
 * a pixmap and reused while their key stays the same. The fade, its clock and that cache are
 * mutable, because painting is const.
 */
#include "TolvaUI/Cells/ImageRowDelegate.h"

#include "TolvaUI/Cells/CellPainting.h"
#include "TolvaUI/Cells/CellRoles.h"
#include "TolvaUI/Design/DesignConstants.h"
#include "TolvaUI/Design/TypeStyles.h"
#include "TolvaUI/Text/DisplayUtilities.h"
#include "TolvaUI/Theme/DeviceTraits.h"

#include <QPainter>

namespace Tolva {

ImageRowDelegate::ImageRowDelegate(QObject* parent)
    : LibraryRowDelegate(parent),
      imageHeight_(Artwork::standardCell().size.height()),
      imageCornerRadius_(Artwork::standardCell().cornerRadius)
{
}

void ImageRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Comes before the base class paints, because fade_ is built on this clock and is read in
    // paintLeading.
    clock_.paintingIn(option.widget);
    LibraryRowDelegate::paint(painter, option, index);
}

void ImageRowDelegate::paintLeading(QPainter& painter, const RowGeometry& g, const QModelIndex& index, const RowColors&) const
{
    const QPixmap artwork = CellPainting::artworkPixmap(index);
    const QColor border = suppressImageBorder_ ? QColor(Qt::transparent) : theme().colors.separator;
    const double opacity = fade_.opacity(index, artwork.isNull() ? 0 : artwork.cacheKey());
    // During a fade the placeholder is painted at full strength first and the artwork over it, so
    // at an opacity of 0.3 the placeholder still shows through.
    if (artwork.isNull() || opacity < 1.0)
        paintPlaceholder(painter, g.image, border);
    if (!artwork.isNull()) {
        if (opacity < 1.0)
            painter.setOpacity(painter.opacity() * opacity);
        CellPainting::drawArtwork(painter, g.image, artwork, imageCornerRadius_, border);
    }
}

void ImageRowDelegate::paintPlaceholder(QPainter& painter, const QRectF& rect, const QColor& border) const
{
    // A cover's placeholder is drawn whole, in the theme's colours, as the album tiles draw it.
    if (placeholder_ == QLatin1String("placeholder-artwork")) {
        CellPainting::drawArtwork(painter, rect, Placeholders::artworkPixmap(rect.size(), CellPainting::scaleOf(painter)), imageCornerRadius_, border);
        return;
    }
    const Theme current = theme();
    // A faint platter with the template image in the contrast colour, drawn once per size and theme.
    const PlaceholderKey key{placeholder_, rect.width(), imageCornerRadius_, current.colors.contrast.rgba(),
                             current.colors.separator.rgba(), suppressImageBorder_, CellPainting::scaleOf(painter)};
    // A new key inserts a null pixmap, which the test below takes as not drawn yet; the reference
    // then fills that entry in place.
    QPixmap& cached = placeholderCache_[key];
    if (cached.isNull()) {
        const double scale = CellPainting::scaleOf(painter);
        // The canvas is sized in device pixels, so a 40 by 40 rectangle at scale 2 gets 80 by 80.
        // With the ratio set on it, the drawing below keeps to logical coordinates.
        QImage canvas((rect.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        canvas.setDevicePixelRatio(scale);
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF local(QPointF(0, 0), rect.size());
        QColor platter = current.colors.contrast;
        platter.setAlphaF(0.06f);
        // The mask 15 is 1 + 2 + 4 + 8, all four corners.
        CellPainting::fillRoundedRect(p, local, imageCornerRadius_, 15, platter);
        QColor tint = current.colors.contrast;
        tint.setAlphaF(0.35f);
        CellPainting::drawModuleImage(p, local, placeholder_, local.size() * 0.6, tint);
        if (border.alpha() > 0) {
            p.setPen(QPen(border, 1.0 / scale));
            p.setBrush(Qt::NoBrush);
            // The pen is one device pixel wide and centred on its path, so half a pixel of inset
            // keeps the whole stroke on the canvas. At scale 2 the pen is 0.5 wide and the inset
            // 0.25.
            const double h = 0.5 / scale;
            p.drawRoundedRect(local.adjusted(h, h, -h, -h), imageCornerRadius_, imageCornerRadius_);
        }
        p.end();
        cached = QPixmap::fromImage(canvas);
        cached.setDevicePixelRatio(scale);
    }
    painter.drawPixmap(rect.topLeft(), cached);
}

MediaCellDelegate::MediaCellDelegate(QObject* parent) : ImageRowDelegate(parent)
{
    // A virtual call would not reach a subclass from here, so a subclass with other fonts must
    // apply them in its own constructor.
    MediaCellDelegate::applyFonts();
}

void MediaCellDelegate::applyFonts()
{
    setFontsFromStyles(TypeStyles::medium11(), TypeStyles::regular11());
}

bool MediaCellDelegate::showsChevron(const QModelIndex& index) const
{
    return index.data(CellRoles::showsDisclosureIndicator).toBool();
}

void MediaCellDelegate::paintTrailing(QPainter& painter, const RowGeometry& g, const QModelIndex& index,
                                      const RowColors& colors) const
{
    if (!g.chevron.isEmpty()) {
        const bool selected = colors.emphasised || colors.softSelected;
        CellPainting::drawModuleImage(painter, g.chevron, QStringLiteral("chevron.forward"), QSizeF(9, 9),
                                      selected && colors.emphasised ? QColor(Qt::white) : theme().colors.text.tertiary);
    }
    if (g.button.isEmpty())
        return;
    // The indicator and the button share one rectangle, so the indicator goes first and the button
    // is painted only when it reports false.
    if (displaysNowPlaying_ && paintNowPlaying(painter, g.button, index))
        return;
    if (showsActionButton(index))
        paintActionButtonOf(painter, g.button, index, colors.buttonStyle);
}

ArtistRowDelegate::ArtistRowDelegate(QObject* parent) : ImageRowDelegate(parent)
{
    setPlaceholderImage(QStringLiteral("placeholder-artist"));
    const Artwork artwork = Artwork::artistCell();
    setImageHeight(artwork.size.height());
    setImageCornerRadius(artwork.cornerRadius);
    if (DeviceTraits::current().isDesktop) {
        setLeftInset(5.0);
        setRightInset(5.0);
    } else {
        setLeftInset(10.0);
        setRightInset(10.0);
    }
    ArtistRowDelegate::applyFonts();
}

void ArtistRowDelegate::applyFonts()
{
    setFontsFromStyles(TypeStyles::regular13(), TypeStyles::regular11());
}

double ArtistRowDelegate::rowHeight() const
{
    // Follows the current image height, so a later setImageHeight changes the row as well: 48
    // gives 60.
    return imageHeight() + 12.0;
}

double ArtistRowDelegate::containerCornerRadius() const
{
    return imageCornerRadius() + 5.0;
}

FolderCellDelegate::FolderCellDelegate(QObject* parent) : ImageRowDelegate(parent)
{
    setSuppressImageBorder(true);
    // The folder symbol is an ordinary placeholder, so it takes the cached platter path and shows
    // as long as the model gives no artwork.
    setPlaceholderImage(QStringLiteral("folder.fill"));
    const Artwork artwork = Artwork::artistCell();
    setImageHeight(artwork.size.height());
    setImageCornerRadius(artwork.cornerRadius);
    FolderCellDelegate::applyFonts();
}

void FolderCellDelegate::applyFonts()
{
    setFontsFromStyles(TypeStyles::regular13(), TypeStyles::regular11());
}

double FolderCellDelegate::rowHeight() const
{
    return imageHeight() + 12.0;
}

double FolderCellDelegate::containerCornerRadius() const
{
    return imageCornerRadius() + 5.0;
}

QString FolderCellDelegate::folderSubtitle(long long songCount, long long folderCount)
{
    const QString songs = DisplayUtilities::songsString(songCount);
    const QString folders = DisplayUtilities::foldersString(folderCount);
    // With 3 songs and 2 folders both texts are joined; with 0 and 2 only the folders show. With 3
    // and 0, or 0 and 0, the songs text is left.
    if (songCount > 0 && folderCount > 0)
        return songs + QStringLiteral(" \u00B7 ") + folders;
    if (songCount <= 0 && folderCount > 0)
        return folders;
    return songs;
}

QString FolderCellDelegate::subtitleText(const QModelIndex& index) const
{
    // A count the model does not give converts to 0 and so reads as none.
    return folderSubtitle(index.data(CellRoles::songCount).toLongLong(), index.data(CellRoles::folderCount).toLongLong());
}

} // namespace Tolva
