#pragma once

#include "Tolva/Player/Visualizer/VisualizerSurface.h"

#include <QImage>
#include <QWidget>

namespace Tolva {

// The visualiser drawn with QPainter where no OpenGL context can be made: the trail is a square image
// of its own size, stretched over the widget. GUI thread only.
class VisualizerPainterSurface : public QWidget, public VisualizerSurface {
    Q_OBJECT
public:
    explicit VisualizerPainterSurface(QWidget* parent = nullptr);

    QWidget* widget() override { return this; }
    void drawFrame(const VisualizerModel::Uniforms& uniforms, const std::vector<VisualizerModel::Vertex>& line) override;
    void clearTrail() override;
    const QImage& trail() const { return trail_; }
    static constexpr int trailSide = 512;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage trail_;
    QImage next_; // the frame being made, kept to save an allocation a frame
};

} // namespace Tolva
