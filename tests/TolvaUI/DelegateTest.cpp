// Row and tile drawing: sizes and geometry by kind, buttons tapped without selecting, states and themes shown.
#include "TolvaUI/Cells/AlbumSongCellDelegate.h"
#include "TolvaUI/Cells/CellRoles.h"
#include "TolvaUI/Cells/ImageRowDelegate.h"
#include "TolvaUI/Cells/PlaylistCellDelegate.h"
#include "TolvaUI/Design/DesignConstants.h"
#include "TolvaUI/Grid/CoverFlow.h"
#include "TolvaUI/Grid/GridTileDelegate.h"
#include "TolvaUI/Theme/DeviceTraits.h"
#include "TolvaUI/Theme/Theme.h"

#include "Support/VirtualTime.h"


#include <QImage>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace Tolva;

namespace {

// Checks how list rows, playlist rows, album tiles and cover flow covers are laid out, painted and
// clicked. Most tests build a small item model with this helper, set roles on its items to choose
// a state, then ask a delegate for its geometry or let it paint into an offscreen image whose
// pixels are examined. The tests that click need a real view, so they go through a shown list with
// the delegate installed. Fades and queued work run on virtual time that the test moves on by
// hand. Theme and device traits are shared by the whole process, so a value set in one test lasts
// into the next unless it is put back.
std::unique_ptr<QStandardItemModel> rows(int count)
{
    auto model = std::make_unique<QStandardItemModel>();
    for (int i = 0; i < count; ++i) {
        // The text given here is the item's display text, and numbering starts at 0, so the first
        // row reads "Song 0". Tests that compare rows pixel by pixel have to set equal titles
        // first.
        auto* item = new QStandardItem(QStringLiteral("Song %1").arg(i));
        item->setData(QStringLiteral("Artist"), CellRoles::subtitle);
        item->setEditable(false);
        // The model takes ownership of the item, so the raw pointer needs no delete.
        model->appendRow(item);
    }
    return model;
}

// A list of the model's rows on screen, drawn by a media row delegate.
struct ShownList {
    // Neither setModel nor setItemDelegate takes ownership, so the model has to outlive this
    // struct. The tests get that by declaring the model first, which destroys it last.
    ShownList(QAbstractItemModel* model, const QSize& size) : delegate(new MediaCellDelegate(&view))
    {
        view.resize(size);
        view.setModel(model);
        view.setItemDelegate(delegate);
        view.show();
    }
    // Declared before the delegate because members are built in this order, and the delegate's
    // constructor is handed the view's address.
    QListView view;
    MediaCellDelegate* delegate;
};

// Each kind of row has its own height, and the artist and folder rows share 57. The corner radius
// differs by kind too: 17 for artist, 13 for media and 12 for album song rows.
TEST(RowDelegateTest, SizeHintsFollowTheRowKind)
{
    // Some artwork sizes depend on the device traits, so an override left by another test is
    // cleared before sizes are compared.
    DeviceTraits::resetForTesting();
    QStyleOptionViewItem option;
    // The height of 10 is smaller than every expected height, so a hint that merely echoed the
    // option's rect would fail.
    option.rect = QRect(0, 0, 400, 10);
    auto model = rows(1);
    const QModelIndex index = model->index(0, 0);
    MediaCellDelegate media;
    ArtistRowDelegate artist;
    FolderCellDelegate folder;
    AlbumSongCellDelegate albumSong;
    EXPECT_EQ(media.sizeHint(option, index).height(), 44);
    EXPECT_EQ(artist.sizeHint(option, index).height(), 57);
    EXPECT_EQ(folder.sizeHint(option, index).height(), 57);
    EXPECT_EQ(albumSong.sizeHint(option, index).height(), 36);
    EXPECT_EQ(artist.containerCornerRadius(), 17.0);
    EXPECT_EQ(media.containerCornerRadius(), 13.0);
    EXPECT_EQ(albumSong.containerCornerRadius(), 12.0);
}

// Reads the row from left to right: artwork, texts, button. The gaps are only required to be
// positive, so spacing may change without breaking the test, while the artwork size of 32 is
// fixed.
TEST(RowDelegateTest, GeometryPutsArtworkFirstAndTheButtonLast)
{
    auto model = rows(1);
    const QModelIndex index = model->index(0, 0);
    MediaCellDelegate media;
    const RowGeometry g = media.geometry(QRectF(0, 0, 400, 44), index);
    EXPECT_EQ(g.image.size(), QSizeF(32, 32));
    EXPECT_TRUE(g.container.contains(g.image));
    EXPECT_LT(g.image.right(), g.text.left());
    EXPECT_LT(g.text.right(), g.button.left());
    EXPECT_GE(g.button.width(), 20.0);
    EXPECT_LE(g.button.right(), g.container.right());

    // A row that never sets this role has a button, as the checks above show, so it takes an
    // explicit false to remove it.
    model->setData(index, false, CellRoles::hasActionButton);
    EXPECT_TRUE(media.geometry(QRectF(0, 0, 400, 44), index).button.isEmpty());
    // The role set to false above still holds on the same index, so the chevron appears here in a
    // row without a button.
    model->setData(index, true, CellRoles::showsDisclosureIndicator);
    const RowGeometry chevron = media.geometry(QRectF(0, 0, 400, 44), index);
    EXPECT_FALSE(chevron.chevron.isEmpty());
    EXPECT_TRUE(chevron.button.isEmpty());
}

TEST(RowDelegateTest, ClickingTheButtonTapsItWithoutSelectingTheRow)
{
    auto model = rows(3);
    ShownList shown(model.get(), {400, 200});
    QListView& view = shown.view;
    MediaCellDelegate* delegate = shown.delegate;
    QSignalSpy taps(delegate, &LibraryRowDelegate::actionButtonTapped);
    const QRect second = view.visualRect(model->index(1, 0));
    // The click point comes from the delegate's own geometry over the rect the view gave the row,
    // so the test follows the layout instead of repeating its numbers.
    const QPointF button = delegate->geometry(QRectF(second), model->index(1, 0)).button.center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, button.toPoint());
    ASSERT_EQ(taps.count(), 1);
    // The signal's first argument is the index of the tapped row, so a tap reported for a
    // neighbouring row would fail here.
    EXPECT_EQ(taps.at(0).at(0).value<QModelIndex>().row(), 1);
    EXPECT_FALSE(view.selectionModel()->isSelected(model->index(1, 0)));

