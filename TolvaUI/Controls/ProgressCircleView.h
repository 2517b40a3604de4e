#pragma once

#include <QColor>
#include <QWidget>

namespace Tolva {

// Determinate progress as a ring centred in the view at a fixed diameter; changes animate over 0.2 s.
class ProgressCircleView : public QWidget {
public:
    explicit ProgressCircleView(QWidget* parent = nullptr);

    double progress() const { return progress_; }
    // A different value redraws the arc, animated when animatesProgress().
    void setProgress(double progress);
    void setProgress(double progress, bool animated);
    bool animatesProgress() const { return animatesProgress_; }
    void setAnimatesProgress(bool animates) { animatesProgress_ = animates; }
    // The stroke end drawn now (it trails progress() while animating).
    double displayedProgress() const { return displayed_; }

    double diameter() const { return diameter_; }
    void setDiameter(double diameter);
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double width);
    QColor baseCircleColor() const { return baseColor_; }
    void setBaseCircleColor(const QColor& color);
    QColor progressLineColor() const { return lineColor_; }
    void setProgressLineColor(const QColor& color);

    // The ring's rectangle: the diameter centred in the view, overflowing a smaller view.
    QRectF ringRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateProgressLayer(bool animated);

    double progress_ = 0.0;
    double displayed_ = 0.0;
    bool animatesProgress_ = true;
    double diameter_ = 20.0;
    double lineWidth_ = 2.0;
    QColor baseColor_ = QColor(128, 128, 128);
    QColor lineColor_ = QColor(0, 0, 255);
    quint64 animationGeneration_ = 0;
};

} // namespace Tolva
