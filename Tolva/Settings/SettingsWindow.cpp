/*
 * Builds the settings window around a pane stack whose first screen is a SettingsPage. The page
 * never sees the window: it gets a Navigation whose callbacks lead back to screenFor, which finds
 * or makes a row's screen, and push, which shows one. Screens made for rows stay in screens_ for
 * reuse.
 */
#include "Tolva/Settings/SettingsWindow.h"

#include "Tolva/Settings/SettingsPage.h"

#include "TolvaUI/Theme/Theme.h"
#include "VeskKit/Pane/PaneNavigationController.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QVBoxLayout>

namespace Tolva {

SettingsWindow::SettingsWindow(PreferenceTree tree, MakeScreen makeScreen, SettingsHeader::Count countFigures, LibraryEvents* library,
                               Multipeer::NearbyEvents* nearby, QWidget* parent)
    : QWidget(parent), makeScreen_(std::move(makeScreen)), stack_(new VeskKit::PaneNavigationController(this))
{
    setObjectName(QStringLiteral("SettingsWindow"));
    const QString title = VeskKitCore::localizedString("Settings", "Settings");
    setWindowTitle(title);
    resize(preferredWidth, 720);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::current().colors.contentBackground);
    setPalette(palette);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);
    stack_->setPanesPerScreen(1);
    stack_->setPaneCornerRadius(0);
    stack_->setBaseBackgroundColor(Theme::current().colors.contentBackground);
    SettingsPage::Navigation navigation;
    // Both callbacks hold a bare this, so no page may call them once the window is gone.
    navigation.push = [this](QWidget* screen) { push(screen); };
    navigation.screenFor = [this](const PreferenceNode& node) { return screenFor(node); };
    navigation.header = countFigures ? new SettingsHeader(std::move(countFigures)) : nullptr;
    navigation.library = library;
    navigation.nearby = nearby;
    root_ = new SettingsPage(std::move(tree), title, navigation);
    stack_->pushViewController(root_, false);
    // Focus given to the window goes to the root page, so the keyboard works its rows at once.
    setFocusProxy(root_);
}

SettingsWindow::~SettingsWindow() = default;

QWidget* SettingsWindow::topScreen() const
{
    return stack_->viewController(stack_->paneCount() - 1);
}

void SettingsWindow::push(QWidget* screen)
{
    stack_->pushViewController(screen, true);
    screen->setFocus();
}

QWidget* SettingsWindow::screenFor(const PreferenceNode& node)
{
    if (!makeScreen_)
        return nullptr;
    // Screen number 3 with argument "a" gives "3:a". The number holds no colon, so two different
    // pairs cannot share a key.
    const QString key = QString::number(int(node.screen)) + QLatin1Char(':') + node.screenArgument;
    // A screen already on the stack is not pushed twice.
    if (const QPointer<QWidget> kept = screens_.value(key); kept && !stack_->index(kept))
        return kept;
    else if (kept)
        return nullptr;
    // Reached when the screen was never made or when its QPointer was cleared by deletion; the
    // insert then replaces the dead entry. A null result is not kept, so the next request asks
    // again.
    QWidget* made = makeScreen_(node.screen, node.screenArgument);
    if (made) {
        // Without the Window flag the widget is embedded instead of opening as a window of its
        // own, and this window owns it.
        made->setParent(this, made->windowFlags() & ~Qt::Window);
        made->hide();
        screens_.insert(key, made);
    }
    return made;
}

} // namespace Tolva