    // Elsewhere on the row the click selects as usual.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(second.left() + 80, second.center().y()));
    // The spy keeps counting through the whole test, so a count still at 1 means that this second
    // click was not taken as a button tap.
    EXPECT_EQ(taps.count(), 1);
    EXPECT_TRUE(view.selectionModel()->isSelected(model->index(1, 0)));

    // A loading row's button does nothing.
    model->setData(model->index(2, 0), true, CellRoles::isLoading);
    // Row 2 has not been clicked yet, so the loading role is the only thing that sets its button
    // apart from the one tapped above.
    const QRect third = view.visualRect(model->index(2, 0));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      delegate->geometry(QRectF(third), model->index(2, 0)).button.center().toPoint());
    EXPECT_EQ(taps.count(), 1);
}

TEST(RowDelegateTest, AWaitingOrDisabledButtonAloneTakesNoTapAndShowsItsState)
{
    // One role value to set on a row, and whether a click on that row's button should then count
    // as a tap.
    struct Case {
        const char* name;
        int role;
        QVariant value;
        bool taps;
    };
    // The first and last cases store the values that let a tap through, which shows that setting
    // them explicitly behaves like leaving the role unset.
    const Case cases[] = {
        {"plain", CellRoles::isActionButtonWaiting, false, true},
        {"waiting", CellRoles::isActionButtonWaiting, true, false},
        {"disabled", CellRoles::isActionButtonEnabled, false, false},
        {"enabled", CellRoles::isActionButtonEnabled, true, true},
    };
    // Row 0 stays plain; row i + 1 has case i.
    auto model = rows(1 + static_cast<int>(std::size(cases)));
    // The helper numbers its titles, so all rows get the same one here. Otherwise the comparison
    // with row 0 would differ in the text and not only in the button.
    for (int row = 0; row < model->rowCount(); ++row) {
        model->setData(model->index(row, 0), QStringLiteral("Song"), CellRoles::title);
        model->setData(model->index(row, 0), static_cast<int>(CellActionButton::Kind::download), CellRoles::actionButtonKind);
    }
    for (std::size_t i = 0; i < std::size(cases); ++i)
        model->setData(model->index(static_cast<int>(i) + 1, 0), cases[i].value, cases[i].role);
    // Five media rows of 44 take 220 of the 300 pixels in height, so the button of the last case
    // is still inside the viewport and can be clicked.
    ShownList shown(model.get(), {400, 300});
    QListView& list = shown.view;
    MediaCellDelegate* delegate = shown.delegate;
    QSignalSpy taps(delegate, &LibraryRowDelegate::actionButtonTapped);
    // Paints a row at the origin of a fresh white canvas with no state set, whatever its place in
    // the list, so that images of different rows can be compared pixel by pixel.
    auto paintRow = [&](const QModelIndex& index) {
        QImage canvas(400, 44, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        QStyleOptionViewItem option;
        option.rect = canvas.rect();
        delegate->paint(&painter, option, index);
        // A dimmed button must not leave its opacity on the painter, or whatever is drawn next
        // would be faint too.
        EXPECT_EQ(painter.opacity(), 1.0);
        return canvas;
    };
    const QImage plain = paintRow(model->index(0, 0));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& each = cases[i];
        const QModelIndex row = model->index(static_cast<int>(i) + 1, 0);
        // The spy adds up over all cases, so each case looks at the difference its own click
        // makes.
        const int before = static_cast<int>(taps.count());
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                          delegate->geometry(QRectF(list.visualRect(row)), row).button.center().toPoint());
        EXPECT_EQ(taps.count() - before, each.taps ? 1 : 0) << each.name;
        // The static check has to agree with what the click did, so both are held to the same
        // expected value.
        EXPECT_EQ(LibraryRowDelegate::acceptsButtonTap(row), each.taps) << each.name;
        // The row's texts are drawn as ever: only the button's square differs from a plain row's.
        const QImage shown = paintRow(row);
        // Rounds outwards to whole pixels, so partly covered edge pixels count as part of the
        // button.
        const QRect button = delegate->geometry(QRectF(0, 0, 400, 44), row).button.toAlignedRect();
        // Covers everything from the left edge up to one free column before the button, so the
        // button's smoothed edge cannot leak into the comparison of the texts.
        const QRect texts(0, 0, button.left() - 1, 44);
        EXPECT_EQ(shown.copy(texts), plain.copy(texts)) << each.name;
        // The expected value serves twice: a button that takes taps looks just like the plain one,
        // and a button that refuses them has to look different.
        EXPECT_EQ(shown.copy(button) == plain.copy(button), each.taps) << each.name;
    }
}

