#pragma once

#include "TolvaUI/Theme/Theme.h"

#include <QString>
#include <QWidget>

#include <deque>
#include <optional>

class QKeyEvent;
class QLabel;
class QMouseEvent;

namespace Tolva {

class ProgressCircleView;

// The floating panel that shows one long-running piece of work at a time with its progress ring; other
// work waits behind it. Hidden while there is nothing to show. GUI thread only.
class ProgressPanel : public QWidget, public Themable {
    Q_OBJECT
public:
    struct Event {
        QString id;
        QString title;
        bool determinate = true;
        friend bool operator==(const Event&, const Event&) = default;
    };

    explicit ProgressPanel(QWidget* parent = nullptr);

    // Shows the event, or updates it when it is the one showing. With `replace` false a different event
    // that is showing stays and this one waits behind it.
    void show(const Event& event, bool replace);
    // Completes the event when it shows (the next waiting one follows); drops it when it only waits.
    void finish(const QString& id);
    void setProgress(double fraction);
    // While suppressed (the artwork is full screen) the panel stays hidden; its events go on.
    void setSuppressed(bool suppressed);
    bool isSuppressed() const { return suppressed_; }

    QString currentEvent() const { return current_ ? current_->id : QString(); }
    QStringList waitingEvents() const;
    double progress() const { return progress_; }
    QString title() const;

    void themeDidChange() override;

Q_SIGNALS:
    // A click, or Return or Space with the keyboard on it, while the event shows.
    void activated(const QString& event);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void present();

    std::optional<Event> current_;
    std::deque<Event> waiting_;
    double progress_ = 0;
    bool suppressed_ = false;
    QLabel* title_;
    ProgressCircleView* ring_;
};

} // namespace Tolva
