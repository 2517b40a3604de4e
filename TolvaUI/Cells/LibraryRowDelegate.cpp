/*
 * Draws library rows and hit-tests their action button from the model's roles and the style
 * option. paint() and editorEvent() both take the parts of a row from geometry(), so the area that
 * reacts to a click matches the one drawn. Colours run from rowState() through colors() into the
 * three paint steps, and a subclass can change the result through the small virtual methods these
 * call. The delegate itself holds what its rows share, such as fonts, insets, preferred colours
 * and the current press; the state of a single row is read from its index on each call.
 */
#include "TolvaUI/Cells/LibraryRowDelegate.h"

#include "TolvaUI/Cells/ActionButtonPainter.h"
#include "TolvaUI/Cells/CellPainting.h"
#include "TolvaUI/Cells/CellRoles.h"
#include "TolvaUI/Cells/NowPlayingIndicator.h"
#include "TolvaUI/Cells/SpinnerTurns.h"
#include "TolvaUI/Design/DesignConstants.h"
#include "TolvaUI/Design/TypeStyles.h"
#include "TolvaUI/Theme/DeviceTraits.h"

#include "VeskKitCoreUI/ContentSizeCategory.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace Tolva {

namespace {
// Separates a role the model does not supply from one it supplies as false: the fallback applies
// only to an invalid QVariant. With a fallback of true, a model that knows nothing of
// hasActionButton still gets a button, while a stored false hides it.
bool flag(const QModelIndex& index, int role, bool fallback = false)
{
    const QVariant value = index.data(role);
    return value.isValid() ? value.toBool() : fallback;
}
} // namespace

// The spinner helper is a child of the delegate, so Qt deletes it with its parent. Fonts are set
// directly here because a virtual call in a constructor would not reach a subclass; a subclass
// with other fonts has to set them in its own constructor. The text size callback runs later and
// does reach an overridden applyFonts().
LibraryRowDelegate::LibraryRowDelegate(QObject* parent) : QStyledItemDelegate(parent), spinners_(new SpinnerTurns(this))
{
    setFontsFromStyles(TypeStyles::regular13(), TypeStyles::regular11());
    contentSizeObservation_ = VeskKitCore::observeContentSizeCategory(this, [this] { applyFonts(); });
}

LibraryRowDelegate::~LibraryRowDelegate() = default;

// Overwrites fonts given through setTitleFont() and setSubtitleFont(), and so does a text size
// change that arrives through applyFonts(). It requests no repaint.
void LibraryRowDelegate::setFontsFromStyles(const VeskKitCore::TypeStyle& title, const VeskKitCore::TypeStyle& subtitle)
{
    titleFont_ = title.font();
    subtitleFont_ = subtitle.font();
}

void LibraryRowDelegate::applyFonts()
{
    setFontsFromStyles(TypeStyles::regular13(), TypeStyles::regular11());
}

// The animator is not owned. It is held in a QPointer, so once it is destroyed the pointer reads
// as null and paintNowPlaying() falls back to frame 0.
void LibraryRowDelegate::setNowPlayingAnimator(NowPlayingAnimator* animator)
{
    animator_ = animator;
}

double LibraryRowDelegate::rowHeight() const
{
    return DeviceTraits::current().isDesktop ? 44.0 : 56.0;
}

double LibraryRowDelegate::containerCornerRadius() const
{
    return Artwork::standardCell().cornerRadius + 7.0;
}

// The width never goes below 200, which covers an option whose rectangle is still empty. The
// height depends on the device alone, so rows of one delegate are equally high.
QSize LibraryRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(std::max(option.rect.width(), 200), static_cast<int>(rowHeight()));
}