// Row 1 is drawn at an opacity of 0.2, which should leave roughly a fifth of the ink. The limit of
// one half leaves room for the differing digit in the two titles and for rounding.
TEST(RowDelegateTest, AFaintRowIsDrawnLighterThanAPlainOne)
{
    auto model = rows(2);
    model->setData(model->index(1, 0), 0.2, CellRoles::contentOpacity);
    MediaCellDelegate delegate;
    // How far the row's pixels stand from the background around it.
    auto inkOf = [&](int row) {
        QImage canvas(400, 44, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        QStyleOptionViewItem option;
        option.rect = canvas.rect();
        delegate.paint(&painter, option, model->index(row, 0));
        painter.end();
        // The corner pixel serves as the background, so the measure does not rely on the canvas
        // staying pure white there.
        const QColor around = canvas.pixelColor(0, 0);
        qint64 ink = 0;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x) {
                const QColor pixel = canvas.pixelColor(x, y);
                // Adds the distance of all three colour channels from the background. Against
                // white, a black pixel adds 3 * 255 = 765 and an untouched one adds 0.
                ink += std::abs(pixel.red() - around.red()) + std::abs(pixel.green() - around.green())
                    + std::abs(pixel.blue() - around.blue());
            }
        return ink;
    };
    const qint64 plain = inkOf(0);
    const qint64 faint = inkOf(1);
    EXPECT_GT(plain, 0);
    EXPECT_LT(faint, plain / 2);
}

