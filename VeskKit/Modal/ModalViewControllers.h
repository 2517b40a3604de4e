#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace VeskKit {

class AbstractModalViewController;

// A view that can host the kit's modals: a modal is laid over the host's whole area as its child. The
// four moments of a modal's life reach its host through these calls.
class ModalSupportingViewController : public QWidget {
    Q_OBJECT
public:
    explicit ModalSupportingViewController(QWidget* parent = nullptr);

    AbstractModalViewController* presentedModal() const { return presentedModal_; }
    void setPresentedModal(AbstractModalViewController* modal) { presentedModal_ = modal; }

    virtual void modalWillPresent(AbstractModalViewController* modal);
    virtual void modalDidPresent(AbstractModalViewController*) {}
    virtual void modalWillDismiss(AbstractModalViewController* modal);
    virtual void modalDidDismiss(AbstractModalViewController*) {}

private:
    QPointer<AbstractModalViewController> presentedModal_;
};

// Content views that talk to the card around them.
class ContainedModalDelegate {
public:
    virtual ~ContainedModalDelegate() = default;
    virtual void dismissContainedModal() = 0;
    virtual void modalContentSizeDidChange() = 0;
};
class ContainedModalDelegating {
public:
    virtual ~ContainedModalDelegating() = default;
    virtual void setModalDelegate(ContainedModalDelegate* delegate) = 0;
};

// The base of every modal: it attaches itself to a host, tracks presenting and dismissing and keeps the
// completions; a subclass animates and then calls the completion steps. A dismissed modal is deleted
// unless deletesWhenDismissed is turned off. Escape closes it.
class AbstractModalViewController : public ModalSupportingViewController, public ContainedModalDelegate {
    Q_OBJECT
public:
    explicit AbstractModalViewController(QWidget* parent = nullptr);

    ModalSupportingViewController* delegate() const { return delegate_; }
    bool isPresenting() const { return isPresenting_; }
    bool isDismissing() const { return isDismissing_; }
    bool deletesWhenDismissed = true;

    virtual void present(ModalSupportingViewController* host, std::function<void()> completion = {});
    // The plain dismissal: tells the host and keeps the completion; a subclass animates and completes it.
    virtual void dismiss(std::function<void()> completion = {});
    void close() { dismiss({}); }
    virtual void contentSizeDidChange() {}

    void presentationCompletionActions();
    void dismissalCompletionActions();

    void dismissContainedModal() override { close(); }
    void modalContentSizeDidChange() override { contentSizeDidChange(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void setDismissing(bool dismissing) { isDismissing_ = dismissing; }
    void setDismissalCompletion(std::function<void()> completion) { dismissalCompletion_ = std::move(completion); }

private:
    QPointer<ModalSupportingViewController> delegate_;
    bool isPresenting_ = false;
    bool isDismissing_ = false;
    std::function<void()> presentationCompletion_;
    std::function<void()> dismissalCompletion_;
};

} // namespace VeskKit
