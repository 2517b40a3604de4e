/*
 * Swaps the one hosted child: the old content is hidden at once and deleted from the event loop,
 * the new one is reparented, pinned and shown.
 */
#include "VeskKit/Views/ContainerView.h"

#include "VeskKitCoreUI/ViewPinning.h"

namespace VeskKit {

ContainerView::ContainerView(QWidget* parent) : QWidget(parent) {}

void ContainerView::setContent(QWidget* content)
{
    if (content == content_)
        return;
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = content;
    if (content) {
        content->setParent(this);
        VeskKitCore::pinToSuperview(content);
        content->show();
    }
}

} // namespace VeskKit