// One painter draws all four rows in turn, as a view would, so an opacity or transform that any of
// them fails to restore is still there to be caught after the loop.
TEST(RowDelegateTest, PaintingEveryStateLeavesThePainterBalanced)
{
    auto model = rows(4);
    model->setData(model->index(0, 0), true, CellRoles::isNowPlaying);
    model->setData(model->index(1, 0), true, CellRoles::isLoading);
    model->setData(model->index(2, 0), static_cast<int>(CellActionButton::Kind::download), CellRoles::actionButtonKind);
    model->setData(model->index(2, 0), static_cast<int>(CellActionButton::DownloadState::downloading), CellRoles::downloadState);
    // A null image stands for artwork that is set but empty, and the row has to paint with it all
    // the same.
    model->setData(model->index(3, 0), QImage(), CellRoles::artwork);
    QImage canvas(400, 200, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    MediaCellDelegate delegate;
    QStyleOptionViewItem option;
    for (int row = 0; row < 4; ++row) {
        option.rect = QRect(0, row * 44, 400, 44);
        // Only the last row is selected, which is the row whose container colour is sampled at the
        // end.
        option.state = row == 3 ? QStyle::State_Selected : QStyle::State_None;
        delegate.paint(&painter, option, model->index(row, 0));
    }
    EXPECT_EQ(painter.opacity(), 1.0);
    EXPECT_EQ(painter.transform(), QTransform());
    painter.end();
    // The selected row's container is tinted.
    EXPECT_EQ(canvas.pixelColor(300, 3 * 44 + 22).rgb(), Theme::tintColor().rgb());
}

// The flags choose the form, and the form fixes all the spacing. The icon changes the outcome
// between the last two cases only, where the leading inset is 12 with an icon and 10 without.
TEST(PlaylistRowTest, AlignmentFollowsTheForm)
{
    struct Case {
        const char* name;
        int flags;
        bool icon;
        // The expected metrics, in the order in which the table below lists them.
        double leading, trailing, spacing, iconWidth, radius;
    };
    const std::vector<Case> cases{
        {"playlist", 0, false, 45, 15, 5, 14, 25},
        {"without play button", PlaylistRowForm::withoutPlayButtonFlag, false, 15, 15, 5, 14, 25},
        {"add action", PlaylistRowForm::addPlaylistActionFlag, false, 14, 15, 7, 24, 25},
        {"picker", PlaylistRowForm::includesCheckmarkFlag, false, 14, 15, 7, 24, 25},
        {"other entry with icon", PlaylistRowForm::notPlaylistFlag, true, 12, 10, 10, 18, 8},
        {"other entry without icon", PlaylistRowForm::notPlaylistFlag, false, 10, 10, 10, 18, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument asks for the desktop alignment whatever the current device traits
        // are, so this test needs no override.
        const PlaylistRowAlignment a = playlistRowAlignment(PlaylistRowForm::fromFlags(c.flags, c.icon), true);
        EXPECT_EQ(a.stackLeading, c.leading);
        EXPECT_EQ(a.stackTrailing, c.trailing);
        EXPECT_EQ(a.titleSpacing, c.spacing);
        EXPECT_EQ(a.iconWidth, c.iconWidth);
        EXPECT_EQ(a.containerCornerRadius, c.radius);
    }
    // The row that adds a playlist has nothing to open or play. A picker row loses its play button
    // as well.
    const PlaylistRowForm add = PlaylistRowForm::fromFlags(PlaylistRowForm::addPlaylistActionFlag, false);
    EXPECT_FALSE(add.supportsNavigation);
    EXPECT_FALSE(add.includesPlayButton);
    EXPECT_FALSE(PlaylistRowForm::fromFlags(PlaylistRowForm::includesCheckmarkFlag, false).includesPlayButton);
}

// The forms of one playlist list, as the playlists screen and the picker show them.
std::unique_ptr<QStandardItemModel> playlistForms()
{
    auto model = rows(5);
    // Tests address these rows by number, so their order matters: row 3 is the picker row with its
    // checkmark selected, and row 4 is the entry that is not a playlist. Flags are combined with a
    // bitwise or.
    const int forms[] = {PlaylistRowForm::addPlaylistActionFlag, 0,
                         PlaylistRowForm::includesCheckmarkFlag,
                         PlaylistRowForm::includesCheckmarkFlag | PlaylistRowForm::checkmarkSelectedFlag,
                         PlaylistRowForm::notPlaylistFlag};
    for (int row = 0; row < 5; ++row)
        model->setData(model->index(row, 0), forms[row], CellRoles::playlistForm);
    // Only row 4 gets an icon name, which is why the geometry test passes row == 4 as the icon
    // argument when it rebuilds the form.
    model->setData(model->index(4, 0), QStringLiteral("heart.fill"), CellRoles::icon);
    return model;
}

TEST(PlaylistRowTest, IconsStayInsideTheRoundedRowAndTheTextsOfAListStartTogether)
{
    auto model = playlistForms();
    PlaylistCellDelegate delegate;
    // Filled by the first row. Every later row has to start its text at the same x, whatever its
    // form and leading element.
    std::optional<double> textStart;
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        const QModelIndex index = model->index(row, 0);
        const RowGeometry g = delegate.geometry(QRectF(0, 0, 400, 44), index);
        const PlaylistRowForm form = PlaylistRowForm::fromFlags(index.data(CellRoles::playlistForm).toInt(), row == 4);
        const double radius = playlistRowAlignment(form, DeviceTraits::current().isDesktop).containerCornerRadius;
        QPainterPath shape;
        // A radius of 25 is more than half of a row 44 high, so Qt limits it and the row's ends
        // become half circles. A leading icon can therefore poke out at the corners even when it
        // is inside the container's rect.
        shape.addRoundedRect(g.container, radius, radius);
        // A form with a play button leads with it, and the others lead with their icon, so one
        // check serves both.
        const QRectF leading = g.button.isEmpty() ? g.image : g.button;
        ASSERT_FALSE(leading.isEmpty());
        // The button and the icons are round.
        QPainterPath round;
        // Drawn in by half a pixel on each side, so that a circle merely touching the outline
        // still counts as inside.
        round.addEllipse(leading.adjusted(0.5, 0.5, -0.5, -0.5));
        EXPECT_TRUE(shape.contains(round)) << leading.left() << " in " << g.container.left();
        EXPECT_LT(leading.right(), g.text.left());
        if (!textStart)
            textStart = g.text.left();
        EXPECT_DOUBLE_EQ(g.text.left(), *textStart);
    }
}

// Repeats the same painting under the four built-in themes. The option never gets the selected
// state, so the chevron has to stand out from the plain container although the row's checkmark is
// chosen.
TEST(PlaylistRowTest, AChosenPickersChevronShowsOnItsPlainContainerInEveryTheme)
{
    auto model = playlistForms();
    const QModelIndex chosen = model->index(3, 0);
    // The current theme is shared by the whole process, so it is kept here and set again after the
    // loop.
    const Theme before = Theme::current();
    for (const Theme& theme : {Theme::BuiltIn::lightGray(), Theme::BuiltIn::white(), Theme::BuiltIn::darkGray(),
                               Theme::BuiltIn::black()}) {
        SCOPED_TRACE(theme.identifier.toStdString());
        Theme::setCurrent(theme);
        PlaylistCellDelegate delegate;
        QImage canvas(400, 44, QImage::Format_ARGB32_Premultiplied);
        // Starts from transparent, so the colours read back come from the row's own painting and
        // not from a backdrop.
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 400, 44);
        delegate.paint(&painter, option, chosen);
        painter.end();
        const RowGeometry g = delegate.geometry(QRectF(option.rect), chosen);
        ASSERT_FALSE(g.chevron.isEmpty());
        // Takes the container's colour 30 pixels to the left of the chevron and halfway down the
        // 44 high row, clear of the glyph itself.
        const QColor container = canvas.pixelColor(int(g.chevron.left()) - 30, 22);
        int visible = 0;
        for (int y = int(g.chevron.top()); y <= int(g.chevron.bottom()); ++y)
            for (int x = int(g.chevron.left()); x <= int(g.chevron.right()); ++x) {
                const QColor pixel = canvas.pixelColor(x, y);
                // Lightness runs from 0 to 255. A gap of more than 40 counts real strokes in dark
                // and light themes alike and passes over faint smoothed edges.
                if (std::abs(pixel.lightness() - container.lightness()) > 40)
                    ++visible;
            }
        EXPECT_GT(visible, 5);
    }
    Theme::setCurrent(before);
}

