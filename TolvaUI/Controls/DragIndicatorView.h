#pragma once

#include <QColor>
#include <QPolygonF>
#include <QWidget>

namespace Tolva {

enum class DragIndicatorState { pointingDown, flat, pointingUp };

// The handle of a draggable sheet: a stroked three-point line, flat or bent into a shallow chevron, that
// morphs over 0.12 s when its state changes. The owner picks the colour.
class DragIndicatorView : public QWidget {
public:
    explicit DragIndicatorView(QWidget* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& color);
    DragIndicatorState state() const { return state_; }
    // Always morphs to the state's shape (also to an equal one).
    void setState(DragIndicatorState state);
    double thickness() const { return thickness_; }
    void setThickness(double thickness);
    double topBottomInset() const { return inset_; }
    void setTopBottomInset(double inset) { inset_ = inset; }

    // The three points of a state's shape for a size; empty when the size has no area.
    static QPolygonF shape(DragIndicatorState state, const QSizeF& size, double thickness, double inset);
    // The points drawn now.
    QPolygonF displayedShape() const { return displayed_; }
    bool isAnimating() const { return animating_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QColor color_;
    DragIndicatorState state_ = DragIndicatorState::flat;
    double thickness_ = 4.0;
    double inset_ = 0.0;
    QPolygonF displayed_;
    QPolygonF target_;
    bool animating_ = false;
};

} // namespace Tolva
