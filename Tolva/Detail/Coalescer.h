#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace Tolva {

// Runs its work once, a delay after the first ask; asks meanwhile add nothing, so a burst of library
// changes makes one rebuild. Kept by its owner; the work is dropped once the owner is gone. Nothing is
// scheduled while nobody asks. GUI thread.
class Coalescer {
public:
    Coalescer(QObject* owner, double delay, std::function<void()> work);

    void ask();
    bool isPending() const { return pending_; }

private:
    QPointer<QObject> owner_;
    double delay_;
    std::function<void()> work_;
    bool pending_ = false;
};

} // namespace Tolva
