/*
 * Paints library tiles into item-view cells and turns presses on a tile's corner button into a
 * signal. A subclass's geometry() splits the cell into artwork, text, badge and button areas, and
 * both painting and hit testing read that split, so the drawn button and the reacting one
 * coincide. The usual path runs from paint() through paintTile() to the artwork, button and text
 * steps. An album tile whose index carries cover-flow attributes leaves that path: it is drawn
 * flat into an image, which is then drawn through a transform. Fades and motions share one clock,
 * which learns the widget before they are asked for values.
 */
#include "TolvaUI/Grid/GridTileDelegate.h"

#include "TolvaUI/Cells/ActionButtonPainter.h"
#include "TolvaUI/Cells/CellPainting.h"
#include "TolvaUI/Cells/CellRoles.h"
#include "TolvaUI/Cells/SpinnerTurns.h"
#include "TolvaUI/Design/DesignConstants.h"
#include "TolvaUI/Design/TypeStyles.h"
#include "TolvaUI/Grid/CoverFlow.h"
#include "TolvaUI/Resources/Glow.h"
#include "TolvaUI/Theme/DeviceTraits.h"

#include "VeskKitCore/Graphics/ImageHelpers.h"
#include "VeskKitCoreUI/ContentSizeCategory.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>

namespace Tolva {

namespace {
// An unset role gives an invalid QVariant and takes the fallback, which is different from a stored
// false. Callers use this for hasActionButton and isActionButtonEnabled: a model that sets neither
// gets an enabled button.
bool flag(const QModelIndex& index, int role, bool fallback = false)
{
    const QVariant value = index.data(role);
    return value.isValid() ? value.toBool() : fallback;
}

// One value for the whole process, shared by the album delegates. Setting it requests no repaint,
// so a tile takes it up the next time it is painted.
bool alwaysShowLabel = false;
} // namespace

GridTileDelegate::GridTileDelegate(QObject* parent) : QStyledItemDelegate(parent), spinners_(new SpinnerTurns(this))
{
    // A size change reaches the subclass's fonts through the virtual applyFonts(). The first call
    // is left to the subclass constructors, because a virtual call made while this constructor
    // runs would not reach their overrides.
    contentSizeObservation_ = VeskKitCore::observeContentSizeCategory(this, [this] { applyFonts(); });
}

double GridTileDelegate::selectionCornerRadius() const
{
    // In the album geometry the selection's edge lies 5 outside the artwork, so a radius larger by
    // 5 keeps the two curves concentric: artwork corners of 4 would give 9.
    return Artwork::albumCell().cornerRadius + 5.0;
}

TileColors GridTileDelegate::colors(const QStyleOptionViewItem& option) const
{
    const bool desktop = DeviceTraits::current().isDesktop;
    // On a desktop the focus state is dropped here, so keyboard focus alone does not change a
    // tile's colours there.
    const bool focused = option.state.testFlag(QStyle::State_HasFocus) && !desktop;
    return tileColors(option.state.testFlag(QStyle::State_Selected), focused, option.state.testFlag(QStyle::State_Sunken),
                      focusColumnActive_, Theme::current(), desktop);
}

void GridTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    clock_.paintingIn(option.widget);
    painter->save();
    paintTile(*painter, option, index);
    painter->restore();
}

void GridTileDelegate::paintTile(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const TileColors tile = colors(option);
    const TileGeometry g = geometry(QRectF(option.rect), index);
    // A transparent selection skips the fill and also the extra text layout that selectionRect()
    // does to find its height.
    if (tile.selection.alpha() > 0)
        CellPainting::fillRoundedRect(painter, selectionRect(option, index), selectionCornerRadius(), 15, tile.selection);
    const bool loading = flag(index, CellRoles::isLoading);
    // The selection is already drawn and keeps its full strength; artwork, button and texts are
    // dimmed. This works because those steps multiply their own opacity into the painter's instead
    // of replacing it.
    if (loading)
        painter.setOpacity(0.3);
    paintArtwork(painter, g, index);
    if (flag(index, CellRoles::hasActionButton, true))
        paintButton(painter, g.button, index);
    paintTexts(painter, g, index, tile, 1.0, 1.0);
    if (loading) {
        // Back to full opacity, so the spinner stands out from the dimmed tile. Its rectangle
        // reaches 10 each way from the artwork's centre, matching the 10.0 passed to
        // drawSpinner().
        painter.setOpacity(1.0);
        const QRectF spinner(g.artwork.center() - QPointF(10, 10), QSizeF(20, 20));
        CellPainting::drawSpinner(painter, g.artwork.center(), Theme::current().colors.text.primary, 10.0, spinners_->drawn(painter, spinner));
    }
}

