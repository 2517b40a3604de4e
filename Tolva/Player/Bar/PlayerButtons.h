#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QSizeF>

#include <optional>

namespace Tolva {

// A button that paints one of the player's symbols in its tint; dimmed to 0.32 when disabled.
class PlayerSymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PlayerSymbolButton(const QString& symbol, QWidget* parent = nullptr);

    QString symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    void setSymbolSize(double points);
    void setNormalTintColor(const QColor& color);
    void setHighlightedTintColor(const QColor& color);
    // The tint drawn now: the highlighted one while active, else the normal one.
    QColor currentTint() const;
    bool isHovering() const { return hovering_; }
    static constexpr double disabledAlpha = 0.32;

protected:
    virtual bool isActive() const;
    void paintSymbol(QPainter& painter) const;
    void paintFocus(QPainter& painter) const;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    QSize sizeHint() const override;

private:
    QString symbol_;
    double symbolSize_ = 18;
    std::optional<QColor> normalTint_;
    std::optional<QColor> highlightedTint_;
    bool hovering_ = false;
};

// Previous, play/pause and next: no platter on the desktop, only the pressed tint and a round focus ring.
class TransportControlButton : public PlayerSymbolButton {
    Q_OBJECT
public:
    using PlayerSymbolButton::PlayerSymbolButton;

protected:
    bool isActive() const override { return isDown(); }
    void paintEvent(QPaintEvent* event) override;
};

// A utility button with a platter behind its symbol: clear at rest, filled while hovered or selected
// (checked), fuller while pressed.
class PlayerUtilityButton : public PlayerSymbolButton {
    Q_OBJECT
public:
    explicit PlayerUtilityButton(const QString& symbol, QWidget* parent = nullptr);

    void setPlatterSize(const QSizeF& size) { platterSize_ = size; update(); }
    void setCornerRadius(double radius) { cornerRadius_ = radius; update(); }
    void setPlatterColor(const QColor& color) { platterColor_ = color; update(); }
    // The platter's frame for the current bounds.
    QRectF platterRect() const;
    // The platter's fill now: none at rest.
    std::optional<QColor> currentPlatterFill() const;

protected:
    bool isActive() const override { return isDown() || isChecked() || isHovering(); }
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QSizeF> platterSize_;
    double cornerRadius_ = 14;
    std::optional<QColor> platterColor_;
};

} // namespace Tolva
