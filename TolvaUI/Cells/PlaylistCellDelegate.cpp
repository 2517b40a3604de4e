/*
 * Adapts the library row to playlist lists, where one delegate draws playlists, other navigation
 * rows, the add action and checkmark pickers. The flags in the playlistForm role become a
 * PlaylistRowForm, which gives the spacing and radius through playlistRowAlignment(); geometry(),
 * the colours and the paint steps all derive from that pair. The form is recomputed from the index
 * on each call, so nothing about a row is cached. Button clicks still go through the inherited
 * editorEvent(), which uses the overrides here.
 */
#include "TolvaUI/Cells/PlaylistCellDelegate.h"

#include "TolvaUI/Cells/ActionButtonPainter.h"
#include "TolvaUI/Cells/CellPainting.h"
#include "TolvaUI/Cells/CellRoles.h"
#include "TolvaUI/Design/TypeStyles.h"
#include "TolvaUI/Theme/DeviceTraits.h"

#include "VeskKitCore/Notifications/ChangeSignal.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QAbstractItemView>
#include <QPainter>

namespace Tolva {

// Several flags switch something off, so flags of 0 mean a playlist with a play button and a
// chevron. The fields build on one another and their order matters: the add action drops
// navigation and the play button, a checkmark drops the play button, and both count as having an
// icon. A selected checkmark without includesCheckmarkFlag is ignored.
PlaylistRowForm PlaylistRowForm::fromFlags(int flags, bool hasIcon)
{
    PlaylistRowForm form;
    form.isPlaylist = !(flags & notPlaylistFlag);
    form.isAddPlaylistAction = (flags & addPlaylistActionFlag) != 0;
    form.supportsNavigation = !(flags & withoutNavigationFlag) && !form.isAddPlaylistAction;
    form.includesCheckmark = (flags & includesCheckmarkFlag) != 0;
    form.isCheckmarkSelected = form.includesCheckmark && (flags & checkmarkSelectedFlag);
    form.includesPlayButton = !(flags & withoutPlayButtonFlag) && form.isPlaylist && !form.isAddPlaylistAction
        && !form.includesCheckmark;
    form.hasIcon = hasIcon || form.isAddPlaylistAction || form.includesCheckmark;
    return form;
}

// The add action and pickers are tested first and override the playlist spacing, though corner
// radius and inset reduction still follow isPlaylist alone. Their text starts at 14 + 24 + 7 = 45,
// the same x as the text of a playlist with a play button.
PlaylistRowAlignment playlistRowAlignment(const PlaylistRowForm& form, bool desktop)
{
    const bool special = form.isAddPlaylistAction || form.includesCheckmark;
    PlaylistRowAlignment a;
    if (special)
        a.stackLeading = 14.0;
    else if (form.isPlaylist)
        a.stackLeading = form.includesPlayButton ? 45.0 : 15.0;
    else
        a.stackLeading = form.hasIcon ? 12.0 : 10.0;
    a.stackTrailing = form.supportsNavigation && !form.isPlaylist ? 10.0 : 15.0;
    a.titleSpacing = special ? 7.0 : (form.isPlaylist ? 5.0 : 10.0);
    a.iconWidth = special ? 24.0 : (form.isPlaylist ? 14.0 : 18.0);
    a.containerCornerRadius = form.isPlaylist ? 25.0 : (desktop ? 8.0 : 12.0);
    a.insetReduction = form.isPlaylist ? 5.0 : 0.0;
    return a;
}

namespace {
// Process-wide: every playlist list follows it.
VeskKitCore::ChangeSignal& alignmentChanges()
{
    // Never destroyed: receivers may outlive the statics' end.
    static auto* changes = new VeskKitCore::ChangeSignal;
    return *changes;
}
} // namespace

// Reaches each living PlaylistCellDelegate, since they all connect to the same process-wide signal
// in their constructor.
void PlaylistCellDelegate::broadcastAlignmentChange()
{
    alignmentChanges().announceNextTurn();
}

// The base constructor has already set its own fonts, so this class applies its own afterwards;
// the qualified call makes plain that no further override is reached. The delegate is the context
// object of the connection, which therefore ends with it. Only a parent that is an item view gets
// repainted.
PlaylistCellDelegate::PlaylistCellDelegate(QObject* parent) : LibraryRowDelegate(parent)
{
    setLeftInset(DeviceTraits::current().isFourInchScreen ? 5.0 : 10.0);
    setRightInset(DeviceTraits::current().isFourInchScreen ? 5.0 : 10.0);
    PlaylistCellDelegate::applyFonts();
    connect(&alignmentChanges(), &VeskKitCore::ChangeSignal::changed, this, [this] {
        ++alignmentPasses_;
        if (auto* view = qobject_cast<QAbstractItemView*>(this->parent()))
            view->viewport()->update();
    });
}

PlaylistCellDelegate::~PlaylistCellDelegate() = default;

// Runs from the constructor and again from the base class whenever the text size changes, so both
// give the same fonts.
void PlaylistCellDelegate::applyFonts()
{
    setFontsFromStyles(TypeStyles::regular13(), TypeStyles::regular13().withWeight(QFont::Medium));
}

// A missing playlistForm role converts to 0, which makes the row an ordinary playlist. An empty
// icon name counts as no icon.
PlaylistRowForm PlaylistCellDelegate::form(const QModelIndex& index) const
{
    return PlaylistRowForm::fromFlags(index.data(CellRoles::playlistForm).toInt(),
                                      !index.data(CellRoles::icon).toString().isEmpty());
}

bool PlaylistCellDelegate::isEmphasised(const QStyleOptionViewItem& option, const PlaylistRowForm& f) const
{
    return option.state.testFlag(QStyle::State_Selected) || option.state.testFlag(QStyle::State_Sunken)
        || f.isAddPlaylistAction || f.isCheckmarkSelected;
}

// Starts from the base state and then overrides it: the alternate background is on whatever the
// model says, and the add action's title takes the tint even if a preferred title colour was set.
RowState PlaylistCellDelegate::rowState(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    RowState state = LibraryRowDelegate::rowState(option, index);
    state.hasAlternateBackground = true;
    if (form(index).isAddPlaylistAction)
        state.preferredTitleColor = Theme::tintColor();
    return state;
}

// Replaces the model's hasActionButton role. The inherited editorEvent() asks this too, so forms
// without a play button take no taps.
bool PlaylistCellDelegate::showsActionButton(const QModelIndex& index) const
{
    return form(index).includesPlayButton;
}

// geometry() below reads supportsNavigation itself, so a new condition for the chevron has to go
// into both places.
bool PlaylistCellDelegate::showsChevron(const QModelIndex& index) const
{
    return form(index).supportsNavigation;
}

// Without a subtitle, paintTexts() centres the title of the add action alone.
bool PlaylistCellDelegate::showsSubtitle(const QModelIndex& index) const
{
    return !form(index).isAddPlaylistAction;
}

QString PlaylistCellDelegate::titleText(const QModelIndex& index) const
{
    if (form(index).isAddPlaylistAction)
        return VeskKitCore::localizedString(QStringLiteral("Playlist.Add"), QStringLiteral("Playlist"));
    return LibraryRowDelegate::titleText(index);
}

// The inherited containerCornerRadius() takes no index and so cannot vary by form; paint() uses
// this one instead.
double PlaylistCellDelegate::containerCornerRadiusFor(const QModelIndex& index) const
{
    return playlistRowAlignment(form(index), DeviceTraits::current().isDesktop).containerCornerRadius;
}

// Unlike the base row, the play button leads. For a plain playlist in a 300 wide row with insets
// of 10, the reduction of 5 puts the container at x 5 to 295, the button at 11 to 43, the text at
// 50 to 268 and the chevron at 272 to 285.
RowGeometry PlaylistCellDelegate::geometry(const QRectF& rect, const QModelIndex& index) const
{
    const PlaylistRowForm f = form(index);
    const PlaylistRowAlignment a = playlistRowAlignment(f, DeviceTraits::current().isDesktop);
    RowGeometry g;
    g.container = rect.adjusted(leftInset() - a.insetReduction, 1.0, -(rightInset() - a.insetReduction), -1.0);
    const double midY = g.container.center().y();
    // The icon leads the title stack, the titles follow it after the stack's spacing: so the texts of the
    // forms with an icon or a button start at one x, and the icon stays inside the rounded end.
    const bool icon = f.hasIcon && !f.includesPlayButton;
    if (f.includesPlayButton)
        g.button = QRectF(g.container.left() + 6.0, midY - 16.0, 32.0, 32.0);
    else if (icon)
        g.image = QRectF(g.container.left() + a.stackLeading, midY - a.iconWidth / 2, a.iconWidth, a.iconWidth);
    double right = g.container.right() - a.stackTrailing;
    if (f.supportsNavigation) {
        g.chevron = QRectF(g.container.right() - 10.0 - 13.0, midY - 6.5, 13.0, 13.0);
        // The trailing margin alone would let the text run to 280 in that example, over the
        // chevron, so the smaller limit of 268 wins.
        right = std::min(right, g.chevron.left() - 4.0);
    }
    const double left = g.container.left() + a.stackLeading + (icon ? a.iconWidth + a.titleSpacing : 0.0);
    g.text = QRectF(left, g.container.top(), std::max(0.0, right - left), g.container.height());
    return g;
}

void PlaylistCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The container's radius depends on the row's form.
    const RowColors rowColors = colors(option, index);
    const RowGeometry g = geometry(QRectF(option.rect), index);
    painter->save();
    if (rowColors.background.alpha() > 0)
        painter->fillRect(option.rect, rowColors.background);
    if (index.data(CellRoles::isLoading).toBool())
        painter->setOpacity(0.3);
    const auto run = static_cast<SelectionRunPosition>(index.data(CellRoles::selectionRunPosition).toInt());
    CellPainting::fillRoundedRect(*painter, g.container, containerCornerRadiusFor(index), roundedCornerMask(run),
                                  rowColors.container);
    // Each step keeps the option so that the emphasis of the add action and the picker shows.
    RowColors adjusted = rowColors;
    // The paint steps receive colours but no style option, so softSelected on this copy carries
    // the emphasis to the icon and the button. The titles get the unchanged colours.
    adjusted.softSelected = isEmphasised(option, form(index));
    painter->save();
    paintLeading(*painter, g, index, adjusted);
    painter->restore();
    painter->save();
    paintTexts(*painter, g, index, rowColors);
    painter->restore();
    painter->save();
    paintTrailing(*painter, g, index, adjusted);
    painter->restore();
    painter->restore();
}