// Works inwards from both ends: leading parts move left along, trailing parts move right back, and
// the text gets what remains. A 300 by 44 row at the origin, with default insets, outside a
// selection run and with only a button, has its container from x 8 to 292, its button from 258 to
// 290 and its text from 14 to 256.
RowGeometry LibraryRowDelegate::geometry(const QRectF& rect, const QModelIndex& index) const
{
    RowGeometry g;
    // Rows of one selection run touch, so the run reads as one block.
    const auto run = static_cast<SelectionRunPosition>(index.data(CellRoles::selectionRunPosition).toInt());
    // The top row of a run keeps the gap of 1 above it and drops the one below, the bottom row
    // does the reverse, and a middle row drops both.
    const double top = run == SelectionRunPosition::middle || run == SelectionRunPosition::bottom ? 0.0 : 1.0;
    const double bottom = run == SelectionRunPosition::middle || run == SelectionRunPosition::top ? 0.0 : 1.0;
    g.container = rect.adjusted(leftInset_, top, -rightInset_, -bottom);
    const double padding = 6.0;
    double left = g.container.left() + padding;
    double right = g.container.right() - padding;
    const double midY = g.container.center().y();
    // A side of 0 leaves the image rectangle empty and takes no room. With a side of 30 the next
    // part starts 40 further right, the artwork plus its gap of 10.
    if (const double side = imageSide(); side > 0.0) {
        g.image = QRectF(left, midY - side / 2, side, side);
        left = g.image.right() + 10.0;
    }
    if (const double width = leadingTextWidth(); width > 0.0) {
        g.leadingText = QRectF(left, g.container.top(), width, g.container.height());
        left = g.leadingText.right() + 4.0;
    }
    if (showsChevron(index)) {
        g.chevron = QRectF(right - 13.0, midY - 6.5, 13.0, 13.0);
        right = g.chevron.left() - 4.0;
    }
    // A playing row reserves this frame even if it shows no action button, because paintTrailing()
    // draws the indicator in it.
    if (showsActionButton(index) || flag(index, CellRoles::isNowPlaying)) {
        const double side = 32.0;
        g.button = QRectF(right - side + 4.0, midY - side / 2, side, side);
        right = g.button.left() - 2.0;
    }
    if (const double width = trailingTextWidth(); width > 0.0) {
        g.trailingText = QRectF(right - width, g.container.top(), width, g.container.height());
        right = g.trailingText.left() - 6.0;
    }
    // In a row too narrow for its parts, right can end up before left; the clamp then gives a
    // width of 0 instead of a negative one.
    g.text = QRectF(left, g.container.top(), std::max(0.0, right - left), g.container.height());
    return g;
}

// Collects what rowColors() needs to choose the colours. Subclasses that override it should start
// from this result and change single fields, so that selection, focus and the preferred colours
// are kept.
RowState LibraryRowDelegate::rowState(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    RowState state;
    state.selected = option.state.testFlag(QStyle::State_Selected);
    // Keyboard focus shows only while the view itself has it.
    state.focused = option.state.testFlag(QStyle::State_HasFocus) && option.state.testFlag(QStyle::State_Active)
        && !DeviceTraits::current().isDesktop;
    state.highlighted = option.state.testFlag(QStyle::State_Sunken);
    state.focusColumnActive = focusColumnActive_;
    state.hasAlternateBackground = flag(index, CellRoles::hasAlternateBackground);
    state.preferredTitleColor = preferredTitleColor_;
    state.preferredSubtitleColor = preferredSubtitleColor_;
    state.preferredBaseBackgroundColor = preferredBaseBackground_;
    state.preferredAlternateBackgroundColor = preferredAlternateBackground_;
    return state;
}

// Not virtual: a subclass influences the colours through rowState(), which is called here on the
// actual object.
RowColors LibraryRowDelegate::colors(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return rowColors(rowState(option, index), theme(), DeviceTraits::current().isDesktop);
}

bool LibraryRowDelegate::showsActionButton(const QModelIndex& index) const
{
    return flag(index, CellRoles::hasActionButton, true);
}

bool LibraryRowDelegate::acceptsButtonTap(const QModelIndex& index)
{
    return flag(index, CellRoles::isActionButtonEnabled, true) && !flag(index, CellRoles::isActionButtonWaiting);
}

bool LibraryRowDelegate::showsSubtitle(const QModelIndex&) const
{
    return true;
}

QString LibraryRowDelegate::titleText(const QModelIndex& index) const
{
    return index.data(CellRoles::title).toString();
}

QString LibraryRowDelegate::subtitleText(const QModelIndex& index) const
{
    return index.data(CellRoles::subtitle).toString();
}

// Being static, it reads the title and subtitle roles directly and does not go through the virtual
// titleText() and subtitleText(). A missing subtitle is passed as no value, a stored empty one as
// an empty string.
QString LibraryRowDelegate::accessibilityText(const QModelIndex& index)
{
    const QVariant subtitle = index.data(CellRoles::subtitle);
    return accessibilityLabel(index.data(CellRoles::title).toString(),
                              subtitle.isValid() ? std::optional(subtitle.toString()) : std::nullopt,
                              flag(index, CellRoles::isLiked), flag(index, CellRoles::isSkipped));
}

