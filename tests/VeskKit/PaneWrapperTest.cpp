// A pane's bar: the title fades and collapses with the scroll, and controls take clicks where they show.
#include "VeskKit/Bar/NavigationItem.h"
#include "VeskKit/Motion/Animator.h"
#include "VeskKit/Pane/PaneAttachments.h"
#include "VeskKit/Pane/PaneConfiguration.h"
#include "VeskKit/Pane/PaneDefaults.h"
#include "VeskKit/Pane/PaneNavigationController.h"
#include "VeskKit/Pane/PaneWrapperParts.h"
#include "VeskKit/Pane/PaneWrapperViewController.h"

#include "VeskKitCore/Defaults/DefaultsStore.h"

#include "Support/TemporaryHome.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace VeskKit;

namespace {

// One pane of 600 by 700 holding a list of 200 rows, long enough to scroll well past the large
// title. The three pointers are borrowed from the controller and its pane.
class PaneWrapperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setAnimationDurationScale(0.0);
        controller.resize(600, 700);
        controller.show();
        list = new QListWidget;
        list->setWindowTitle(QStringLiteral("Songs"));
        // Without a frame the viewport's top equals the inset the pane gives it, so tests can
        // compare it with bar heights directly.
        list->setFrameShape(QFrame::NoFrame);
        for (int i = 0; i < 200; ++i)
            list->addItem(QStringLiteral("Song %1").arg(i));
        controller.pushViewController(list, false);
        QCoreApplication::processEvents();
        wrapper = controller.wrapper(0);
        configuration = paneConfiguration(list);
    }
    void TearDown() override { setAnimationDurationScale(1.0); }

    // The value means pixels only under ScrollPerPixel, so tests that compare pixel offsets set
    // that mode first. The scroll bar clamps values outside its range.
    void scrollTo(int value) { list->verticalScrollBar()->setValue(value); }

    PaneNavigationController controller;
    QListWidget* list = nullptr;
    PaneWrapperViewController* wrapper = nullptr;
    PaneConfiguration* configuration = nullptr;
};

} // namespace

TEST_F(PaneWrapperTest, BarTitleFadesAndLargeTitleCollapsesAsContentScrolls)
{
    ASSERT_NE(configuration, nullptr);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    configuration->setUsesLargeTitle(true);
    EXPECT_EQ(wrapper->largeTitleLabel()->text(), QStringLiteral("Songs"));
    EXPECT_TRUE(wrapper->navigationBar()->isTitleHidden());
    EXPECT_DOUBLE_EQ(wrapper->largeTitleContainerHeight(), 54.0);
    // The content starts below the bar's 56 pixels and the large title's 54, so at 110.
    EXPECT_EQ(list->viewport()->geometry().top(), 56 + 54);

    struct Step {
        int offset;
        bool barTitleHidden;
        double containerHeight, scale, alpha;
    };
    // With p = 1 - offset / 39, the scale is 0.75 + p / 4, the alpha is p, and the height is 54 -
    // offset. At 39 that gives 0.75, 0 and 15. At 54, p is about -0.38 and isn't clamped, so the
    // scale drops to about 0.65 and the alpha goes negative. The last row returns to 0 to show
    // that nothing sticks.
    const Step steps[] = {{0, true, 54.0, 1.0, 1.0}, {39, false, 15.0, 0.75, 0.0}, {54, false, 0.0, 0.75 + (1.0 - 54.0 / 39.0) / 4.0, 1.0 - 54.0 / 39.0}, {0, true, 54.0, 1.0, 1.0}};
    for (const Step& step : steps) {
        scrollTo(step.offset);
        // Stops if the scroll bar clamped the offset, since the expected numbers hold just for the
        // exact value.
        ASSERT_EQ(list->verticalScrollBar()->value(), step.offset);
        EXPECT_EQ(wrapper->navigationBar()->isTitleHidden(), step.barTitleHidden) << step.offset;
        EXPECT_NEAR(wrapper->largeTitleContainerHeight(), step.containerHeight, 1e-9) << step.offset;
        EXPECT_NEAR(wrapper->largeTitleLabel()->scale(), step.scale, 1e-9) << step.offset;
        EXPECT_NEAR(wrapper->largeTitleLabel()->alpha(), step.alpha, 1e-9) << step.offset;
    }
    // The bar's capsules float while content lies under the bar.
    scrollTo(10);
    for (const auto& container : wrapper->navigationBar()->effectContainers())
        EXPECT_TRUE(container->isFloating());
}

