#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

namespace VeskKit {

class PaneWrapperViewController;

// The large title: painted with its scale about the bottom-left corner and its own alpha.
class LargeTitleLabel : public QWidget {
    Q_OBJECT
public:
    explicit LargeTitleLabel(QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    void setTextColor(const QColor& color);
    double scale() const { return scale_; }
    double alpha() const { return alpha_; }
    void setScaleAndAlpha(double scale, double alpha);

    std::function<void()> tapped;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString text_;
    QColor color_;
    double scale_ = 1.0;
    double alpha_ = 1.0;
};

// Paints the tinted dim layers behind the bar, and the fade of content at the top of the scroll view.
class PaneBackdrop : public QWidget {
    Q_OBJECT
public:
    explicit PaneBackdrop(PaneWrapperViewController* wrapper);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PaneWrapperViewController* wrapper_;
};

// Stands in for a covered or moving pane: its look, drawn shrunk, shifted and darkened.
class CoverSnapshot : public QWidget {
    Q_OBJECT
public:
    explicit CoverSnapshot(PaneWrapperViewController* wrapper);

    // Opaque, in the window's pixel format, at its pixel ratio.
    QImage picture;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PaneWrapperViewController* wrapper_;
};

} // namespace VeskKit
