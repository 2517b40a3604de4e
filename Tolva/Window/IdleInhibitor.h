#pragma once

#include <QObject>

#include <optional>

namespace Tolva {

// Keeps the screen saver away while something is watched full screen, through the desktop's
// org.freedesktop.ScreenSaver service. The calls never block: a release asked for before the service
// answered the inhibition is sent as soon as the answer comes. Without the service nothing happens.
// GUI thread only.
class IdleInhibitor : public QObject {
    Q_OBJECT
public:
    explicit IdleInhibitor(QObject* parent = nullptr);
    ~IdleInhibitor() override;

    // What was last asked for.
    bool isInhibited() const { return wanted_; }
    void setInhibited(bool inhibited);

private:
    void inhibit();
    void release();

    bool wanted_ = false;
    bool awaitingCookie_ = false;
    std::optional<uint> cookie_;
};

} // namespace Tolva
