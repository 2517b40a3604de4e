/*
 * Carries a modal from its attachment to a host through to its removal. present() lays the modal
 * over the host and stores the completion; presentationCompletionActions() later tells the host
 * and runs it. dismiss() likewise only marks the start of the exit, and
 * dismissalCompletionActions() detaches the widget, hands focus back and runs the stored callback.
 */
#include "VeskKit/Modal/ModalViewControllers.h"

#include "VeskKitCoreUI/ViewPinning.h"

#include <QKeyEvent>

namespace VeskKit {

ModalSupportingViewController::ModalSupportingViewController(QWidget* parent) : QWidget(parent) {}

void ModalSupportingViewController::modalWillPresent(AbstractModalViewController* modal)
{
    presentedModal_ = modal;
}

void ModalSupportingViewController::modalWillDismiss(AbstractModalViewController*)
{
    presentedModal_ = nullptr;
}

AbstractModalViewController::AbstractModalViewController(QWidget* parent) : ModalSupportingViewController(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void AbstractModalViewController::present(ModalSupportingViewController* host, std::function<void()> completion)
{
    if (!host)
        return;
    delegate_ = host;
    host->modalWillPresent(this);
    isPresenting_ = true;
    presentationCompletion_ = std::move(completion);
    // Reparenting hides a widget in Qt, so show() has to come after it.
    setParent(host);
    VeskKitCore::pinToSuperview(this);
    show();
    raise();
    setFocus();
}

void AbstractModalViewController::presentationCompletionActions()
{
    if (delegate_)
        delegate_->modalDidPresent(this);
    isPresenting_ = false;
    // Emptied before the call, so a callback that presents again can store a new completion
    // without losing it here.
    if (auto completion = std::move(presentationCompletion_)) {
        presentationCompletion_ = nullptr;
        completion();
    }
}

void AbstractModalViewController::dismiss(std::function<void()> completion)
{
    if (delegate_)
        delegate_->modalWillDismiss(this);
    isDismissing_ = true;
    dismissalCompletion_ = std::move(completion);
}

void AbstractModalViewController::dismissalCompletionActions()
{
    QPointer<ModalSupportingViewController> host = delegate_;
    if (host)
        host->modalDidDismiss(this);
    hide();
    setParent(nullptr);
    isDismissing_ = false;
    if (host)
        host->setFocus();
    if (auto completion = std::move(dismissalCompletion_)) {
        dismissalCompletion_ = nullptr;
        completion();
    }
    // Deferred to the event loop, so the object outlives this call and its callers.
    if (deletesWhenDismissed)
        deleteLater();
}

void AbstractModalViewController::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // During an exit Escape is swallowed without starting a second dismissal.
        if (!isDismissing_)
            close();
        event->accept();
        return;
    }
    ModalSupportingViewController::keyPressEvent(event);
}

} // namespace VeskKit
