#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

namespace Tolva {

// A picture that takes the keyboard focus, shown by a ring around it; Ctrl+C copies the picture while
// there is one, and Ctrl+V asks the owner to paste. Main thread only.
class FirstResponderImageView : public QWidget {
    Q_OBJECT
public:
    explicit FirstResponderImageView(QWidget* parent = nullptr);

    const QImage& image() const { return image_; }
    void setImage(const QImage& image);
    bool canCopy() const { return !image_.isNull(); }
    // Puts the picture on the clipboard; nothing without one.
    void copy() const;

    std::function<void(bool isFocused)> focusDidChange;
    std::function<void()> pasteRequested;
    static constexpr int ringOutset = 3;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage image_;
};

} // namespace Tolva