QRectF GridTileDelegate::selectionRect(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const TileGeometry g = geometry(QRectF(option.rect), index);
    // The texts are laid out once unseen to learn how far down they reach.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    // What lands in the one-pixel image is thrown away; the returned bottom is what counts. Going
    // through the virtual paintTexts() keeps the measurement in step with whatever a subclass
    // really draws.
    QPainter measuring(&scratch);
    const double textBottom = paintTexts(measuring, g, index, colors(option), 1.0, 1.0);
    QRectF rect = g.tile;
    // The fill ends 5 below the texts, but no higher than 5 below the artwork and no lower than
    // the tile. With the artwork ending at 165 and the tile at 230, texts ending at 190 give 195
    // and texts ending at 228 give 230. std::clamp needs its bounds in order, so the tile must
    // reach at least 5 below the artwork.
    rect.setBottom(std::clamp(textBottom + 5.0, g.artwork.bottom() + 5.0, g.tile.bottom()));
    return rect;
}

void GridTileDelegate::paintArtwork(QPainter& painter, const TileGeometry& g, const QModelIndex& index) const
{
    const QPixmap artwork = CellPainting::artworkPixmap(index);
    const double radius = Artwork::albumCell().cornerRadius;
    const QColor border = Theme::current().colors.separator;
    // The fade is asked even when there is no artwork, with key 0, so that it has seen the empty
    // tile before a pixmap arrives. The pixmap's cache key changes with its content and so tells
    // one artwork from another.
    const double opacity = fade_.opacity(index, artwork.isNull() ? 0 : artwork.cacheKey());
    // The placeholder stays underneath while the artwork is still partly transparent, and is left
    // out once the artwork covers it fully.
    if (artwork.isNull() || opacity < 1.0) {
        const QPixmap placeholder = Placeholders::artworkPixmap(g.artwork.size(), CellPainting::scaleOf(painter));
        CellPainting::drawArtwork(painter, g.artwork, placeholder, radius, border);
    }
    if (artwork.isNull())
        return;
    // The fade multiplies the opacity the caller set: half way through a fade, a loading tile
    // dimmed to 0.3 draws its artwork at 0.15. The caller's value is put back afterwards because
    // the button and texts still depend on it.
    const double shownOpacity = painter.opacity();
    if (opacity < 1.0)
        painter.setOpacity(shownOpacity * opacity);
    CellPainting::drawArtwork(painter, g.artwork, artwork, radius, border);
    if (opacity < 1.0)
        painter.setOpacity(shownOpacity);
}