TEST(PlaylistRowTest, AlignmentBroadcastsOfOnePassReachEveryRowOnce)
{
    TestSupport::VirtualTime time;
    PlaylistCellDelegate first;
    PlaylistCellDelegate second;
    // Both delegates exist before the first broadcast. The two calls come before pending work is
    // run, so each delegate should count one pass and not two.
    PlaylistCellDelegate::broadcastAlignmentChange();
    PlaylistCellDelegate::broadcastAlignmentChange();
    time.runPending();
    EXPECT_EQ(first.alignmentPasses(), 1) << "broadcasts of one pass coalesce";
    EXPECT_EQ(second.alignmentPasses(), 1);
}

// The tile is 10 wider than its artwork, so artwork of 172 gives a width of 182. The play button
// sits flush in the artwork's bottom right corner, and the title starts at or below the artwork's
// lower edge.
TEST(GridTileTest, AlbumTileGeometryAndFonts)
{
    AlbumGridCellDelegate delegate;
    auto model = rows(1);
    const QModelIndex index = model->index(0, 0);
    QStyleOptionViewItem option;
    const QSize size = delegate.sizeHint(option, index);
    EXPECT_EQ(size.width(), static_cast<int>(Artwork::albumCell().size.width() + 10));
    const TileGeometry g = delegate.geometry(QRectF(QPointF(0, 0), size), index);
    EXPECT_EQ(g.artwork.size(), QSizeF(172, 172));
    EXPECT_TRUE(g.artwork.contains(g.button)) << "the play button rides on the artwork";
    EXPECT_EQ(g.button.bottomRight(), g.artwork.bottomRight());
    EXPECT_GE(g.title.top(), g.artwork.bottom());
    // The default leaves room for more than one line of title, so limiting it to one has to make
    // the size hint shorter.
    delegate.setNumberOfLines(1);
    const QSize oneLine = delegate.sizeHint(option, index);
    EXPECT_LT(oneLine.height(), size.height());
}

