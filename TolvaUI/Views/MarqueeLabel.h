#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace Tolva {

// A one-line label that scrolls its text when it does not fit (and shows it still when it does); in
// plain mode it truncates instead. GUI thread only.
class MarqueeLabel : public QWidget {
public:
    explicit MarqueeLabel(QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    void setTextColor(const QColor& color);
    QColor textColor() const { return color_; }
    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const { return alignment_; }
    // Points per second.
    void setScrollRate(double rate) { rate_ = rate; }
    double scrollRate() const { return rate_; }
    bool isPlainLabel() const { return plain_; }
    void setPlainLabel(bool plain);
    // Whether the text is wider than the label and scrolls now.
    bool isScrolling() const;
    // Whether its scrolling timer runs.
    bool isAnimating() const { return timer_.isActive(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A hidden label scrolls nothing and runs no timer.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void restart();
    double textWidth() const;

    QString text_;
    QColor color_ = Qt::white;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    double rate_ = 36.0;
    bool plain_ = false;
    QTimer timer_;
    QElapsedTimer clock_;
};

// Reduced motion on this desktop is the program's own setting "Reduce motion".
bool isReduceMotionEnabled();
// Puts the label in plain mode now and whenever the setting changes, while the label lives.
void followReduceMotion(MarqueeLabel* label);

} // namespace Tolva
