/*
 * Shows the controller's templates in a fixed window with a title bar, one content page and a tab
 * bar. Back, tab clicks and keys change the controller or the tab bar template, not the page; the
 * signals of those two lead to showVisible(), which redraws the tabs, chooses the list or the
 * now-playing page and gives it the focus. watchRoot() moves the tab connections along when the
 * root changes. The template manager is connected to the controller at the end of construction and
 * disconnected on closing or destruction.
 */
#include "Tolva/Car/CarScreenWindow.h"

#include "Tolva/Car/CarListView.h"
#include "Tolva/Car/CarNowPlaying.h"
#include "Tolva/Car/CarNowPlayingView.h"
#include "Tolva/Car/CarRowPainter.h"
#include "Tolva/Car/CarSymbols.h"
#include "Tolva/Car/CarTemplateManager.h"
#include "Tolva/Car/CarTemplates.h"
#include "Tolva/Car/CarUI.h"

#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Playback/Queue/QueueEvents.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QTabBar>
#include <QToolButton>

namespace Tolva::Car {

CarScreenWindow::CarScreenWindow(CarServices services, QWidget* parent)
    : QWidget(parent, Qt::Window), services_(std::move(services)),
      controller_(std::make_unique<CarInterfaceController>())
{
    setWindowTitle(VeskKitCore::localizedString("Car Screen", "Localizable"));
    setFixedSize(screenWidth, screenHeight);
    const auto& colors = CarRowPainter::palette();

    back_ = new QToolButton(this);
    back_->setText(VeskKitCore::localizedString("Back", "Localizable"));
    back_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    back_->setAutoRaise(true);
    // Back and the tab bar take no focus, so a click on them does not draw the keys away from the
    // page.
    back_->setFocusPolicy(Qt::NoFocus);
    back_->setGeometry(8, 6, 96, titleBarHeight - 12);
    back_->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; font-size: 18px; background: transparent; border: none; }")
            .arg(colors.accent.name()));
    connect(back_, &QToolButton::clicked, this, &CarScreenWindow::goBack);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText); // an album or playlist name, never markup
    title_->setAlignment(Qt::AlignCenter);
    // Equal margins of 120 keep the title centred in the window and clear of the Back button,
    // which ends at 104.
    title_->setGeometry(120, 0, screenWidth - 240, titleBarHeight);
    title_->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-size: 20px; font-weight: bold; }").arg(colors.text.name()));

    list_ = new CarListView(this);
    nowPlaying_ = new CarNowPlayingView(services_.playback, services_.artwork, this);
    nowPlaying_->hide();
    tabs_ = new QTabBar(this);
    tabs_->setShape(QTabBar::RoundedSouth);
    tabs_->setExpanding(true);
    tabs_->setDrawBase(false);
    tabs_->setFocusPolicy(Qt::NoFocus);
    tabs_->setIconSize(QSize(28, 28));
    tabs_->setGeometry(0, screenHeight - tabBarHeight, screenWidth, tabBarHeight);
    connect(tabs_, &QTabBar::tabBarClicked, this, &CarScreenWindow::selectTab);

    // Connected before the manager gets the controller, so the first templates it sets are seen.
    // watchRoot() goes first, so that a new root is already being followed when it is shown.
    connect(controller_.get(), &CarInterfaceController::stackChanged, this, [this] {
        watchRoot();
        showVisible();
    });
    manager_ = std::make_unique<CarTemplateManager>(services_);
    nowPlaying_->setNowPlayingTemplate(manager_->nowPlaying().nowPlayingTemplate());
    // The now-playing page follows the song and the player wherever they change.
    QPointer<CarNowPlayingView> page(nowPlaying_);
    // The page is held by a guarded pointer, since the call handed to performOnMain may run after
    // the view is gone.
    const auto refresh = [page] {
        CarUI::performOnMain([page] {
            if (page)
                page->refresh();
        });
    };
    // There may be no playback, and its events are null once the player is gone; the page is then
    // refreshed by its other triggers alone.
    if (PlayerEvents* player = services_.playback ? services_.playback->events() : nullptr)
        connect(player, &PlayerEvents::stateChanged, nowPlaying_, refresh);
    if (QueueEvents* queue = services_.playback ? services_.playback->queueEvents() : nullptr)
        connect(queue, &QueueEvents::currentItemChanged, nowPlaying_, refresh);
    manager_->connectController(controller_.get());
    // Gives the window a first complete state even if connecting changed nothing on the stack.
    showVisible();
}

