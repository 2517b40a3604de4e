#pragma once

#include "VeskKit/Modal/CardMotion.h"
#include "VeskKit/Modal/ModalViewControllers.h"
#include "VeskKit/Views/ContainerView.h"

#include <QPixmap>
#include <QPointer>

#include <functional>
#include <optional>

class QAbstractButton;

namespace VeskKit {

class CardFace;
class WaitingStage;

// A keyboard's end frame and animation, as the card follows it.
struct KeyboardFrameChange {
    std::optional<QRectF> endFrame; // in the card's coordinates
    std::optional<double> duration;
};

// The kit's modal: content on a rounded white card with a large soft shadow over a dimmed backdrop,
// entering with a tilted spring drawn through a projective transform. A card presented over a card
// slides the lower one up. It closes through its close button, Escape or a call, and says how.
class CardModalViewController : public AbstractModalViewController {
    Q_OBJECT
public:
    enum class InteractionResult { success, cancelled, neutral };

    explicit CardModalViewController(QWidget* contentView = nullptr, QWidget* parent = nullptr);

    QWidget* contentView() const { return contentView_; }
    void setContentView(QWidget* view);
    QWidget* bottomBarView() const { return bottomBarView_; }
    void setBottomBarView(QWidget* view);
    double cardCornerRadius() const { return cardCornerRadius_; }
    void setCardCornerRadius(double radius);
    std::function<void(InteractionResult)> dismissAction;
    bool isPresented() const { return isPresented_; }
    bool isWaiting() const { return isWaiting_; }
    void setWaiting(bool waiting);
    bool isShowingKeyboard() const { return isShowingKeyboard_; }
    void keyboardWillChangeFrame(const KeyboardFrameChange& change);
    void setVerticalOffset(double offset, bool animated);

    // The desktop dims; only phones blur.
    static bool isBlurEnabled();
    // Black at this alpha behind the card (0 for a card stacked on a card).
    double backgroundDimming() const { return backgroundDimming_; }
    QAbstractButton* dismissButton() const { return dismissButton_; }
    ContainerView* containerView() const { return containerView_; }
    QWidget* waitingStageView() const;
    QWidget* bottomBarContainerView() const { return bottomBarContainer_; }
    // The card box's translation for a card stacked above it.
    double pushedTranslation() const { return pushedTranslation_; }
    double verticalCenterOffset() const { return verticalOffset_; }
    // The frame the card is drawn with now (identity once in place).
    const CardMotion::Frame& cardFrame() const { return frame_; }
    QRect cardRect() const;

    void present(ModalSupportingViewController* host, std::function<void()> completion = {}) override;
    // Over whatever the key (or main) window shows now, in a transparent host of its own.
    void presentOver(std::function<void()> completion = {});
    void dismiss(InteractionResult result, std::function<void()> completion = {});
    void dismiss(std::function<void()> completion = {}) override { dismiss(InteractionResult::neutral, std::move(completion)); }
    void contentSizeDidChange() override;

    void modalWillPresent(AbstractModalViewController* modal) override;
    void modalWillDismiss(AbstractModalViewController* modal) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutCard();
    void updateContentView(bool animated);
    void toggleIsBeingPushed(bool pushed);
    void animateCard(bool presenting, std::function<void()> done);

    QPointer<QWidget> contentView_;
    QPointer<QWidget> bottomBarView_;
    ContainerView* containerView_ = nullptr;
    CardFace* face_ = nullptr;
    WaitingStage* waitingStage_ = nullptr;
    QWidget* bottomBarContainer_ = nullptr;
    QAbstractButton* dismissButton_ = nullptr;
    double cardCornerRadius_ = 12.0;
    bool isPresented_ = false;
    bool isWaiting_ = false;
    bool isShowingKeyboard_ = false;
    double backgroundDimming_ = 0.0;
    double pushedTranslation_ = 0.0;
    double verticalOffset_ = 0.0;
    CardMotion::Frame frame_;
    QPixmap cardImage_;
    bool drawsImage_ = false;
    QPointer<ModalSupportingViewController> currentContextController_;
};

} // namespace VeskKit
