#pragma once

#include <QImage>
#include <QMargins>
#include <QPointer>
#include <QWidget>

namespace Tolva {

// The soft shadow under the regular layout's floating player bar: black at 10 %, blurred by 14 points and
// dropped 10 points, in the bar's rounded shape. It is a widget of its own below the bar, drawn from an
// image made once per size, so the bar itself paints as it always does. GUI thread.
class FloatingBarShadow : public QWidget {
    Q_OBJECT
public:
    static constexpr double radius = 14;
    static constexpr QPointF offset{0, 10};
    static constexpr double opacity = 0.1;
    static constexpr double cornerRadius = 16;

    // The bar's margins on its sides and below it: 10 on the desktop or over a bottom safe area, 5
    // elsewhere; the bar floats above the bottom only on the desktop without one.
    static QMargins barMargins(bool desktop, int bottomSafeInset);
    // The shadow of a bar of this size, as drawn around it: `radius` wider on every side.
    static QImage image(const QSize& barSize, double scale = 1.0);

    FloatingBarShadow(QWidget* bar, QWidget* parent);
    // Follows the bar's place; call after the bar is laid out.
    void follow();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> bar_;
    QImage image_;
    QSize imageFor_; // the bar's size the image was made for
};

} // namespace Tolva
