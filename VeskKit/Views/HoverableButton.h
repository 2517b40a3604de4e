#pragma once

#include <QPushButton>

namespace VeskKit {

// A flat button that shows a soft pill (or circle) 3 points inside its bounds while the pointer is over
// it, where the device supports hover (the desktop does).
class HoverableButton : public QPushButton {
    Q_OBJECT
public:
    explicit HoverableButton(QWidget* parent = nullptr);

    bool isHovering() const { return isHovering_; }
    void setHovering(bool hovering);
    static bool supportsHover();

    // The highlight's rectangle and corner radius for the button's size.
    static QRectF hoverRect(const QSizeF& size);
    static double hoverCornerRadius(const QSizeF& size);
    double hoverOpacity() const { return isHovering_ ? 1.0 : 0.0; }

protected:
    virtual void updateHoverAppearance();
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setUpHoverTracking();

    bool isHovering_ = false;
    bool didSetUpHoverTracking_ = false;
};

} // namespace VeskKit
