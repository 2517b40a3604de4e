/*
 * Covers its parent with a page built on entering and thrown away on leaving, with a collapse
 * button floating above it. showing_ guards both directions, so showingChanged is emitted once for
 * each real change. Resizing keeps the page as large as the overlay.
 */
#include "Tolva/Window/FullScreenArtwork.h"

#include "Tolva/Common/PlaceholderPane.h"

#include "TolvaUI/Theme/Theme.h"

#include "VeskKit/Bar/Symbols.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QKeyEvent>
#include <QToolButton>

namespace Tolva {

FullScreenArtwork::FullScreenArtwork(std::function<QWidget*()> makePage, QWidget* parent)
    : QWidget(parent), makePage_(std::move(makePage)), collapse_(new QToolButton(this))
{
    setObjectName(QStringLiteral("fullScreenArtwork"));
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    const QString text = VeskKitCore::localizedString(QStringLiteral("FullScreen.Collapse"), QStringLiteral("Localizable"));
    collapse_->setObjectName(QStringLiteral("collapse"));
    collapse_->setText(text);
    collapse_->setToolTip(text);
    collapse_->setAccessibleName(text);
    collapse_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    collapse_->setAutoRaise(true);
    collapse_->setFixedSize(36, 32);
    connect(collapse_, &QToolButton::clicked, this, &FullScreenArtwork::leave);
    hide();
}

void FullScreenArtwork::enter()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (showing_)
        return;
    // Set before the factory runs, so a nested call to enter() from there cannot build a second
    // page.
    showing_ = true;
    QWidget* page = makePage_ ? makePage_() : nullptr;
    // A missing factory, or one that returns null, still gives something to show, and the mode can
    // be left as usual.
    if (!page)
        page = new PlaceholderPane(QStringLiteral("FullScreenPlayer"));
    page_ = page;
    page->setParent(this);
    page->setGeometry(rect());
    // Reparenting hides a widget, so the page has to be shown explicitly.
    page->show();
    collapse_->setIcon(VeskKit::symbolIcon(QStringLiteral("chevron.down"), Theme::current().colors.text.secondary));
    collapse_->move(12, 12);
    // The page was added after the button and would otherwise be stacked over it.
    collapse_->raise();
    show();
    raise();
    // Without the focus, Escape would not reach keyPressEvent below.
    setFocus(Qt::OtherFocusReason);
    emit showingChanged(true);
}

void FullScreenArtwork::leave()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!showing_)
        return;
    showing_ = false;
    if (page_) {
        page_->hide();
        // Deletion waits for the event loop, since leave() may be running inside a handler of the
        // page itself.
        page_->deleteLater();
    }
    page_ = nullptr;
    hide();
    emit showingChanged(false);
}

void FullScreenArtwork::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        leave();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FullScreenArtwork::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (page_)
        page_->setGeometry(rect());
}

} // namespace Tolva
