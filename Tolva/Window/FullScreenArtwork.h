#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QToolButton;

namespace Tolva {

// Full-screen artwork: the now-playing page over the whole content of the regular layout, the player bar
// staying below it. It can always be left, by Escape or its collapse button, whatever the page does;
// leaving discards the page. Hidden while inline. GUI thread only.
class FullScreenArtwork : public QWidget {
    Q_OBJECT
public:
    // `makePage` gives the now-playing page each time the mode is entered.
    explicit FullScreenArtwork(std::function<QWidget*()> makePage, QWidget* parent = nullptr);

    bool isShowing() const { return showing_; }
    QWidget* page() const { return page_; }
    QToolButton* collapseButton() const { return collapse_; }

    // Entering while showing, or leaving while inline, changes nothing.
    void enter();
    void leave();

signals:
    void showingChanged(bool showing);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<QWidget*()> makePage_;
    QPointer<QWidget> page_;
    QToolButton* collapse_;
    bool showing_ = false;
};

} // namespace Tolva
