#pragma once

#include "TolvaUI/Theme/Theme.h"

#include <QWidget>

namespace Tolva {

// The rounded translucent panel behind floating chrome (the search card): a fill of the theme's content
// colour over whatever lies below, a soft radial white wash rising from below and a radial hairline border
// brighter at the top. Painted: there is no blur of what lies behind a window here, and no tilt. Its owner
// scrubs it between no effect (0) and the full effect (1). GUI thread.
class SolidGlassView : public QWidget, public CustomThemable {
    Q_OBJECT
public:
    // The strengths of the wash and the border for a light or dark theme.
    struct Gradients {
        double washAlpha;
        double borderStartAlpha;
        double borderEndAlpha;
        friend bool operator==(const Gradients&, const Gradients&) = default;
    };
    static Gradients gradientsFor(Theme::Style style);
    // How far the hairline lies inside the edge: its width less what the screen's pixels round away.
    static double borderInset(double screenScale);

    explicit SolidGlassView(QWidget* parent = nullptr);

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    double materializationProgress() const { return materializationProgress_; }
    // Stored only; applyMaterializationProgress() shows it.
    void setMaterializationProgress(double progress) { materializationProgress_ = progress; }
    void applyMaterializationProgress();
    void resetMaterialization();
    // The fill over the material, e.g. the overlay theme's content colour at 0.64.
    void setContentColor(const QColor& color);
    QColor contentColor() const { return contentColor_; }
    // What is painted now: 0 nothing, 1 everything.
    double appliedProgress() const { return appliedProgress_; }

    void themeDidChange() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double cornerRadius_ = 24.0;
    double materializationProgress_ = 1.0;
    double appliedProgress_ = 1.0;
    QColor contentColor_ = Qt::transparent;
    Gradients gradients_ = gradientsFor(Theme::Style::light);
};

} // namespace Tolva
