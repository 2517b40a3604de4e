/*
 * Holds one screen, shows it at once or when installation is asked for, and from then on fits it
 * to the page less the insets.
 */
#include "Tolva/Compact/CompactTabPage.h"


namespace Tolva {

CompactTabPage::CompactTabPage(QWidget* hosted, bool installsLazily, QWidget* parent)
    : QWidget(parent), hosted_(hosted)
{
    setWindowTitle(hosted ? hosted->windowTitle() : QString());
    if (hosted) {
        hosted->setParent(this);
        // Hidden explicitly, or Qt would show the screen along with the page before it is
        // installed.
        hosted->hide();
    }
    if (!installsLazily)
        installHostedView();
}

bool CompactTabPage::installHostedView()
{
    if (installed_ || !hosted_)
        return false;
    installed_ = true;
    hosted_->setGeometry(rect());
    hosted_->show();
    applyInsets();
    return true;
}

bool CompactTabPage::setScrollInsets(const VeskKitCore::EdgeInsets& insets)
{
    if (insets == scrollInsets_)
        return false;
    // Insets that arrive before installation are only stored; installHostedView() applies them.
    scrollInsets_ = insets;
    applyInsets();
    return true;
}

void CompactTabPage::applyInsets()
{
    // The screen ends above the bottom bar, so its last rows can be scrolled into view.
    if (hosted_ && installed_)
        hosted_->setGeometry(rect().adjusted(0, int(scrollInsets_.top), 0, -int(scrollInsets_.bottom)));
}

void CompactTabPage::resizeEvent(QResizeEvent*)
{
    applyInsets();
}

} // namespace Tolva
