#pragma once

#include <QColor>
#include <QPushButton>

#include <functional>
#include <optional>

namespace Tolva {

// The rounded push button of the interface: while pressed it swaps its background (and border when
// asked), takes a chosen alpha and tells its owner; on release it eases back. Disabled it fades to 0.24.
class HighlightEffectButton : public QPushButton {
    Q_OBJECT
public:
    explicit HighlightEffectButton(QWidget* parent = nullptr);

    std::optional<QColor> highlightedBackgroundColor;
    std::optional<QColor> highlightedBorderColor;
    double highlightedAlpha = 1.0;
    std::function<void(bool pressed, HighlightEffectButton& button)> highlightActions;

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    QColor backgroundColor() const { return background_; }
    void setBackgroundColor(const QColor& color);
    QColor borderColor() const { return border_; }
    void setBorderColor(const QColor& color, double width);
    QColor titleColor() const { return title_; }
    void setTitleColor(const QColor& color);
    double alpha() const { return alpha_; }
    bool isHighlighted() const { return highlighted_; }
    // The press change with its feedback.
    void setHighlighted(bool highlighted);

    // Style presets; without a colour the process-wide tint is used.
    void configureFilled(std::optional<QColor> color = std::nullopt);
    void configureTinted(std::optional<QColor> color = std::nullopt);
    void applyThemeColors(std::optional<QColor> color = std::nullopt);
    void configureBordered(std::optional<QColor> color = std::nullopt);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void animateAlpha(double target);

    double cornerRadius_ = 12.0;
    QColor background_ = Qt::transparent;
    QColor border_ = Qt::transparent;
    double borderWidth_ = 0.0;
    QColor title_ = Qt::black;
    std::optional<QColor> normalBackground_;
    std::optional<QColor> normalBorder_;
    double alpha_ = 1.0;
    bool highlighted_ = false;
};

} // namespace Tolva
