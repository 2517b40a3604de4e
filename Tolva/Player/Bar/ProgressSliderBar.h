#pragma once

#include "Tolva/Player/PlayerMaths.h"

#include <QColor>
#include <QMargins>
#include <QWidget>

#include <functional>
#include <optional>

namespace Tolva {

// A horizontal bar that shows and scrubs a fraction of 0…1: the playing position or the volume. It never
// seeks or changes the volume itself; it reports each phase of a drag through its actions and its
// owner decides. Owners move it by setting the progress. Keys: Left/Right (or Down/Up) step it like a
// drag of one step. GUI thread only.
class ProgressSliderBar : public QWidget {
    Q_OBJECT
public:
    explicit ProgressSliderBar(QWidget* parent = nullptr);

    double currentProgress() const { return progress_; }
    // Values outside 0…1 (or not a number) are clamped, and drawn like any other change.
    void setCurrentProgress(double progress);

    bool isEnabledBar() const { return enabled_; }
    void setEnabledBar(bool enabled);
    bool isRelative() const { return relative_; }
    void setRelative(bool relative) { relative_ = relative; }
    void setTapEnabled(bool enabled) { tapEnabled_ = enabled; }
    bool isSliding() const { return sliding_; }
    bool isHovering() const { return hovering_; }
    void setShowsPositionLabel(bool shows) { showsLabel_ = shows; }
    void setPositionLabelText(const QString& text);
    QString positionLabelText() const { return labelText_; }
    void setBarInsets(const QMargins& insets);
    void setCornerRadius(double radius);
    double accessibilityStep() const { return step_; }

    struct Colors {
        QColor track = QColor(255, 255, 255, 20);
        QColor activeTrack = QColor(255, 255, 255, 41);
        QColor progress = QColor(255, 255, 255, 41);
        QColor activeProgress = QColor(255, 255, 255, 82);
    };
    void setColors(const Colors& colors);
    const Colors& colors() const { return colors_; }

    // Where the fill ends, in the bar's coordinates.
    QRectF trackRect() const;
    double fillEnd() const;

    std::function<void()> beginSlidingAction;
    std::function<void()> continueSlidingAction;
    std::function<void()> endSlidingAction;
    std::function<void()> cancelSlidingAction;
    std::function<void()> tapAction;
    std::function<void(double)> slideChangeAction;
    std::function<QString(double)> accessibilityValueProvider;

signals:
    // After every stored change of the progress and every change of the enabled state.
    void updated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    QSize sizeHint() const override;

private:
    void storeProgress(double progress);
    void pointerMoved(const QPointF& at);
    void endPress(bool cancelled);
    void adjustProgress(double delta);
    double fractionAt(double x) const;
    void refreshAccessibility();

    double progress_ = 0;
    bool enabled_ = true;
    bool relative_ = false;
    bool tapEnabled_ = false;
    bool sliding_ = false;
    bool hovering_ = false;
    bool showsLabel_ = false;
    QString labelText_;
    QMargins insets_;
    double cornerRadius_ = 12;
    double step_ = 0.05;
    double travel_ = 0;
    PlayerMaths::SliderPress press_;
    std::optional<double> lastPointerFraction_;
    Colors colors_;
};

} // namespace Tolva