// After a close the manager is already gone, and there is nothing left to disconnect.
CarScreenWindow::~CarScreenWindow()
{
    if (manager_)
        manager_->disconnect();
}

void CarScreenWindow::closeEvent(QCloseEvent* event)
{
    if (manager_) {
        manager_->disconnect();
        // Closing ends the manager for good: a window shown again after it would have no one
        // filling its templates.
        manager_.reset();
    }
    QWidget::closeEvent(event);
}

// Tabs belong to the root page alone. One more template on the stack, or a root that is no tab
// bar, hides them.
bool CarScreenWindow::showsTabs() const
{
    return controller_->templates().size() == 1 && qobject_cast<CarTabBarTemplate*>(controller_->rootTemplate().get());
}

void CarScreenWindow::watchRoot()
{
    // Without this, signals of a replaced root would still redraw the window, and a root seen
    // twice would do so twice per change.
    disconnect(rootTabs_);
    disconnect(rootSelection_);
    auto* bar = qobject_cast<CarTabBarTemplate*>(controller_->rootTemplate().get());
    if (!bar)
        return;
    rootTabs_ = connect(bar, &CarTabBarTemplate::templatesChanged, this, &CarScreenWindow::showVisible);
    rootSelection_ = connect(bar, &CarTabBarTemplate::selectionChanged, this, &CarScreenWindow::showVisible);
}

// Brings the tab widget in line with the root's templates by reusing tabs in place: going from
// four to three removes the last and rewrites the other three. A root that is no tab bar leaves
// none.
void CarScreenWindow::rebuildTabs()
{
    const auto& colors = CarRowPainter::palette();
    auto* bar = qobject_cast<CarTabBarTemplate*>(controller_->rootTemplate().get());
    // Removing, adding and selecting tabs below would otherwise send the widget's own change
    // signals as if the driver had acted.
    const QSignalBlocker quiet(tabs_);
    const int count = bar ? int(bar->templates().size()) : 0;
    while (tabs_->count() > count)
        tabs_->removeTab(tabs_->count() - 1);
    for (int index = 0; index < count; ++index) {
        const auto& tab = bar->templates()[std::size_t(index)];
        const QColor color = index == bar->selectedIndex() ? colors.accent : colors.detail;
        const QIcon icon(QPixmap::fromImage(CarSymbols::image(tab->tabImage(), 56, color)));
        if (index >= tabs_->count())
            tabs_->addTab(icon, tab->title());
        tabs_->setTabText(index, tab->title());
        tabs_->setTabIcon(index, icon);
    }
    if (bar)
        tabs_->setCurrentIndex(bar->selectedIndex());
    // Every tab an equal share of the screen's width, as a car's tab bar (restyled only when the count changes).
    if (tabs_->property("styledCount").toInt() != count) {
        tabs_->setProperty("styledCount", count);
        // The whole-number share for four tabs in a width of 800 is 200. With no tabs the full
        // width is used, which avoids a division by zero.
        tabs_->setStyleSheet(
            QStringLiteral("QTabBar::tab { height: %1px; width: %2px; color: %3; background: rgb(24, 25, 32);"
                           " border: none; font-size: 13px; }"
                           "QTabBar::tab:selected { color: %4; }")
                .arg(tabBarHeight)
                .arg(count > 0 ? width() / count : width())
                .arg(colors.detail.name(), colors.accent.name()));
    }
    tabs_->setVisible(showsTabs());
}

