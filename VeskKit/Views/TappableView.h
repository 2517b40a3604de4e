#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

namespace VeskKit {

// A view that highlights while pressed and runs its tap action on a completed press. A press dragged
// more than 72 points above or below the view loses its highlight (and comes back within); inside a
// scroll area a move of more than 10 points from where it began ends it, since that is scrolling.
class TappableView : public QWidget {
    Q_OBJECT
public:
    explicit TappableView(QWidget* parent = nullptr);

    std::function<void()> onPress;
    std::function<void()> onRelease;
    std::function<void(TappableView&)> tapAction;
    bool scalesOnPress = false;
    double pressScale = 0.92;
    // Presses that begin inside it are ignored.
    std::optional<QRectF> exclusionRect;
    double highlightAnimationDuration = 0.2;

    bool isBeingPressed() const { return isBeingPressed_; }
    // The colour of the highlight; black at 6 % unless set.
    QColor highlightColor() const { return highlightColor_; }
    void setHighlightColor(const QColor& color);
    double highlightOpacity() const { return highlightOpacity_; }

    void setPressed(bool pressed);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHighlightOpacity(double opacity);
    bool isInsideScrollArea() const;

    QColor highlightColor_;
    double highlightOpacity_ = 0.0;
    bool isBeingPressed_ = false;
    bool tracking_ = false;
    bool recognizingSimultaneously_ = false;
    QPointF initialPressLocation_;
};

} // namespace VeskKit