// The background goes down at full opacity first; the dimming set afterwards covers the container
// and the three steps. The outer save and restore hand the painter back to the view unchanged.
void LibraryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const RowColors rowColors = colors(option, index);
    const RowGeometry g = geometry(QRectF(option.rect), index);
    painter->save();
    // The view has already filled its viewport; the row paints its background only where it differs.
    const QWidget* widget = option.widget;
    const bool viewFilled = widget && widget->palette().color(QPalette::Base) == rowColors.background;
    if (rowColors.background.alpha() > 0 && !viewFilled)
        painter->fillRect(option.rect, rowColors.background);
    const bool loading = flag(index, CellRoles::isLoading);
    // Loading takes precedence, so a loading row ignores its own contentOpacity. The clamp keeps
    // model values outside 0 to 1 from reaching the painter.
    const QVariant opacity = index.data(CellRoles::contentOpacity);
    if (loading)
        painter->setOpacity(0.3);
    else if (opacity.isValid())
        painter->setOpacity(std::clamp(opacity.toDouble(), 0.0, 1.0));
    const auto run = static_cast<SelectionRunPosition>(index.data(CellRoles::selectionRunPosition).toInt());
    CellPainting::fillRoundedRect(*painter, g.container, containerCornerRadius(), roundedCornerMask(run), rowColors.container);

    // Each step gets its own save and restore because a step may leave the painter changed: a
    // disabled button lowers the opacity, for instance, and that must not carry over.
    painter->save();
    paintLeading(*painter, g, index, rowColors);
    painter->restore();
    painter->save();
    paintTexts(*painter, g, index, rowColors);
    painter->restore();
    painter->save();
    paintTrailing(*painter, g, index, rowColors);
    painter->restore();

    if (loading) {
        // The row's content is dimmed to 0.3, but its spinner has to stand out, so full opacity
        // returns before it is drawn.
        painter->setOpacity(1.0);
        const QRectF spinner(g.container.center() - QPointF(10, 10), QSizeF(20, 20));
        CellPainting::drawSpinner(*painter, g.container.center(), theme().colors.text.primary, 10.0, spinners_->drawn(*painter, spinner));
    }
    painter->restore();
}

void LibraryRowDelegate::paintLeading(QPainter&, const RowGeometry&, const QModelIndex&, const RowColors&) const
{
}

// Centres title and subtitle as one block. With a title 16 high, a subtitle font 13 high and a
// centre at y 22, the block is 16 + 14 = 30 high, so the title starts at 7 and the subtitle at 24.
// An empty subtitle adds no height, which leaves the title centred alone.
void LibraryRowDelegate::paintTexts(QPainter& painter, const RowGeometry& g, const QModelIndex& index,
                                    const RowColors& colors) const
{
    const QString title = titleText(index);
    const QString subtitle = showsSubtitle(index) ? subtitleText(index) : QString();
    const bool liked = flag(index, CellRoles::isLiked);
    const bool skipped = flag(index, CellRoles::isSkipped);
    const bool checked = flag(index, CellRoles::isChecked);
    const double titleHeight = QFontMetricsF(titleFont_).height();
    const double subtitleHeight = subtitle.isEmpty() ? 0.0 : QFontMetricsF(subtitleFont_).height() + 1.0;
    const double top = g.text.center().y() - (titleHeight + subtitleHeight) / 2;
    QRectF titleRect(g.text.left(), top, g.text.width(), titleHeight);
    // Badges sit after the title, scaled down on the desktop.
    const double badgeSide = DeviceTraits::current().isDesktop ? 12.0 * 0.77 : 12.0;
    if (liked || skipped || checked) {
        const int count = int(liked) + int(skipped) + int(checked);
        const double badgesWidth = count * (badgeSide + 3.0);
        // Room for the badges is taken from the title before it is elided, so a long title is
        // shortened rather than drawn under them. Two badges of 12 take 2 * (12 + 3) = 30, and the
        // title gives up 34.
        titleRect.setWidth(std::max(0.0, titleRect.width() - badgesWidth - 4.0));
        // Badges follow the visible end of the title: its full advance if it is short, or the
        // reduced width if it gets elided.
        const double textWidth = std::min(QFontMetricsF(titleFont_).horizontalAdvance(title), titleRect.width());
        CellPainting::drawBadges(painter, QRectF(titleRect.left() + textWidth + 5.0, titleRect.top(), badgesWidth, titleHeight),
                                 liked, skipped, checked, colors.badgeTint, badgeSide);
    }
    CellPainting::drawElidedText(painter, titleRect, title, titleFont_, colors.title);
    if (!subtitle.isEmpty())
        CellPainting::drawElidedText(painter, QRectF(g.text.left(), titleRect.bottom() + 1.0, g.text.width(), subtitleHeight),
                                     subtitle, subtitleFont_, colors.subtitle);
}