// Badges come first, since the title gets the width they leave, and the subtitle last, since its
// place depends on how many lines the title took. The result is the bottom of the lowest text,
// which selectionRect() uses.
double GridTileDelegate::paintTexts(QPainter& painter, const TileGeometry& g, const QModelIndex& index,
                                    const TileColors& colors, double titleAlpha, double subtitleAlpha) const
{
    const double opacity = painter.opacity();
    const bool liked = flag(index, CellRoles::isLiked);
    const bool skipped = flag(index, CellRoles::isSkipped);
    const bool checked = flag(index, CellRoles::isChecked);
    QRectF titleRect = g.title;
    if (liked || skipped || checked) {
        const double used = CellPainting::drawBadges(painter, QRectF(g.title.left(), g.title.top(), 60.0,
                                                                     QFontMetricsF(titleFont_).height()),
                                                     liked, skipped, checked, colors.badgeTint, 10.0);
        // The title starts after the badges with a gap of 2: badges that use 24 move its left edge
        // by 26 and make it wrap that much earlier.
        titleRect.setLeft(titleRect.left() + used + 2.0);
    }
    painter.setOpacity(opacity * titleAlpha);
    const double used = CellPainting::drawWrappedText(painter, titleRect, index.data(CellRoles::title).toString(), titleFont_, colors.title,
                                  titleLines(), painter.layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    const QString subtitle = index.data(CellRoles::subtitle).toString();
    painter.setOpacity(opacity * subtitleAlpha);
    // The subtitle follows the lines the title used.
    const double titleBottom = g.title.top() + std::max(used, QFontMetricsF(titleFont_).height());
    // The shift is zero or negative, so the subtitle can move up but not down. If a two-line title
    // area runs from 100 to 132 and the title uses one line of 16, the subtitle moves from 132 to
    // 116. An empty title still counts as one line.
    const QRectF subtitleRect = g.subtitle.translated(0, std::min(0.0, titleBottom - g.subtitle.top()));
    const bool drawsSubtitle = !subtitle.isEmpty() && !g.subtitle.isEmpty();
    if (drawsSubtitle)
        CellPainting::drawElidedText(painter, subtitleRect, subtitle, subtitleFont_, colors.subtitle, Qt::AlignLeft | Qt::AlignTop);
    painter.setOpacity(opacity);
    return drawsSubtitle ? subtitleRect.bottom() : titleBottom;
}

// The button shows one of two things: a spinner while its action is waiting, or the button itself
// in the state the model and the current press give it.
void GridTileDelegate::paintButton(QPainter& painter, const QRectF& frame, const QModelIndex& index) const
{
    // Geometry that leaves the button rectangle at its default, empty value thereby has no button.
    if (frame.isEmpty())
        return;
    if (flag(index, CellRoles::isActionButtonWaiting)) {
        // The spinner takes its size from the button: a quarter of the height, so 9 for a button
        // of 36.
        CellPainting::drawSpinner(painter, frame.center(), Theme::current().colors.text.tertiary, frame.height() / 4,
                                  spinners_->drawn(painter, frame));
        return;
    }
    painter.save();
    // Multiplied and not set, so a disabled button on a loading tile is fainter still: 0.3 times
    // 0.35 is about 0.1.
    if (!flag(index, CellRoles::isActionButtonEnabled, true))
        painter.setOpacity(painter.opacity() * 0.35);
    ActionButtonPaint button;
    const QVariant kind = index.data(CellRoles::actionButtonKind);
    // The role holds the enum as an int and is cast unchecked, so models must store a value of
    // CellActionButton::Kind. Without the role the subclass decides: play by default, add in
    // horizontal strips.
    button.kind = kind.isValid() ? static_cast<CellActionButton::Kind>(kind.toInt()) : defaultButtonKind();
    button.style = buttonStyle();
    const QVariant state = index.data(CellRoles::downloadState);
    // Without the role, the state keeps the default that ActionButtonPaint gives it; the same goes
    // for the progress below.
    if (state.isValid())
        button.downloadState = static_cast<CellActionButton::DownloadState>(state.toInt());
    const QVariant progress = index.data(CellRoles::downloadProgress);
    if (progress.isValid())
        button.progress = progress.toDouble();
    // The press is recorded by editorEvent() and read here, which is how a held button comes to
    // look pressed.
    button.pressed = press_.isPressed(index);
    paintActionButton(painter, frame, button, Theme::current(), CellPainting::scaleOf(painter));
    painter.restore();
}

bool GridTileDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    if (!ActionButtonPress::concerns(*event))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const TileGeometry g = geometry(QRectF(option.rect), index);
    // A button can be visible and still not react: loading, disabled and waiting tiles all count
    // as being off the button. The defaults for unset roles must match those used in painting, or
    // a drawn button would ignore clicks. The cast to QMouseEvent relies on concerns() having
    // turned other kinds of event away above.
    const bool onButton = flag(index, CellRoles::hasActionButton, true) && !flag(index, CellRoles::isLoading)
        && flag(index, CellRoles::isActionButtonEnabled, true) && !flag(index, CellRoles::isActionButtonWaiting)
        && g.button.contains(static_cast<QMouseEvent*>(event)->position());
    // The event is passed on even when it is off the button, so press_ also hears of a release
    // outside. The view is null when the delegate's parent is not an item view.
    const auto outcome = press_.handle(*event, onButton, index, qobject_cast<QAbstractItemView*>(parent()));
    if (outcome == ActionButtonPress::Outcome::tapped)
        Q_EMIT actionButtonTapped(index);
    // True tells the view that the event is used up. Events that press_ did not handle still get
    // the base class's treatment.
    return outcome != ActionButtonPress::Outcome::notHandled || QStyledItemDelegate::editorEvent(event, model, option, index);
}

