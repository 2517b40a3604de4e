#pragma once

#include "Tolva/Player/Lyrics/TimedLyricsModel.h"

#include <QPointer>
#include <QWidget>

namespace Tolva {

// Synced lyrics, painted: the current line bright and centred, the others dimmed. Scrolling by hand
// pauses the following of the song for a while; a click (or Enter on the focused line) seeks to a line.
class LyricsView : public QWidget {
    Q_OBJECT
public:
    explicit LyricsView(QWidget* parent = nullptr);

    void setModel(TimedLyricsModel* model);
    TimedLyricsModel* model() const { return model_; }
    double scrollOffset() const { return offset_; }
    // The line under a point of the view, if any.
    std::optional<int> lineAt(const QPoint& point) const;
    static constexpr int lineHeight = 40;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followCurrentLine();
    int lineCount() const;
    double topOfLines() const;

    QPointer<TimedLyricsModel> model_;
    double offset_ = 0;
    int focusLine_ = 0;
};

} // namespace Tolva