// The indicator is tried first and shares the button's frame, so a playing row shows no action
// button. Without a frame from geometry() nothing is drawn.
void LibraryRowDelegate::paintTrailing(QPainter& painter, const RowGeometry& g, const QModelIndex& index,
                                       const RowColors& colors) const
{
    if (g.button.isEmpty())
        return;
    if (paintNowPlaying(painter, g.button, index))
        return;
    paintActionButtonOf(painter, g.button, index, colors.buttonStyle);
}

// The result says whether the row is the playing one. It is true even when there are no frames to
// draw, and the caller then still leaves out the action button.
bool LibraryRowDelegate::paintNowPlaying(QPainter& painter, const QRectF& rect, const QModelIndex& index) const
{
    if (!flag(index, CellRoles::isNowPlaying))
        return false;
    // Tinting happens lazily here. The recorded tint starts as an invalid colour, so the first
    // playing row painted builds the frames, and later paints rebuild them only after the tint has
    // changed.
    if (NowPlayingIndicator::tintedWith() != Theme::tintColor())
        NowPlayingIndicator::retint();
    const auto& frames = NowPlayingIndicator::tintedFrames();
    if (!frames.empty()) {
        const int frame = animator_ ? animator_->currentFrame() : 0;
        // frames() skips images that fail to load, so the list can be shorter than frameCount. The
        // modulo keeps the index in range: with 26 frames, index 27 shows frame 1.
        const QPixmap& pixmap = frames[static_cast<std::size_t>(frame) % frames.size()];
        const QSizeF size = pixmap.deviceIndependentSize();
        painter.drawPixmap(QPointF(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2), pixmap);
    }
    return true;
}

// Can leave the painter's opacity lowered, so callers need a save and restore around it, as
// paint() has around each step.
void LibraryRowDelegate::paintActionButtonOf(QPainter& painter, const QRectF& frame, const QModelIndex& index,
                                             CellActionButton::VisualStyle style) const
{
    if (flag(index, CellRoles::isActionButtonWaiting)) {
        CellPainting::drawSpinner(painter, frame.center(), theme().colors.text.tertiary, frame.height() / 4,
                                  spinners_->drawn(painter, frame));
        return;
    }
    // Multiplies instead of setting, so a disabled button in an already faded row fades further:
    // at a row opacity of 0.5 it is drawn at 0.175.
    if (!flag(index, CellRoles::isActionButtonEnabled, true))
        painter.setOpacity(painter.opacity() * 0.35);
    ActionButtonPaint button;
    button.kind = static_cast<CellActionButton::Kind>(index.data(CellRoles::actionButtonKind).toInt());
    button.style = style;
    // State and progress are copied only when the model supplies them; otherwise the defaults of
    // ActionButtonPaint stay in place.
    const QVariant state = index.data(CellRoles::downloadState);
    if (state.isValid())
        button.downloadState = static_cast<CellActionButton::DownloadState>(state.toInt());
    const QVariant progress = index.data(CellRoles::downloadProgress);
    if (progress.isValid())
        button.progress = progress.toDouble();
    button.pressed = press_.isPressed(index);
    paintActionButton(painter, frame, button, theme(), CellPainting::scaleOf(painter));
}

// Mouse handling for the painted button. Events that ActionButtonPress does not concern itself
// with go to the base class at once, before geometry is computed. The cast to QMouseEvent below
// relies on concerns() admitting mouse events only.
bool LibraryRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                     const QModelIndex& index)
{
    if (!ActionButtonPress::concerns(*event))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const RowGeometry g = geometry(QRectF(option.rect), index);
    // A playing row has the indicator in this frame, so a click there must not count as a tap;
    // loading, waiting and disabled rows are ruled out as well.
    const bool onButton = showsActionButton(index) && !flag(index, CellRoles::isNowPlaying)
        && !flag(index, CellRoles::isLoading) && acceptsButtonTap(index) && g.button.contains(static_cast<QMouseEvent*>(event)->position());
    // Called even when the pointer is off the button, so press_ can follow a press that ends
    // elsewhere. If the delegate's parent is not an item view, the last argument is null.
    const auto outcome = press_.handle(*event, onButton, index, qobject_cast<QAbstractItemView*>(parent()));
    if (outcome == ActionButtonPress::Outcome::tapped)
        Q_EMIT actionButtonTapped(index);
    // The base class sees the event only if the press logic did not handle it, so one click is not
    // processed twice.
    return outcome != ActionButtonPress::Outcome::notHandled || QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace Tolva
