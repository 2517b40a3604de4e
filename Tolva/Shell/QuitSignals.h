#pragma once

#include <QObject>

#include <csignal>
#include <memory>

class QSocketNotifier;

namespace Tolva {

// SIGTERM and SIGINT (a logout, a service manager, Ctrl+C) quit as the Quit command does, so the
// queue, the remembered position and pending writes are saved. The handler only writes a byte into
// a pipe; the main loop reads it and quits. One at a time, made and destroyed on the main thread.
class QuitSignals : public QObject {
public:
    QuitSignals();
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    bool isListening() const { return notifier_ != nullptr; }

private:
    int readEnd_ = -1;
    QSocketNotifier* notifier_ = nullptr; // a child of this object
    struct sigaction previousTerm_ {};
    struct sigaction previousInt_ {};
};

} // namespace Tolva