AlbumGridCellDelegate::AlbumGridCellDelegate(QObject* parent)
    : GridTileDelegate(parent), artworkSide_(Artwork::albumCell().size.width())
{
    // The class is named because virtual calls in a constructor do not go to further subclasses;
    // the qualified call makes that plain.
    AlbumGridCellDelegate::applyFonts();
}

bool AlbumGridCellDelegate::alwaysShowCoverFlowLabel()
{
    return alwaysShowLabel;
}

void AlbumGridCellDelegate::setAlwaysShowCoverFlowLabel(bool show)
{
    alwaysShowLabel = show;
}

void AlbumGridCellDelegate::setNumberOfLines(int lines)
{
    numberOfLines_ = lines;
    // The title's font depends on the line count, so it must be chosen again before the next size
    // hint or paint.
    applyFonts();
}

void AlbumGridCellDelegate::applyFonts()
{
    // Zero and negative counts land in the last branch along with three and more; titleLines()
    // turns them into 3 lines.
    if (numberOfLines_ == 1)
        titleFont_ = TypeStyles::medium15().font();
    else if (numberOfLines_ == 2)
        titleFont_ = TypeStyles::regular13().font();
    else
        titleFont_ = TypeStyles::medium11().font();
    subtitleFont_ = TypeStyles::regular11().font();
}

double AlbumGridCellDelegate::selectionCornerRadius() const
{
    return Artwork::albumCell().cornerRadius + 5.0;
}

QSize AlbumGridCellDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // This sum must follow geometry(), or the texts would not fit the cell. With a side of 160,
    // two title lines of 16 and a subtitle of 14, the height is 5 + 160 + 6 + 32 + 14 + 8 = 225
    // and the width 170. Rounding the height up keeps fractional font heights from being cut.
    const double titleHeight = QFontMetricsF(titleFont_).height() * titleLines();
    const double subtitleHeight = QFontMetricsF(subtitleFont_).height();
    return QSize(static_cast<int>(artworkSide_ + 10.0),
                 static_cast<int>(std::ceil(5.0 + artworkSide_ + 6.0 + titleHeight + subtitleHeight + 8.0)));
}

TileGeometry AlbumGridCellDelegate::geometry(const QRectF& rect, const QModelIndex&) const
{
    TileGeometry g;
    g.tile = rect;
    // A narrow cell shrinks the artwork, while a wide one leaves it at its set side: a side of 160
    // becomes 140 in a cell 150 wide.
    const double side = std::min(artworkSide_, rect.width() - 10.0);
    g.artwork = QRectF(rect.left() + 5.0, rect.top() + 5.0, side, side);
    const double buttonSide = 36.0;
    g.button = QRectF(g.artwork.right() - buttonSide, g.artwork.bottom() - buttonSide, buttonSide, buttonSide);
    const double titleHeight = QFontMetricsF(titleFont_).height() * titleLines();
    // The title reserves its full number of lines and the subtitle starts right below;
    // paintTexts() closes the gap when the title is shorter.
    g.title = QRectF(g.artwork.left(), g.artwork.bottom() + 6.0, side, titleHeight);
    g.subtitle = QRectF(g.artwork.left(), g.title.bottom(), side, QFontMetricsF(subtitleFont_).height());
    return g;
}

void AlbumGridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    auto coverFlow = CoverFlowAttributes::fromVariant(index.data(CellRoles::coverFlow));
    if (!coverFlow) {
        // Grid mode takes its flat look at once.
        coverFlowMotion_.forget(index);
        labelFade_.forget(index);
        GridTileDelegate::paint(painter, option, index);
        return;
    }
    // This branch does not pass through the base paint(), so it has to give the clock its widget
    // itself, before the motion, label and artwork values are read.
    clock_.paintingIn(option.widget);
    coverFlow = coverFlowMotion_.shown(index, *coverFlow);
    // Cover flow: the tile is drawn flat into an image, then through its perspective transform.
    const double scale = CellPainting::scaleOf(*painter);
    const QSizeF size = option.rect.size();
    // The tile is laid out from the origin and not from its place in the view, so that one flat
    // image serves wherever the cover has moved to.
    const TileGeometry g = geometry(QRectF(QPointF(0, 0), size), index);
    const QPixmap artwork = CellPainting::artworkPixmap(index);
    const bool hasArtwork = !artwork.isNull();
    const CoverFlowLabels labels = labelFade_.shown(index, coverFlowLabels(coverFlow->isCentered, hasArtwork, alwaysShowLabel));
    const bool hasButton = flag(index, CellRoles::hasActionButton, true);
    // A tile at rest away from the centre looks the same frame after frame; the centred one follows
    // presses and fades.
    const bool atRest = !coverFlow->isCentered && artworkOpacity(index, hasArtwork ? artwork.cacheKey() : 0) >= 1.0 &&
                        (labels.title == 0.0 || labels.title == 1.0) && (labels.playButton == 0.0 || labels.playButton == 1.0);
    // Whatever the flat image shows has to be reflected in this key, or a stale image is drawn.
    // The title counts just when it is visible, so covers with hidden labels can share an image.
    // It is filled in last because each arg() replaces the lowest marker left: a title containing
    // a percent sign and a digit would otherwise swallow a later value.
    const QString key = atRest ? QStringLiteral("%1|%2x%3@%4|%5|%6%7|%8|%9")
                                     .arg(hasArtwork ? artwork.cacheKey() : 0)
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(scale)
                                     .arg(Theme::current().identifier)
                                     .arg(labels.title)
                                     .arg(labels.playButton && hasButton ? 1 : 0)
                                     .arg(int(option.state & (QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver)))
                                     .arg(labels.title > 0.0 ? index.data(CellRoles::title).toString() : QString())
                               : QString();
    const QImage* kept = atRest ? flatTiles_.object(key) : nullptr;
    // The cache owns the kept image and may delete it on a later insert, so it is taken by value;
    // QImage shares its pixels, which makes that cheap.
    QImage flat = kept ? *kept : VeskKitCore::transparentCanvas(size, scale);
    if (!kept) {
        QPainter tile(&flat);
        tile.setRenderHint(QPainter::Antialiasing);
        QStyleOptionViewItem local = option;
        local.rect = QRect(QPoint(0, 0), option.rect.size());
        const TileColors tileColours = colors(local);
        paintArtwork(tile, g, index);
        if (labels.playButton > 0.0 && hasButton) {
            // Opacity is set outright here, since this painter starts at 1 and paintArtwork()
            // hands it back unchanged. The title's call below replaces this value, so the two
            // fades do not mix.
            tile.setOpacity(labels.playButton);
            paintButton(tile, g.button, index);
        }
        // Centred labels in cover flow.
        if (labels.title > 0.0) {
            tile.setOpacity(labels.title);
            CellPainting::drawWrappedText(tile, g.title, index.data(CellRoles::title).toString(), titleFont_,
                                          tileColours.title, titleLines(), Qt::AlignHCenter);
        }
        // The painter has to let go of the image before it is copied into the cache, which takes
        // ownership of the copy.
        tile.end();
        if (atRest)
            flatTiles_.insert(key, new QImage(flat));
    }
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::Antialiasing);
    const Theme theme = Theme::current();
    if (theme.isDark()) {
        // Made once a background colour, at its 0.7 opacity, and drawn at full opacity.
        static QImage tinted;
        static QColor tintedFor;
        // A default QColor is invalid and differs from any valid background, so the first dark
        // paint builds the image. Later ones reuse it, across all album delegates, until the
        // background colour changes.
        if (tintedFor != theme.colors.contentBackground) {
            tinted = Glow::tintedCoverFlowShadow(Artwork::albumCell().cornerRadius, theme.colors.contentBackground, 0.7);
            tintedFor = theme.colors.contentBackground;
        }
        // The shadow reaches 140 beyond the artwork on each side and sits 32 lower, so artwork of
        // 160 gets a square of 440. It is drawn before the transform is set and therefore stays
        // flat while the cover tilts.
        const QRectF shadowRect = g.artwork.adjusted(-140, -140, 140, 140).translated(option.rect.topLeft() + QPointF(0, 32));
        painter->drawImage(shadowRect, tinted);
    }
    QTransform transform = coverFlowTransform(*coverFlow, size);
    // Qt applies the left factor first: the tile is tilted in its own coordinates and then moved
    // to its cell. The other order would apply the perspective to the cell's position as well.
    // Combining with the painter's existing transform keeps whatever the view has set up.
    transform *= QTransform::fromTranslate(option.rect.left(), option.rect.top());
    painter->setTransform(transform, true);
    painter->drawImage(QRectF(QPointF(0, 0), size), flat);
    painter->restore();
}