// A selected tile's tint ends a little below its texts, however tall the row of tiles makes it.
TEST(GridTileTest, TheSelectionEndsJustBelowTheTexts)
{
    AlbumGridCellDelegate album;
    HorizontalAlbumTileDelegate horizontal;
    // The sizes are fixed by hand instead of taken from the size hint, as when a taller neighbour
    // stretches the row of tiles. The long title makes the texts end lower, and the tint has to
    // follow them.
    const struct {
        const char* name;
        GridTileDelegate* delegate;
        QSize size;
        QString title;
    } cases[] = {
        {"album, one line", &album, QSize(182, 290), QStringLiteral("Selected")},
        {"album, two lines", &album, QSize(182, 290), QStringLiteral("A Much Longer Album Title That Wraps Over Lines")},
        {"horizontal", &horizontal, QSize(140, 260), QStringLiteral("Strip")},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto model = rows(1);
        model->setData(model->index(0, 0), testCase.title, CellRoles::title);
        const QModelIndex index = model->index(0, 0);
        QStyleOptionViewItem option;
        option.rect = QRect(QPoint(0, 0), testCase.size);
        option.state = QStyle::State_Selected | QStyle::State_Enabled;
        const QColor tint = testCase.delegate->colors(option).selection;
        // A fully transparent tint would leave no pixels to find, so the test stops here instead
        // of measuring nothing.
        ASSERT_GT(tint.alpha(), 0);
        QImage canvas(testCase.size, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        {
            // The inner block destroys the painter, and so ends the painting, before the pixels
            // are read.
            QPainter painter(&canvas);
            testCase.delegate->paint(&painter, option, index);
        }
        const double artworkBottom = testCase.delegate->geometry(QRectF(option.rect), index).artwork.bottom();
        int lowestTint = -1;
        int lowestText = -1;
        // Starts two pixels below the artwork so that its lower edge is not mistaken for text.
        // Rows are scanned downwards, so the last value stored is the lowest row of each sort.
        for (int y = int(artworkBottom) + 2; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x) {
                const QColor pixel = canvas.pixelColor(x, y);
                if (pixel.alpha() == 0)
                    continue;
                // A painted pixel within 12 of the tint in each channel counts as tint, and any
                // other painted pixel counts as text. The slack absorbs rounding from
                // premultiplied alpha.
                const bool tinted = std::abs(pixel.red() - tint.red()) < 12 && std::abs(pixel.green() - tint.green()) < 12
                    && std::abs(pixel.blue() - tint.blue()) < 12;
                (tinted ? lowestTint : lowestText) = y;
            }
        ASSERT_GT(lowestText, 0);
        // The tint has to reach at least as low as the texts, and by the next check no more than
        // 10 pixels further.
        EXPECT_GE(lowestTint, lowestText);
        EXPECT_LE(lowestTint - lowestText, 10);
        // Pixel row y covers the span from y to y + 1, so the rect's bottom edge may lie one past
        // the lowest tinted row.
        EXPECT_LE(testCase.delegate->selectionRect(option, index).bottom(), lowestTint + 1.0);
    }
}

TEST(GridTileTest, HorizontalTileMakesRoomForBadges)
{
    HorizontalAlbumTileDelegate delegate;
    auto model = rows(1);
    const QModelIndex index = model->index(0, 0);
    const TileGeometry plain = delegate.geometry(QRectF(0, 0, 140, 200), index);
    // A width of 140 less 5 on each side leaves artwork of 130. The 40 wide button ends at 95 + 40
    // = 135, which is the artwork's right edge.
    EXPECT_EQ(plain.artwork, QRectF(5, 5, 130, 130));
    EXPECT_EQ(plain.button, QRectF(95, 95, 40, 40));
    EXPECT_EQ(plain.title.width(), 130.0);
    EXPECT_TRUE(plain.badges.isEmpty());
    model->setData(index, true, CellRoles::isLiked);
    model->setData(index, true, CellRoles::isSkipped);
    const TileGeometry badged = delegate.geometry(QRectF(0, 0, 140, 200), index);
    // The badges take 17 from the title's width, 130 down to 113. Two badges stand 29 high and a
    // single one 12, so the second adds 17.
    EXPECT_EQ(badged.title.width(), 113.0);
    EXPECT_EQ(badged.badges.height(), 29.0);
    model->setData(index, false, CellRoles::isSkipped);
    EXPECT_EQ(delegate.geometry(QRectF(0, 0, 140, 200), index).badges.height(), 12.0);
}

TEST(CoverFlowTest, AttributesTakeFallbacks)
{
    // An invalid variant means that there are no attributes at all, while an empty map means
    // attributes with every value at its fallback.
    EXPECT_FALSE(CoverFlowAttributes::fromVariant(QVariant()));
    const auto empty = CoverFlowAttributes::fromVariant(QVariantMap{});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isCentered);
    EXPECT_EQ(empty->perspective, 1000.0);
    // Each entry falls back on its own: the two of the wrong type are replaced, and the valid
    // scroll velocity beside them is kept.
    const auto mistyped = CoverFlowAttributes::fromVariant(
        QVariantMap{{QStringLiteral("isCentered"), QStringLiteral("yes")}, {QStringLiteral("coverFlowRotation"), QStringLiteral("x")},
                    {QStringLiteral("scrollVelocity"), 120.0}});
    ASSERT_TRUE(mistyped);
    EXPECT_TRUE(mistyped->isCentered);
    EXPECT_EQ(mistyped->rotation, 0.0);
    EXPECT_EQ(mistyped->scrollVelocity, 120.0);
}

