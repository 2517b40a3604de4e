#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace Tolva {

// The touch-to-entry arithmetic of the scrubber, free of widgets.
namespace IndexScrubberMapping {
// min(20, floor((height − top − bottom − 10) / count)); 20 without a height or titles.
double entryHeight(double viewHeight, double insetTop, double insetBottom, int count);
// The entry under a y (column coordinates), clamped to the titles; −1 without titles.
int indexAt(double y, double entryHeight, int count);
// The bubble's top, centred on the touch and kept inside the column.
double bubbleTop(double y, double bubbleHeight, double columnHeight);
// Titles show when entries are at least 15 points high in a compact width; dots otherwise.
bool showsTitles(double entryHeight, bool compactWidth);
} // namespace IndexScrubberMapping

// The section index at the trailing edge of long grids: one entry per section, a bubble that follows the
// pointer while it is pressed, and one adjustable accessibility element.
class IndexScrubberView : public QWidget {
public:
    explicit IndexScrubberView(QWidget* parent = nullptr);
    ~IndexScrubberView() override;

    const QStringList& indices() const { return indices_; }
    void setIndices(const QStringList& titles);

    std::function<void()> touchDownAction;
    std::function<void(int)> indexChangeAction;
    std::function<void()> touchUpAction;

    double rightInset() const { return insets_.right(); }
    void setRightInset(double inset);
    QMarginsF insets() const { return insets_; }
    void setInsets(const QMarginsF& insets);
    void setBaseIndicesFont(const QFont& font);
    void setBaseIndicesColor(const QColor& color);
    void setCurrentIndexFont(const QFont& font);
    void setCurrentIndexTextColor(const QColor& color);
    void setCurrentIndexBackgroundColor(const QColor& color);
    void setBaseBackgroundColor(const QColor& color);
    void setCurrentIndexIndicatorCornerRadius(double radius);
    // Whether the window is narrow (titles) or wide (dots).
    void setCompactWidth(bool compact);

    int currentIndex() const { return currentIndex_; }
    // Moves the selection at once, clamped to the titles.
    void setCurrentIndex(int index);
    // Moves it with an animation; ignored while a press is tracked.
    void setCurrentIndexAnimated(int index);
    double entryHeight() const;
    bool isTrackingTouch() const { return isTrackingTouch_; }
    bool isPressed() const { return isPressed_; }
    double bubbleTopOffset() const { return bubbleTop_; }
    QString accessibilityValue() const;
    // Screen readers: one entry down (+1) or up (−1).
    void adjustIndex(int delta);

    // The index column (labels) inside the view.
    QRectF columnRect() const;
    // The bubble while shown, in the view's coordinates (it may lie outside the view); empty at rest.
    QRectF bubbleRect() const;
    QWidget* bubbleWidget() const { return bubble_; }
    QSize sizeHint() const override;

    // Press tracking, in column coordinates; a cancelled press ends like a release.
    void beginPress(const QPointF& point);
    void movePress(const QPointF& point);
    void endPress(const QPointF& point);
    void cancelPress();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void trackPoint(const QPointF& point);
    void tapOutside(const QPointF& point);
    void setBubbleShown(bool shown);
    void placeBubble();
    friend class IndexScrubberBubble;

    QStringList indices_;
    QMarginsF insets_;
    QFont baseFont_;
    QColor baseColor_;
    QFont currentFont_;
    QColor currentTextColor_ = Qt::white;
    QColor currentBackground_;
    QColor baseBackground_ = Qt::white;
    double bubbleRadius_ = 8.0;
    bool compactWidth_ = true;
    int currentIndex_ = 0;
    bool ignoresRelease_ = false; // the press came while there was no row height
    bool isPressed_ = false;
    bool isTrackingTouch_ = false;
    bool pressInColumn_ = false;
    QPointF previousTouchPoint_;
    QPointF lastPoint_;
    double bubbleTop_ = 0.0;
    double bubbleScale_ = 0.7;
    double bubbleShift_ = 0.0;
    // Drawn over the parent, since the bubble reaches past the column towards the content.
    QPointer<QWidget> bubble_;
};

} // namespace Tolva