// The one place that decides what is on the screen. It can run at any time and derives everything
// from the controller, apart from shownBar_ and shownSection_, which remember the last list.
void CarScreenWindow::showVisible()
{
    const bool tabs = showsTabs();
    rebuildTabs();
    back_->setVisible(controller_->templates().size() > 1 || controller_->presentedTemplate());
    // The page lies between the title bar and the tab bar, and reaches to the lower edge when
    // there are no tabs.
    const QRect content(0, titleBarHeight, width(), height() - titleBarHeight - (tabs ? tabBarHeight : 0));
    std::shared_ptr<CarTemplate> visible = controller_->visibleTemplate();
    // Drops the previous template's connection, so a covered page cannot change the title. It also
    // frees the lambda, which holds that template alive.
    disconnect(shownTitle_);
    const auto showTitle = [this, visible] {
        // The now-playing page shows the song's title itself, so the title bar stays empty there.
        title_->setText(visible && !qobject_cast<CarNowPlayingTemplate*>(visible.get()) ? visible->title() : QString());
    };
    showTitle();
    if (visible)
        shownTitle_ = connect(visible.get(), &CarTemplate::changed, this, showTitle);
    if (auto list = std::dynamic_pointer_cast<CarListTemplate>(visible)) {
        // A tab rebuilt in place (a library refresh) keeps where the driver was.
        const auto section = CarUI::librarySection(*list);
        const QString raw = section ? rawValue(*section) : QString();
        const void* bar = tabs ? controller_->rootTemplate().get() : nullptr;
        // True only for the same tab bar, the same library section and a list with real content. A
        // refreshed list of one section counts as the same tab; another section, or a list pushed
        // on top of the root, does not. The bar's address is compared and not dereferenced, so it
        // does no harm if that bar is gone.
        const bool sameTab =
            bar && bar == shownBar_ && !raw.isEmpty() && raw == shownSection_ && !CarUI::isPlaceholder(*list);
        nowPlaying_->hide();
        list_->setGeometry(content);
        list_->show();
        list_->setListTemplate(list, sameTab);
        list_->setFocus();
        shownBar_ = bar;
        shownSection_ = raw;
    } else if (std::dynamic_pointer_cast<CarNowPlayingTemplate>(visible)) {
        list_->hide();
        nowPlaying_->setGeometry(content);
        nowPlaying_->show();
        // Keys go to the focused page, and the knob's ring is drawn only while that page has the
        // focus.
        nowPlaying_->setFocus();
        // Forgotten here, so the next list is not taken for the one shown before this page.
        shownBar_ = nullptr;
        shownSection_.clear();
    } else {
        list_->setListTemplate(nullptr, false);
    }
    update();
}

void CarScreenWindow::goBack()
{
    // A presented template lies over the stack, so it is dismissed before anything is popped.
    if (controller_->presentedTemplate())
        controller_->dismissTemplate();
    else
        controller_->popTemplate();
}

// Changes the template's selection only; its selectionChanged signal then leads to showVisible(),
// which updates tabs and page together.
void CarScreenWindow::selectTab(int index)
{
    if (auto* bar = qobject_cast<CarTabBarTemplate*>(controller_->rootTemplate().get()); bar && showsTabs())
        bar->select(index);
}

void CarScreenWindow::paintEvent(QPaintEvent*)
{
    const auto& colors = CarRowPainter::palette();
    QPainter painter(this);
    painter.fillRect(rect(), colors.background);
    // The line takes the last pixel row of the title bar, so the page below does not cover it.
    painter.fillRect(QRect(0, titleBarHeight - 1, width(), 1), colors.separator);
}

// Receives the keys that the focused page ignored.
void CarScreenWindow::keyPressEvent(QKeyEvent* event)
{
    auto* bar = qobject_cast<CarTabBarTemplate*>(controller_->rootTemplate().get());
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Backspace:
        goBack();
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Left and Right mean a change of tab only while the tabs are shown; otherwise they are
        // passed on.
        if (!bar || !showsTabs())
            return event->ignore();
        selectTab(bar->selectedIndex() + (event->key() == Qt::Key_Left ? -1 : 1));
        break;
    default:
        // Returns at once, so that the base class's decision on the event is not overruled by
        // accept() below.
        return QWidget::keyPressEvent(event);
    }
    event->accept();
}

} // namespace Tolva::Car
