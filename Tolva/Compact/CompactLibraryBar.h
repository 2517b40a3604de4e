#pragma once

#include <QWidget>

class QToolButton;

namespace Tolva {

class CompactTabIndicator;

// A library bar of the compact layout: the tab indicator between a left (search) and a right (shuffle
// all) button. GUI thread only.
class CompactLibraryBar : public QWidget {
    Q_OBJECT
public:
    explicit CompactLibraryBar(QWidget* parent = nullptr);

    CompactTabIndicator* tabIndicator() const { return indicator_; }
    QToolButton* leftButton() const { return left_; }
    QToolButton* rightButton() const { return right_; }
    double tabIndicatorWidth() const { return indicatorWidth_; }
    void setTabIndicatorWidth(double width);
    void setTintColor(const QColor& color);
    void themeDidChange();

    static constexpr int barHeight = 48;
    QSize sizeHint() const override { return {375, barHeight}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutChildren();

    CompactTabIndicator* indicator_ = nullptr;
    QToolButton* left_ = nullptr;
    QToolButton* right_ = nullptr;
    double indicatorWidth_ = 0.0;
    QColor tint_;
};

} // namespace Tolva
