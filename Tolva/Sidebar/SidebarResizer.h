#pragma once

#include <QWidget>

namespace Tolva {

// The sidebar's width: dragged between 140 and 320 points and kept under "macSidebarWidth". GUI thread.
namespace SidebarResizer {
inline constexpr int minimumWidth = 140;
inline constexpr int maximumWidth = 320;
inline constexpr int defaultWidth = 160;
inline constexpr const char* widthKey = "macSidebarWidth";

// A stored width below 50 (none stored reads as 0) gives the default; any other is clamped, so a width
// written by hand or by an older build never opens the sidebar wider or narrower than a drag could.
int widthForStored(qint64 stored);
int storedWidth();
void storeWidth(int width);
// The width a drag reaches, in whole points from rounded pointer positions.
int widthForDrag(int initialWidth, double initialX, double currentX);
} // namespace SidebarResizer

// The handle between the sidebar and the panes: shows the resize cursor while the pointer is over it
// (the cursor belongs to the widget, so no hover can leave it set elsewhere) and reports drags. With the
// keyboard focus, Left and Right move it by ten points.
class ResizerView : public QWidget {
    Q_OBJECT
public:
    explicit ResizerView(QWidget* parent = nullptr);

    // The width the drag started from; set by the owner before each drag.
    void setCurrentWidth(int width) { currentWidth_ = width; }

signals:
    void widthChanged(int width);
    void dragFinished(int width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    double pointerX(QMouseEvent* event) const;

    int currentWidth_ = SidebarResizer::defaultWidth;
    int initialWidth_ = SidebarResizer::defaultWidth;
    double initialX_ = 0;
    bool dragging_ = false;
};

} // namespace Tolva
