#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <memory>

class QWidget;

namespace Tolva {

struct PlaybackServices;

// Owns the launch: the program starts with no library, queue, player or window, and produces them in
// order once the event loop runs.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    AppDelegate();
    ~AppDelegate() override;

    void applicationDidFinishLaunching();
    QWidget* mainWindow() const { return mainWindow_.get(); }

signals:
    void startupCompleted();

private:
    void produceSharedObjects();
    void finishStartup();
    void printElapsed(const QString& prefix) const;

    QElapsedTimer startTime_;
    std::unique_ptr<QWidget> mainWindow_;
    std::shared_ptr<PlaybackServices> playback_;
};

} // namespace Tolva