TEST(CoverFlowTest, AnimationDurationsAndLabels)
{
    // The step from 0.32 to 0.14 falls exactly at 50. Both 0 and 200 give no animation, so the
    // duration does not simply shrink as the argument grows.
    EXPECT_EQ(coverFlowAnimationDuration(49), 0.32);
    EXPECT_EQ(coverFlowAnimationDuration(50), 0.14);
    EXPECT_EQ(coverFlowAnimationDuration(200), 0.0);
    EXPECT_EQ(coverFlowAnimationDuration(0), 0.0);
    // When the first two flags are set, the third decides whether the title shows: 0 without it
    // and 1 with it. The subtitle stays at 0 even then.
    EXPECT_EQ(coverFlowLabels(true, true, false).title, 0.0);
    EXPECT_EQ(coverFlowLabels(true, false, false).title, 1.0);
    EXPECT_EQ(coverFlowLabels(true, true, true).title, 1.0);
    EXPECT_EQ(coverFlowLabels(false, false, true).title, 0.0);
    EXPECT_EQ(coverFlowLabels(false, false, true).playButton, 0.0);
    EXPECT_EQ(coverFlowLabels(true, true, true).subtitle, 0.0);
}

TEST(CoverFlowTest, FlatAttributesLeaveTheTileInPlace)
{
    // Default attributes must not move a point, so a cover without any tilt is drawn exactly where
    // a plain tile would be.
    const QTransform flat = coverFlowTransform(CoverFlowAttributes{}, QSizeF(100, 100));
    EXPECT_EQ(flat.map(QPointF(10, 20)), QPointF(10, 20));
    CoverFlowAttributes tilted;
    tilted.rotation = 0.5;
    const QTransform t = coverFlowTransform(tilted, QSizeF(100, 100));
    EXPECT_NEAR(t.map(QPointF(50, 50)).y(), 50.0, 1e-9) << "the centre stays";
    // The middle of the top edge starts 50 away from the centre line, and any tilt has to bring it
    // nearer than that.
    EXPECT_LT(std::abs(t.map(QPointF(50, 0)).y() - 50.0), 50.0) << "the tilted edge comes closer to the centre";
}

} // namespace

#include "TolvaUI/Cells/NowPlayingIndicator.h"
#include "TolvaUI/Theme/ThemePropagation.h"

namespace {

// The text joins title, subtitle and states with commas. An empty subtitle and a state that is off
// drop out together with their commas, leaving the title alone.
TEST(RowDelegateTest, AccessibilityTextSummarisesTheRow)
{
    auto model = rows(1);
    const QModelIndex index = model->index(0, 0);
    model->setData(index, true, CellRoles::isLiked);
    EXPECT_EQ(LibraryRowDelegate::accessibilityText(index), QStringLiteral("Song 0, Artist, Liked"));
    model->setData(index, QString(), CellRoles::subtitle);
    model->setData(index, false, CellRoles::isLiked);
    EXPECT_EQ(LibraryRowDelegate::accessibilityText(index), QStringLiteral("Song 0"));
}

TEST(RowDelegateTest, ATintChangeRetintsTheNowPlayingFrames)
{
    TestSupport::VirtualTime time;
    // Propagation is installed before the tint changes, and pending work is run before the frames
    // are read, so the frames have had their chance to be redrawn in the new colour.
    installThemePropagation();
    Theme::setTintColor(QColor(0, 200, 0));
    time.runPending();
    EXPECT_EQ(NowPlayingIndicator::tintedWith(), QColor(0, 200, 0));
    // Stops the test when there are no frames, because calling front on an empty container is
    // undefined.
    ASSERT_FALSE(NowPlayingIndicator::tintedFrames().empty());
    const QImage frame = NowPlayingIndicator::tintedFrames().front().toImage();
    bool sawTint = false;
    // Both loops end at the first match. Only fully opaque pixels are compared, since the smoothed
    // edges of a glyph may not read back as exactly 200.
    for (int y = 0; y < frame.height() && !sawTint; ++y)
        for (int x = 0; x < frame.width() && !sawTint; ++x)
            sawTint = frame.pixelColor(x, y).alpha() == 255 && frame.pixelColor(x, y).green() == 200;
    EXPECT_TRUE(sawTint);
}

TEST(RowDelegateTest, PlaylistAddActionRowShowsItsOwnTitle)
{
    auto model = rows(1);
    const QModelIndex index = model->index(0, 0);
    model->setData(index, PlaylistRowForm::addPlaylistActionFlag, CellRoles::playlistForm);
    PlaylistCellDelegate delegate;
    const RowGeometry g = delegate.geometry(QRectF(0, 0, 400, 44), index);
    EXPECT_TRUE(g.button.isEmpty());
    EXPECT_TRUE(g.chevron.isEmpty());
    EXPECT_FALSE(g.image.isEmpty()) << "the add icon";
    // The same index turns from the add row into an ordinary playlist, so the differences below
    // come from the form flag alone.
    model->setData(index, 0, CellRoles::playlistForm);
    const RowGeometry playlist = delegate.geometry(QRectF(0, 0, 400, 44), index);
    EXPECT_FALSE(playlist.button.isEmpty());
    EXPECT_LT(playlist.button.right(), playlist.text.left()) << "a playlist's play button leads the row";
    EXPECT_FALSE(playlist.chevron.isEmpty());
    EXPECT_EQ(playlist.container.left(), 10.0 - 5.0);
}

} // namespace

