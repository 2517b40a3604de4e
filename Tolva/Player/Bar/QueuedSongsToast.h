#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QWidget>

#include <cstdint>

class QLabel;

namespace Tolva {

// A short note that songs went into up next: the first song's title, or how many. It stays 3.2 s (a
// new addition starts the wait again) and a click dismisses it. GUI thread only.
class QueuedSongsToast : public QWidget {
    Q_OBJECT
public:
    explicit QueuedSongsToast(QWidget* parent);

    void present(const SongList& songs);
    // Presents the songs on the window's note, made the first time.
    static void presentIn(QWidget* window, const SongList& songs);
    void dismiss();
    QString text() const;
    static constexpr double visibleSeconds = 3.2;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* title_;
    QLabel* detail_;
    std::uint64_t generation_ = 0;
};

} // namespace Tolva
