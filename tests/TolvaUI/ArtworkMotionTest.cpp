// Artwork fades in only over its placeholder, and the cover flow glides at low speeds and snaps otherwise.
#include "TolvaUI/Cells/ArtworkFade.h"
#include "TolvaUI/Cells/CellRoles.h"
#include "TolvaUI/Cells/ImageRowDelegate.h"
#include "TolvaUI/Grid/CoverFlowLabelFade.h"
#include "TolvaUI/Grid/CoverFlowMotion.h"
#include "TolvaUI/Grid/GridTileDelegate.h"

#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include "VeskKit/Motion/Animator.h"

#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <cmath>

using namespace Tolva;

namespace {

// Runs the row and tile animations on virtual time and checks values or pixels at chosen moments.
// Some tests query ArtworkFade, CoverFlowMotion or CoverFlowLabelFade directly; others let a
// delegate paint into an image and sample it. An animation starts from what a row showed before,
// so a test must query or paint the old state first and then the new one. The animation scale
// lives outside the fixture, which therefore sets it to one before and after a test.
class ArtworkMotionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VeskKit::setAnimationDurationScale(1.0);
        model.appendRow(new QStandardItem(QStringLiteral("Album")));
        model.appendRow(new QStandardItem(QStringLiteral("Other")));
        view.setModel(&model);
    }
    void TearDown() override { VeskKit::setAnimationDurationScale(1.0); }

    QModelIndex row(int number = 0) const { return model.index(number, 0); }

    static QPixmap solid(QColor colour)
    {
        QPixmap pixmap(64, 64);
        pixmap.fill(colour);
        return pixmap;
    }

    // The first row painted by the delegate over white.
    template <typename Delegate>
    QImage painted(Delegate& delegate, QSize size)
    {
        QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        QStyleOptionViewItem option;
        option.rect = QRect(QPoint(0, 0), size);
        option.widget = &view;
        QPainter painter(&canvas);
        // The delegate is called directly, without an event loop, so a paint happens exactly when
        // the test asks. Painting also tells the delegate's animations what the row now shows.
        delegate.paint(&painter, option, row());
        // The painter must let go of the image before it is returned.
        painter.end();
        return canvas;
    }

    // The green of a painted pixel: red artwork has none, the placeholder over white has plenty.
    template <typename Delegate>
    int greenAt(Delegate& delegate, QSize size, QPointF point)
    {
        return qGreen(painted(delegate, size).pixel(point.toPoint()));
    }

    // Members are built in this order and destroyed in reverse, so virtual time is in place before
    // the model and view exist, and the model outlives the view that uses it.
    TestSupport::VirtualTime time;
    QStandardItemModel model;
    QListView view;
};

