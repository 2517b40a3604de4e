/*
 * Shows one help page in a text browser and acts on its links as HelpPages decides. `make` is the
 * way in: it loads the page first and builds a window only when there is HTML to show. Clicks
 * reach `follow` through the browser's anchorClicked signal.
 */
#include "Tolva/Help/HelpWindow.h"

#include "Tolva/Help/HelpPages.h"

#include "TolvaUI/Theme/Theme.h"
#include "VeskKitCore/Logging/LogCategories.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QDesktopServices>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace Tolva {

// The window has no parent, so the caller has to see to its deletion, and must expect null. The
// tint is read here once and stays fixed in the page.
HelpWindow* HelpWindow::make(const QString& resourceName, const QString& title, Opener openOutside)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const std::optional<QString> html = HelpPages::html(resourceName, Theme::tintColor());
    if (!html) {
        qCWarning(Log::app).noquote() << "No help page is offered under" << resourceName;
        return nullptr;
    }
    return new HelpWindow(resourceName, *html, title, std::move(openOutside));
}

// An empty opener is replaced by one that uses the desktop's services, so `follow` can call
// openOutside_ without a check.
HelpWindow::HelpWindow(const QString& resourceName, const QString& html, const QString& title, Opener openOutside)
    : resourceName_(resourceName), browser_(new QTextBrowser(this)),
      openOutside_(openOutside ? std::move(openOutside) : [](const QUrl& link) { QDesktopServices::openUrl(link); })
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(title);
    setMinimumSize(360, 300);
    setMaximumSize(800, 1200);
    resize(520, 640);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    // The view never navigates by itself: every link goes through the policy.
    browser_->setOpenLinks(false);
    // With both settings off the browser still sends anchorClicked, which is all that `follow`
    // needs.
    browser_->setOpenExternalLinks(false);
    QPalette palette = browser_->palette();
    palette.setColor(QPalette::Base, Theme::current().colors.contentBackground);
    palette.setColor(QPalette::Text, Theme::current().colors.text.primary);
    browser_->setPalette(palette);
    browser_->setHtml(html);
    connect(browser_, &QTextBrowser::anchorClicked, this, &HelpWindow::follow);
    setFocusProxy(browser_);
}

void HelpWindow::follow(const QUrl& link)
{
    TOLVA_ASSERT_MAIN_THREAD();
    switch (HelpPages::actionFor(link)) {
    case HelpPages::LinkAction::openOutside:
        openOutside_(link);
        break;
    case HelpPages::LinkAction::scrollInside:
        // The fragment comes without its "#", which is the form scrollToAnchor expects: "#keys"
        // gives "keys".
        browser_->scrollToAnchor(link.fragment());
        break;
    case HelpPages::LinkAction::refuse:
        // Only the scheme is logged, not the whole address.
        qCInfo(Log::app).noquote() << "A help page's link was refused:" << link.scheme();
        break;
    }
}

} // namespace Tolva
