#pragma once

#include "TolvaCore/Shell/LibraryFigures.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace Tolva {

// When the figures may be counted again: at most once a second, and never while a count runs; a
// request meanwhile is kept and served when the second is over. Times in milliseconds. GUI thread.
class FigureThrottle {
public:
    enum class Answer { countNow, later, alreadyPending };
    Answer request(qint64 now);
    void started(qint64 now);
    void finished();
    // When a kept request should be served; none without one.
    std::optional<qint64> pendingAt() const;
    bool isCounting() const { return counting_; }

    static constexpr qint64 interval = 1000;

private:
    std::optional<qint64> lastStart_;
    bool counting_ = false;
    bool pending_ = false;
};

// The six figures on one card; counted off the GUI thread by `count` whenever `refresh` is called,
// throttled as above. GUI thread.
class SettingsHeader : public QWidget {
    Q_OBJECT

public:
    using Count = std::function<LibraryFigures()>;
    explicit SettingsHeader(Count count, QWidget* parent = nullptr);
    ~SettingsHeader() override;

    void refresh();
    const std::optional<LibraryFigures>& figures() const { return figures_; }
    // The figures as shown, in order.
    static QStringList texts(const LibraryFigures& figures);

private:
    void startCount();
    void show(const LibraryFigures& figures);
    void servePendingLater();

    Count count_;
    FigureThrottle throttle_;
    bool waiting_ = false;
    std::optional<LibraryFigures> figures_;
    QList<QLabel*> values_;
    // Outlives the widget for a count still running.
    std::shared_ptr<QPointer<SettingsHeader>> self_;
};

} // namespace Tolva
