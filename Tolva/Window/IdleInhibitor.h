#pragma once

#include <QObject>

#include <memory>
#include <optional>

namespace Tolva {

// Keeps the screen saver away while something is watched full screen, through the desktop's
// org.freedesktop.ScreenSaver service. The calls never block: a release asked for before the service
// answered the inhibition is sent as soon as the answer comes, even after the inhibitor is gone. Without
// the service nothing happens. GUI thread only.
class IdleInhibitor : public QObject {
    Q_OBJECT
public:
    explicit IdleInhibitor(QObject* parent = nullptr);
    ~IdleInhibitor() override;

    // What was last asked for.
    bool isInhibited() const { return state_->wanted; }
    void setInhibited(bool inhibited);

private:
    // Shared with a reply still on its way.
    struct State {
        bool wanted = false;
        bool awaitingCookie = false;
        std::optional<uint> cookie;
    };
    static void inhibit(const std::shared_ptr<State>& state);
    static void release(State& state);

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace Tolva