TEST_F(ArtworkMotionTest, ArtworkFadesInOnlyWhenItReplacesThePlaceholderAfterAPaint)
{
    RowAnimationClock clock;
    clock.paintingIn(&view);
    // The fade compares identities, not pixels, so the keys are enough and the temporary pixmaps
    // may go. Zero is left to mean the placeholder.
    const qint64 artwork = solid(Qt::red).cacheKey();
    const qint64 other = solid(Qt::blue).cacheKey();
    struct Case {
        const char* name;
        qint64 first;   // painted first (0: the placeholder)
        qint64 then;    // painted next
        bool suppressed;
        double scale;
        bool fades;
    };
    const Case cases[] = {
        {"arrives after the placeholder", 0, artwork, false, 1.0, true},
        {"there at the first paint", artwork, artwork, false, 1.0, false},
        {"replaces other artwork", other, artwork, false, 1.0, false},
        {"the owner suppresses the fade", 0, artwork, true, 1.0, false},
        {"animations are off", 0, artwork, false, 0.0, false},
        {"goes back to the placeholder", artwork, 0, false, 1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VeskKit::setAnimationDurationScale(c.scale);
        // A new fade per case remembers nothing of the row, while the clock is shared by them all.
        ArtworkFade fade(clock);
        model.setData(row(), c.suppressed, CellRoles::suppressesArtworkFade);
        // The first query records what the row shows and never fades, whether that is the
        // placeholder or artwork.
        EXPECT_EQ(fade.opacity(row(), c.first), 1.0);
        const double start = fade.opacity(row(), c.then);
        if (!c.fades) {
            EXPECT_EQ(start, 1.0);
            continue;
        }
        EXPECT_EQ(start, 0.0);
        // The opacity is 0 at the change, one half after 0.06 seconds and 1 by 0.13 seconds.
        time.advanceSeconds(0.06);
        EXPECT_NEAR(fade.opacity(row(), c.then), 0.5, 0.01);
        EXPECT_EQ(fade.opacity(row(1), 0), 1.0) << "other rows are not touched";
        time.advanceSeconds(0.07);
        EXPECT_EQ(fade.opacity(row(), c.then), 1.0);
        EXPECT_EQ(fade.opacity(row(), c.then), 1.0) << "the fade does not start again";
    }
    time.advanceSeconds(0.1);
    EXPECT_FALSE(clock.isRunning()) << "repaints stop once the fade is over";
}

TEST_F(ArtworkMotionTest, RowsAndTilesPaintTheFadeOverTheirPlaceholder)
{
    MediaCellDelegate rowDelegate(&view);
    AlbumGridCellDelegate tileDelegate(&view);
    const QSize rowSize(400, 44);
    const QSize tileSize = tileDelegate.sizeHint(QStyleOptionViewItem(), row());
    // A point inside the artwork, clear of the placeholder's symbol and of the rounded corners.
    const QRectF rowImage = rowDelegate.geometry(QRectF(QPointF(0, 0), rowSize), row()).image;
    const QRectF tileImage = tileDelegate.geometry(QRectF(QPointF(0, 0), tileSize), row()).artwork;
    const QPointF rowPoint = rowImage.topLeft() + QPointF(rowImage.width() * 0.15, rowImage.height() * 0.5);
    const QPointF tilePoint = tileImage.topLeft() + QPointF(tileImage.width() * 0.1, tileImage.height() * 0.5);

    // An empty value brings up the placeholder. Painting it before the artwork is set is what
    // makes the next paint begin a fade.
    model.setData(row(), QVariant(), CellRoles::artwork);
    const int rowPlaceholder = greenAt(rowDelegate, rowSize, rowPoint);
    const int tilePlaceholder = greenAt(tileDelegate, tileSize, tilePoint);
    // The placeholder needs enough green for its half to stand clear of the tolerance of 8 used
    // below.
    ASSERT_GT(rowPlaceholder, 60);
    ASSERT_GT(tilePlaceholder, 60);

    model.setData(row(), solid(Qt::red), CellRoles::artwork);
    // The first paint with artwork starts at opacity 0, so the placeholder's colour is still
    // there.
    EXPECT_NEAR(greenAt(rowDelegate, rowSize, rowPoint), rowPlaceholder, 3);
    EXPECT_NEAR(greenAt(tileDelegate, tileSize, tilePoint), tilePlaceholder, 3);
    time.advanceSeconds(0.06);
    // Red has no green, so at half opacity half of the placeholder's green remains: 200 would
    // become 100.
    EXPECT_NEAR(greenAt(rowDelegate, rowSize, rowPoint), rowPlaceholder / 2, 8);
    EXPECT_NEAR(greenAt(tileDelegate, tileSize, tilePoint), tilePlaceholder / 2, 8);
    time.advanceSeconds(0.1);
    EXPECT_LT(greenAt(rowDelegate, rowSize, rowPoint), 5);
    EXPECT_LT(greenAt(tileDelegate, tileSize, tilePoint), 5);
}

TEST_F(ArtworkMotionTest, CoverFlowGlidesAtLowScrollSpeedsAndSnapsOtherwise)
{
    RowAnimationClock clock;
    struct Case {
        double velocity;
        double seconds; // 0: at once
    };
    // The pairs lie on either side of the limits: above 0 and below 50 a glide takes 0.32 seconds,
    // from 50 to below 200 it takes 0.14. At 200 and above, and at zero or negative speed, the
    // tile jumps.
    for (const Case& c : {Case{49, 0.32}, Case{50, 0.14}, Case{199, 0.14}, Case{200, 0.0}, Case{0, 0.0}, Case{-5, 0.0}}) {
        SCOPED_TRACE(c.velocity);
        CoverFlowMotion motion(clock);
        CoverFlowAttributes start;
        start.rotation = 0.0;
        start.yOffset = 0.0;
        // The first attributes seen for a row show at once and become the start of the glide.
        EXPECT_EQ(motion.shown(row(), start).rotation, 0.0);
        CoverFlowAttributes target = start;
        target.rotation = 1.0;
        target.yOffset = 40.0;
        target.isCentered = false;
        target.scrollVelocity = c.velocity;
        const CoverFlowAttributes first = motion.shown(row(), target);
        EXPECT_FALSE(first.isCentered) << "centring changes at once";
        if (c.seconds == 0.0) {
            EXPECT_EQ(first.rotation, 1.0);
            EXPECT_EQ(first.yOffset, 40.0);
            continue;
        }
        EXPECT_EQ(first.rotation, 0.0);
        time.advanceSeconds(c.seconds / 2);
        const CoverFlowAttributes half = motion.shown(row(), target);
        // Half the time covers half the way: rotation from 0 to 1 is at 0.5 and the offset from 0
        // to 40 is at 20.
        EXPECT_NEAR(half.rotation, 0.5, 0.01);
        EXPECT_NEAR(half.yOffset, 20.0, 0.5);
        time.advanceSeconds(c.seconds / 2 + 0.01);
        EXPECT_EQ(motion.shown(row(), target).rotation, 1.0);
    }
}

TEST_F(ArtworkMotionTest, ACoverFlowTileRedirectedMidwayStartsFromWhereItIs)
{
    RowAnimationClock clock;
    CoverFlowMotion motion(clock);
    CoverFlowAttributes a;
    a.scrollVelocity = 10;
    // This call just sets the starting place at 0; its result is not needed.
    motion.shown(row(), a);
    CoverFlowAttributes b = a;
    b.zTranslation = -100.0;
    motion.shown(row(), b);
    time.advanceSeconds(0.16);
    CoverFlowAttributes c = a;
    c.zTranslation = 100.0;
    // At speed 10 a glide takes 0.32 seconds, so after 0.16 the way from 0 to -100 is at -50. The
    // new glide must start there and not at -100 or 0.
    EXPECT_NEAR(motion.shown(row(), c).zTranslation, -50.0, 1.0);
    time.advanceSeconds(0.16);
    // Half of the new glide covers half of the 150 from -50 to 100: -50 + 75 = 25.
    EXPECT_NEAR(motion.shown(row(), c).zTranslation, 25.0, 1.0);
    // Forgetting drops both the remembered place and the running glide, so the next attributes
    // count as seen for the first time.
    motion.forget(row());
    EXPECT_EQ(motion.shown(row(), a).zTranslation, 0.0) << "back from grid mode it shows at once";
}

TEST_F(ArtworkMotionTest, ATiltedCoverFlowTileStillShowsItsOldPlaceUntilTheAnimationEnds)
{
    AlbumGridCellDelegate delegate(&view);
    model.setData(row(), solid(Qt::red), CellRoles::artwork);
    const QSize size = delegate.sizeHint(QStyleOptionViewItem(), row());
    const QRectF artwork = delegate.geometry(QRectF(QPointF(0, 0), size), row()).artwork;
    // The point lies a tenth below the artwork's top and well left of its centre, a spot that flat
    // artwork covers and tilted artwork leaves.
    const QPointF nearTop(artwork.center().x() - artwork.width() * 0.3, artwork.top() + artwork.height() * 0.1);
    CoverFlowAttributes flat;
    model.setData(row(), flat.toVariant(), CellRoles::coverFlow);
    EXPECT_LT(greenAt(delegate, size, nearTop), 5) << "flat: the artwork is there";
    CoverFlowAttributes tilted;
    tilted.rotation = 1.2;
    // A speed of 30 chooses the 0.32 second glide, so the 0.4 seconds below are past its end.
    tilted.scrollVelocity = 30;
    model.setData(row(), tilted.toVariant(), CellRoles::coverFlow);
    EXPECT_LT(greenAt(delegate, size, nearTop), 5) << "the tilt has only begun";
    time.advanceSeconds(0.4);
    EXPECT_GT(greenAt(delegate, size, nearTop), 200) << "tilted away: the canvas shows";
}

TEST_F(ArtworkMotionTest, CoverFlowLabelsFadeToTheirNewAlphasUnlessAnimationsAreOff)
{
    TestSupport::TemporaryHome home;
    const VeskKitCore::Defaults::Key multiplier(QStringLiteral("Animation speed multiplier"));
    struct Case {
        const char* name;
        std::optional<double> multiplier; // none: the setting is absent
        double kitScale;
        double seconds; // 0: at once
    };
    // The setting is written inside the loop and not removed between cases, so the rows without a
    // multiplier must come before those that set one. The time is 0.2 seconds times the multiplier
    // times the kit's scale: 0.2 * 2 * 1 = 0.4, and a zero in either turns the fade off.
    const Case cases[] = {
        {"absent multiplier reads as one", std::nullopt, 1.0, 0.2},
        {"animations off in the kit", std::nullopt, 0.0, 0.0},
        {"multiplier two doubles it", 2.0, 1.0, 0.4},
        {"multiplier zero turns it off", 0.0, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.multiplier)
            VeskKitCore::Defaults::setDouble(*c.multiplier, multiplier);
        VeskKit::setAnimationDurationScale(c.kitScale);
        RowAnimationClock clock;
        clock.paintingIn(&view);
        CoverFlowLabelFade fade(clock);
        const CoverFlowLabels centred = coverFlowLabels(true, false, false);
        const CoverFlowLabels aside = coverFlowLabels(false, false, false);
        // This query gives the fade its starting alphas; without it the next one would be the
        // first and show at once.
        EXPECT_EQ(fade.shown(row(), centred).title, 1.0) << "a tile seen first shows its labels at once";
        const CoverFlowLabels first = fade.shown(row(), aside);
        if (c.seconds == 0.0) {
            EXPECT_EQ(first.title, 0.0);
            EXPECT_EQ(first.playButton, 0.0);
            // With no time to fade over, the clock must not be started at all.
            EXPECT_FALSE(clock.isRunning());
            continue;
        }
        EXPECT_EQ(first.title, 1.0);
        EXPECT_TRUE(clock.isRunning()) << "the tile is repainted while its labels fade";
        time.advanceSeconds(c.seconds / 2);
        const CoverFlowLabels half = fade.shown(row(), aside);
        EXPECT_NEAR(half.title, 0.5, 0.02);
        EXPECT_NEAR(half.playButton, 0.5, 0.02);
        EXPECT_EQ(half.subtitle, 0.0);
        // Centred again midway: back from where it is, not from the end.
        const CoverFlowLabels turned = fade.shown(row(), centred);
        EXPECT_NEAR(turned.title, 0.5, 0.02);
        // The fade back starts at about 0.5, and a full duration plus a small margin is enough to
        // end it.
        time.advanceSeconds(c.seconds + 0.01);
        EXPECT_EQ(fade.shown(row(), centred).title, 1.0);
        time.advanceSeconds(0.1);
        EXPECT_FALSE(clock.isRunning()) << "repaints stop once the fade is over";
        // Starts another fade so that forget has a running one to drop. Without forget, the query
        // below would set out from the alphas of that fade.
        fade.shown(row(), aside);
        fade.forget(row());
        EXPECT_EQ(fade.shown(row(), centred).title, 1.0) << "back from grid mode the labels show at once";
    }
}

TEST_F(ArtworkMotionTest, TheCentredCoverFlowTilesTitleFadesOutWhenItsArtworkArrives)
{
    TestSupport::TemporaryHome home;
    Theme::setCurrent(Theme::BuiltIn::lightGray());
    AlbumGridCellDelegate delegate(&view);
    // Set on the class and not on the delegate, so the value applies beyond this one object. It
    // has to be off for the title to be able to disappear.
    AlbumGridCellDelegate::setAlwaysShowCoverFlowLabel(false);
    // Wide letters fill the title's area, so its darkest pixel gives a steady measure of the
    // text's strength.
    model.setData(row(), QStringLiteral("WWWWWWWWWWWW WWWWWWWWWWWW"), CellRoles::title);
    model.setData(row(), CoverFlowAttributes().toVariant(), CellRoles::coverFlow);
    const QSize size = delegate.sizeHint(QStyleOptionViewItem(), row());
    const QRectF title = delegate.geometry(QRectF(QPointF(0, 0), size), row()).title;
    // The darkest pixel of the title's area: the text is dark on the white canvas.
    const auto darkest = [&] {
        // Each measurement paints the tile, so the first call also records the visible title and
        // the one after the artwork arrives starts the fade.
        const QImage canvas = painted(delegate, size);
        int lowest = 255;
        for (int y = int(title.top()); y < int(title.bottom()); ++y)
            for (int x = int(title.left()); x < int(title.right()); ++x)
                lowest = std::min(lowest, qGray(canvas.pixel(x, y)));
        return lowest;
    };
    const int shown = darkest();
    ASSERT_LT(shown, 120) << "without artwork the centred tile shows its title";
    model.setData(row(), solid(Qt::red), CellRoles::artwork);
    EXPECT_NEAR(darkest(), shown, 10) << "the fade has only begun";
    // Half of the 0.2 second label fade: the text must be clearly lighter than at first but not
    // yet gone.
    time.advanceSeconds(0.1);
    const int half = darkest();
    EXPECT_GT(half, shown + 30);
    EXPECT_LT(half, 240);
    // Brings the total to 0.25 seconds, past the end of the fade, so almost pure white is left.
    time.advanceSeconds(0.15);
    EXPECT_GT(darkest(), 250) << "with artwork the centred tile's title is gone";
}

} // namespace