TEST_F(PaneWrapperTest, SettingTheSameLargeTitleValueChangesNothing)
{
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    configuration->setUsesLargeTitle(true);
    scrollTo(120);
    // Both setters repeat the current value, so the list must stay at 120. A real change of style,
    // as below, lays the top out again and scrolls back to 0.
    configuration->setUsesLargeTitle(true);
    configuration->setLargeTitleStyle(LargeTitleStyle::standard);
    EXPECT_EQ(list->verticalScrollBar()->value(), 120);
    configuration->setLargeTitleStyle(LargeTitleStyle::inline_);
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(wrapper->largeTitleContainerView()->isVisible());
    EXPECT_TRUE(wrapper->navigationBar()->usesInlineLargeTitle());
}

TEST_F(PaneWrapperTest, TitleTapActionRunsOnceHoweverOftenTheStyleUpdates)
{
    configuration->setUsesLargeTitle(true);
    int taps = 0;
    configuration->setTitleTapAction([&taps] { ++taps; });
    // Updating the style again must not add another click handler, or a single click would run the
    // action several times.
    for (int i = 0; i < 5; ++i)
        wrapper->updateLargeTitleStyle();
    EXPECT_EQ(wrapper->titleTapInstallations(), 1);
    QTest::mouseClick(wrapper->largeTitleLabel(), Qt::LeftButton, {}, QPoint(10, wrapper->largeTitleLabel()->height() - 10));
    EXPECT_EQ(taps, 1);
    // An empty function removes the action, and the label then lets clicks through to what lies
    // beneath it.
    configuration->setTitleTapAction({});
    EXPECT_TRUE(wrapper->largeTitleLabel()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(PaneWrapperTest, DimmingGradientAndFadeMask)
{
    const auto gradient = configuration->dimmingGradient();
    ASSERT_EQ(gradient.size(), 6u);
    EXPECT_DOUBLE_EQ(gradient[1].opacity, 0.88);
    // The getter's result is copied, changed and set as a whole; changing the copy alone would not
    // reach the pane.
    auto changed = gradient;
    changed[2].opacity = 0.5;
    configuration->setDimmingGradient(changed);
    EXPECT_DOUBLE_EQ(configuration->dimmingGradient()[2].opacity, 0.5);

    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Puts the default stops back, so the altered opacity doesn't stay in place while the mask is
    // checked.
    configuration->setDimmingGradient(ScrollEffects::defaultDimmingGradient());
    configuration->setUsesContentFadeMask(true);
    ASSERT_TRUE(wrapper->isMaskInstalled());
    // At the top nothing has scrolled under the bar, so the first stop is fully opaque. After 30
    // pixels it has dropped to 0.02.
    EXPECT_DOUBLE_EQ(wrapper->maskAlphas().front(), 1.0);
    scrollTo(30);
    EXPECT_NEAR(wrapper->maskAlphas().front(), 0.02, 1e-9);
    configuration->setUsesContentFadeMask(false);
    EXPECT_FALSE(wrapper->isMaskInstalled());
}

TEST_F(PaneWrapperTest, HidingTheBarTakesItsHeightOutOfTheInset)
{
    configuration->setNavigationBarHidden(true);
    EXPECT_EQ(list->viewport()->geometry().top(), 0);
    EXPECT_FALSE(wrapper->navigationBar()->isVisible());
    configuration->setNavigationBarHidden(false);
    EXPECT_EQ(list->viewport()->geometry().top(), 56);
    // Zero is a real inset here and must read back as the value that was set.
    configuration->setCustomTopInset(0.0);
    EXPECT_EQ(configuration->customTopInset(), 0.0);
}

TEST_F(PaneWrapperTest, AttachmentsAreIndependent)
{
    QWidget loose;
    EXPECT_EQ(paneConfiguration(&loose), nullptr);
    // The controller and the configuration are attached to a screen separately: clearing either
    // one must leave the other in place, and both directions are tried.
    setPaneNavigationController(list, nullptr);
    EXPECT_EQ(paneConfiguration(list), configuration);
    setPaneNavigationController(list, &controller);
    setPaneConfiguration(list, nullptr);
    EXPECT_EQ(paneNavigationController(list), &controller);
}

TEST_F(PaneWrapperTest, CoveredPaneIsShiftedScaledAndDimmed)
{
    // Halfway covered, a pane 600 wide shifts by 300, its scale lies midway between 0.96 and 1,
    // and half of the dimming applies. At progress 1 the effect must vanish entirely.
    wrapper->setAppearingProgress(0.5);
    const PaneGeometry::Covering& effect = wrapper->coveringEffect();
    EXPECT_NEAR(effect.translation, wrapper->width() * 0.5, 1e-9);
    EXPECT_NEAR(effect.scale, 0.98, 1e-9);
    EXPECT_NEAR(effect.overlayAlpha, 0.5, 1e-9);
    wrapper->setAppearingProgress(1.0);
    EXPECT_TRUE(wrapper->coveringEffect().isIdentity());
}

namespace {

// A page as the program builds them: its own header (title and a button) above its list.
struct HeaderedPage {
    // Declared first because the button and the list take it as their parent while the members are
    // being built. It has no parent itself until it is pushed.
    QWidget* page = new QWidget;
    QPushButton* button = new QPushButton(QStringLiteral("Play"), page);
    QListWidget* list = new QListWidget(page);
    int clicks = 0;
    explicit HeaderedPage(const QString& title)
    {
        page->setWindowTitle(title);
        auto* header = new QHBoxLayout;
        header->addWidget(new QLabel(title, page), 1);
        header->addWidget(button);
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addLayout(header);
        layout->addWidget(list, 1);
        for (int i = 0; i < 50; ++i)
            list->addItem(QStringLiteral("Song %1").arg(i));
        // The lambda holds this object's address, so the struct must not be copied or moved while
        // its button can still be clicked.
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    }
    // A click where the button shows, delivered to whatever the window has at that point.
    void clickAtButton() const
    {
        QWidget* window = button->window();
        const QPoint centre = button->mapTo(window, button->rect().center());
        // Asks the window which widget is on top at that point. If a bar lay over the button, the
        // bar would get the click and the count would stay 0.
        QWidget* hit = window->childAt(centre);
        ASSERT_NE(hit, nullptr);
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(window, centre));
    }
};

} // namespace

TEST(PaneWrapperHeader, AControlInAHeaderedPageTakesAClickAtItsVisibleCentre)
{
    setAnimationDurationScale(0.0);
    // Runs the same checks with the bar drawing the titles and with the pages drawing their own,
    // each time on a fresh controller.
    for (const bool ownTitles : {false, true}) {
        PaneNavigationController controller;
        controller.setCustomTopInset(4.0);
        controller.setScreensDrawOwnTitles(ownTitles);
        controller.setPanesPerScreen(2); // both pages show side by side
        controller.resize(800, 500);
        controller.show();
        HeaderedPage root(QStringLiteral("Albums"));
        HeaderedPage pushed(QStringLiteral("Ηλιοβασίλεμα"));
        controller.pushViewController(root.page, false);
        controller.pushViewController(pushed.page, false);
        QCoreApplication::processEvents();
        for (HeaderedPage* page : {&root, &pushed}) {
            SCOPED_TRACE(page->page->windowTitle().toStdString() + (ownTitles ? " own titles" : ""));
            page->clickAtButton();
            EXPECT_EQ(page->clicks, 1);
            // The list starts where the header ends: no band above its first row.
            EXPECT_EQ(page->list->viewport()->geometry().top(), page->list->frameWidth());
            const PaneWrapperViewController* wrapper = controller.wrapper(page == &root ? 0 : 1);
            // The bar's rectangle in the wrapper's coordinates, the same ones used for the page
            // below. A hidden bar gives an empty rectangle, which intersects nothing.
            const QRect bar = wrapper->navigationBar()->isVisible()
                ? QRect(wrapper->navigationBar()->mapTo(wrapper, QPoint(0, 0)), wrapper->navigationBar()->size())
                : QRect();
            EXPECT_FALSE(bar.intersects(QRect(page->page->mapTo(wrapper, QPoint(0, 0)), page->page->size())));
        }
        const PaneWrapperViewController* rootWrapper = controller.wrapper(0);
        const PaneWrapperViewController* pushedWrapper = controller.wrapper(1);
        // A page that shows its own title takes the whole height when the bar has nothing else to show,
        // and keeps Back (without a second title) when it has.
        EXPECT_EQ(rootWrapper->navigationBar()->isVisible(), !ownTitles);
        // The custom inset of 4 applies in both modes; the bar's 56 pixels are added only while
        // the bar shows. The pushed page needs Back, so it starts at 60 either way.
        EXPECT_EQ(root.page->y(), ownTitles ? 4 : 4 + 56);
        EXPECT_TRUE(pushedWrapper->navigationBar()->isVisible());
        EXPECT_EQ(pushedWrapper->navigationBar()->titleLabel()->isVisible(), !ownTitles);
        EXPECT_EQ(pushed.page->y(), 4 + 56);
    }
    // There is no fixture here to restore the scale, so the test does it itself.
    setAnimationDurationScale(1.0);
}

TEST(PaneDefaults, ReadBackAtSinglePrecision)
{
    TestSupport::TemporaryHome home;
    // Shared stores are dropped once the temporary home is in place, so values read by an earlier
    // test can't answer for it. The reset at the end keeps this test's values from reaching later
    // ones.
    VeskKitCore::DefaultsStore::resetSharedStores();
    EXPECT_DOUBLE_EQ(PaneDefaults::pushedPaneScale(), 0.96);
    EXPECT_DOUBLE_EQ(PaneDefaults::pushedPaneOffset(), 0.0);
    PaneDefaults::setPushedPaneScale(0.98);
    // The stored value passes through a float, so 0.98 comes back as about 0.98000002, too far
    // from 0.98 for this comparison. The default above still equals 0.96 in full double precision.
    EXPECT_DOUBLE_EQ(PaneDefaults::pushedPaneScale(), double(0.98f));
    VeskKitCore::DefaultsStore::resetSharedStores();
}

namespace {

class HidingScreen : public QListWidget, public DynamicTitleHiding {
    Q_OBJECT
public:
    bool hidden = true;
    bool prefersHiddenTitle() const override { return hidden; }
    // Takes the place of QWidget's own setHidden for this class: it changes the title preference
    // and leaves the widget's visibility alone. The field is set before the signal, so a receiver
    // that asks prefersHiddenTitle sees the new value.
    void setHidden(bool value)
    {
        hidden = value;
        emit prefersHiddenTitleChanged(value);
    }
signals:
    void prefersHiddenTitleChanged(bool hidden);
};

} // namespace

TEST(PaneWrapperTitleHiding, AScreenThatPrefersAHiddenTitleHidesTheLargeTitle)
{
    setAnimationDurationScale(0.0);
    PaneNavigationController controller;
    controller.resize(500, 600);
    controller.show();
    auto* screen = new HidingScreen;
    screen->setWindowTitle(QStringLiteral("Now Playing"));
    controller.pushViewController(screen, false);
    QCoreApplication::processEvents();
    paneConfiguration(screen)->setUsesLargeTitle(true);
    PaneWrapperViewController* wrapper = controller.wrapper(0);
    // The starting state is handed over by the test. From here on the wrapper must follow the
    // screen's signal without further calls, which the changes to 1 and back to 0 show.
    wrapper->setLargeTitleHidden(screen->prefersHiddenTitle(), false);
    EXPECT_DOUBLE_EQ(wrapper->largeTitleLabel()->alpha(), 0.0);
    screen->setHidden(false);
    EXPECT_DOUBLE_EQ(wrapper->largeTitleLabel()->alpha(), 1.0);
    screen->setHidden(true);
    EXPECT_DOUBLE_EQ(wrapper->largeTitleLabel()->alpha(), 0.0);
    setAnimationDurationScale(1.0);
}

#include "PaneWrapperTest.moc"
