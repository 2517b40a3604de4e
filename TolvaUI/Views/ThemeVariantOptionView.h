#pragma once

#include "TolvaUI/Theme/Theme.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace Tolva {

// One theme swatch of the settings: a rounded card in the colours of the theme it stands for, the
// theme's name on a strip, and a tint border with a check mark when chosen. Setting the theme or the
// selection repaints nothing until applyTheme() or updateSelection(). A click, Space or Return runs the
// tap action. GUI thread.
class ThemeVariantOptionView : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 8.0;

    explicit ThemeVariantOptionView(QWidget* parent = nullptr);

    Theme theme() const { return theme_; }
    void setTheme(const Theme& theme) { theme_ = theme; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { selected_ = selected; }
    QLabel* label() const { return label_; }
    void setTapAction(std::function<void()> action) { tapAction_ = std::move(action); }

    void applyTheme();
    void updateSelection();

    // What is painted now (tests read it).
    double borderWidth() const { return borderWidth_; }
    QColor borderColor() const { return borderColor_; }
    double checkmarkOpacity() const { return checkmarkOpacity_; }
    QSize sizeHint() const override { return {96, 72}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Theme theme_ = Theme::BuiltIn::lightGray();
    bool selected_ = true;
    QLabel* label_;
    std::function<void()> tapAction_;
    QColor card_;
    QColor strip_;
    double borderWidth_ = 1.0;
    QColor borderColor_;
    double checkmarkOpacity_ = 1.0;
};

} // namespace Tolva
