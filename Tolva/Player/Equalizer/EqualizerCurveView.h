#pragma once

#include <QWidget>

#include <functional>
#include <vector>

namespace Tolva {

// The band gains drawn as one smooth line through the centres of the band sliders' knobs, over the
// sliders and transparent to the pointer. Drawn only while the equaliser is on.
class EqualizerCurveView : public QWidget {
public:
    EqualizerCurveView(std::function<std::vector<float>()> values, QWidget* parent);

    // The rectangle whose top is +12 dB and bottom −12 dB, whose first and last points are the outer
    // columns' centres.
    void setCurveArea(const QRectF& area);
    void setDrawn(bool drawn);
    bool isDrawn() const { return drawn_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<std::vector<float>()> values_;
    QRectF area_;
    bool drawn_ = true;
};

} // namespace Tolva