namespace {

TEST(GridTileTest, TheCentredCoverFlowTileKeepsItsPlayButton)
{
    // Time stands still unless the test moves it, so the fade of the button can be examined at a
    // chosen moment.
    TestSupport::VirtualTime time;
    auto model = rows(1);
    const QModelIndex index = model->index(0, 0);
    CoverFlowAttributes centred;
    model->setData(index, centred.toVariant(), CellRoles::coverFlow);
    AlbumGridCellDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(QPoint(0, 0), delegate.sizeHint(option, index));
    QImage canvas(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        delegate.paint(&painter, option, index);
    }
    const QPointF button = delegate.geometry(QRectF(option.rect), index).button.center();
    // Seven pixels below the button's centre the sample misses the white symbol and lands on the
    // dark disc.
    const QPoint onDisc = button.toPoint() + QPoint(0, 7);
    const QColor centre = canvas.pixelColor(onDisc);
    // The over-artwork button is a dark disc with a white symbol; the placeholder artwork is light grey.
    EXPECT_LT(centre.lightness(), 200);

    CoverFlowAttributes aside;
    aside.isCentered = false;
    model->setData(index, aside.toVariant(), CellRoles::coverFlow);
    // Clears the canvas before each painting, so a translucent button is not laid over the one
    // from the time before.
    const auto paintedCentre = [&] {
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        delegate.paint(&painter, option, index);
        painter.end();
        return canvas.pixelColor(onDisc);
    };
    // This painting has to come before time moves on: it is the first to see the tile aside, and
    // the button still looks as it did. After 0.25 seconds the same spot shows the light artwork.
    EXPECT_LT(paintedCentre().lightness(), 200) << "the button fades out from where it was";
    time.advanceSeconds(0.25);
    EXPECT_GT(paintedCentre().lightness(), 180) << "no button on a tile aside";
}

// A cover aside may be painted from a kept image of its flat tile. The test makes sure that this
// image is reused only while the artwork stays the same.
TEST(GridTileTest, ACoverAsideShowsNewArtworkThoughItsFlatTileIsKept)
{
    TestSupport::VirtualTime time;
    auto model = rows(1);
    const QModelIndex index = model->index(0, 0);
    CoverFlowAttributes aside;
    aside.isCentered = false;
    model->setData(index, aside.toVariant(), CellRoles::coverFlow);
    AlbumGridCellDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(QPoint(0, 0), delegate.sizeHint(option, index));
    const QPoint artworkCentre = delegate.geometry(QRectF(option.rect), index).artwork.center().toPoint();
    QImage canvas(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    const auto paintedArtwork = [&] {
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        delegate.paint(&painter, option, index);
        painter.end();
        return canvas.pixelColor(artworkCentre);
    };
    const auto artworkOf = [&](Qt::GlobalColor colour) {
        // A single flat colour makes the sampled pixel independent of how the artwork is scaled
        // down to the tile.
        QPixmap artwork(400, 400);
        artwork.fill(colour);
        model->setData(index, artwork, CellRoles::artwork);
    };
    paintedArtwork(); // the placeholder
    artworkOf(Qt::red);
    // The first painting with the new artwork lets the fade begin, and its colour is not checked
    // because it may still be a mixture.
    paintedArtwork();
    time.advanceSeconds(0.5); // past the fade
    EXPECT_EQ(paintedArtwork(), QColor(Qt::red));
    EXPECT_EQ(paintedArtwork(), QColor(Qt::red)) << "painted again from the kept tile";
    // Other artwork (and another theme) is another tile.
    artworkOf(Qt::blue);
    // No time passes between the change to blue and this painting, so the red tile must be given
    // up at once.
    EXPECT_EQ(paintedArtwork(), QColor(Qt::blue));
}

} // namespace