HorizontalAlbumTileDelegate::HorizontalAlbumTileDelegate(QObject* parent) : GridTileDelegate(parent)
{
    HorizontalAlbumTileDelegate::applyFonts();
}

void HorizontalAlbumTileDelegate::applyFonts()
{
    titleFont_ = TypeStyles::regular13().font();
    subtitleFont_ = TypeStyles::regular11().font();
}

QSize HorizontalAlbumTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return cellSize_;
}

TileGeometry HorizontalAlbumTileDelegate::geometry(const QRectF& rect, const QModelIndex& index) const
{
    TileGeometry g;
    g.tile = rect;
    const QRectF r = rect.adjusted(5, 5, -5, -5);
    // The artwork is a square as wide as the inset cell, so the width decides where the title
    // starts. The default cell of 150 by 200 gives artwork of 140 ending at 145 and a title from
    // 155 to 191.
    g.artwork = QRectF(r.left(), r.top(), r.width(), r.width());
    g.button = QRectF(g.artwork.right() - 40.0, g.artwork.bottom() - 40.0, 40.0, 40.0);
    const bool liked = index.data(CellRoles::isLiked).toBool();
    const bool skipped = index.data(CellRoles::isSkipped).toBool();
    const bool badges = liked || skipped;
    // The 17 taken from the title are a gap of 5 and a badge column of 12. Two badges need a
    // height of 29: 12, a gap of 5, and 12 again. Without badges the rectangle stays empty, which
    // paintTexts() takes as its sign to stop early.
    const double titleWidth = badges ? r.width() - 17.0 : r.width();
    g.title = QRectF(r.left(), g.artwork.bottom() + 10.0, titleWidth, 36.0);
    if (badges)
        g.badges = QRectF(g.title.right() + 5.0, g.title.top() + 3.0, 12.0, liked && skipped ? 29.0 : 12.0);
    return g;
}

void HorizontalAlbumTileDelegate::paintArtwork(QPainter& painter, const TileGeometry& g, const QModelIndex& index) const
{
    // A soft painted shadow under the raised artwork.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The rings overlap, so the shadow is darkest near the artwork, where all four lie on each
    // other, and thins out to a single one. The last ring grows by 8 and is moved down by 4,
    // reaching 4 above the artwork and 12 below.
    for (int ring = 1; ring <= 4; ++ring) {
        painter.setBrush(QColor(0, 0, 0, 6));
        const double grow = ring * 2.0;
        painter.drawRoundedRect(g.artwork.adjusted(-grow, -grow + 4, grow, grow + 4), 6 + grow, 6 + grow);
    }
    painter.restore();
    GridTileDelegate::paintArtwork(painter, g, index);
}

// The two alphas are ignored and no subtitle is drawn; the returned bottom covers the title and
// the badge column.
double HorizontalAlbumTileDelegate::paintTexts(QPainter& painter, const TileGeometry& g, const QModelIndex& index,
                                               const TileColors& colors, double, double) const
{
    const QColor badgeTint = colors.active ? QColor(Qt::white) : Theme::current().colors.text.tertiary;
    const double used =
        CellPainting::drawWrappedText(painter, g.title, index.data(CellRoles::title).toString(), titleFont_, colors.title, 2);
    const double titleBottom = g.title.top() + std::max(used, QFontMetricsF(titleFont_).height());
    if (g.badges.isEmpty())
        return titleBottom;
    double y = g.badges.top();
    const auto badge = [&](const QString& name) {
        CellPainting::drawModuleImage(painter, QRectF(g.badges.left(), y, 12, 12), name, QSizeF(12, 12), badgeTint);
        y += 17.0;
    };
    if (index.data(CellRoles::isLiked).toBool())
        badge(QStringLiteral("button-like-selected"));
    if (index.data(CellRoles::isSkipped).toBool())
        badge(QStringLiteral("icon-skip-12"));
    // Each badge moves y on by 17, so the gap of 5 after the last one is taken off again. From a
    // top of 158, two badges bring y to 192 and end at 187, below a one-line title that ends at
    // 171.
    return std::max(titleBottom, y - 5.0);
}

} // namespace Tolva