// The add action and pickers use fixed images in place of the model's icon. An unchosen checkmark
// is drawn at 0.12, which keeps its place visible.
void PlaylistCellDelegate::paintLeading(QPainter& painter, const RowGeometry& g, const QModelIndex& index,
                                        const RowColors& colors) const
{
    if (g.image.isEmpty())
        return;
    const PlaylistRowForm f = form(index);
    QString name = index.data(CellRoles::icon).toString();
    if (f.isAddPlaylistAction)
        name = QStringLiteral("button-add-full");
    else if (f.includesCheckmark)
        name = QStringLiteral("icon-checkmark-24");
    const bool emphasised = colors.softSelected;
    painter.setOpacity(f.includesCheckmark && !f.isCheckmarkSelected ? 0.12 : 1.0);
    CellPainting::drawModuleImage(painter, g.image, name, g.image.size(),
                                  emphasised ? Theme::tintColor() : theme().colors.text.secondary);
}

// Draws the play button as well, although it sits at the leading edge, and adds the chevron, which
// the base step does not draw. A form with a play button is neither an add action nor a picker, so
// emphasis here means that the row is selected or pressed, and the button turns to its white
// style.
void PlaylistCellDelegate::paintTrailing(QPainter& painter, const RowGeometry& g, const QModelIndex& index,
                                         const RowColors& colors) const
{
    const bool emphasised = colors.softSelected;
    // White only on the tinted container of a selected row: a chosen picker keeps its plain container.
    if (!g.chevron.isEmpty())
        CellPainting::drawModuleImage(painter, g.chevron, QStringLiteral("chevron.forward"), QSizeF(9, 9),
                                      colors.emphasised ? QColor(Qt::white) : theme().colors.text.tertiary);
    if (!g.button.isEmpty())
        paintActionButtonOf(painter, g.button, index,
                            emphasised ? CellActionButton::VisualStyle::prominentWhite : CellActionButton::VisualStyle::prominent);
}

} // namespace Tolva
