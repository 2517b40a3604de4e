#pragma once

#include <QString>

#include <functional>

#include <atomic>
#include <map>
#include <memory>

class QObject;

namespace Tolva {

// One file's transfer as a download button reads it. A provisional ("isStub") progress stands in while
// the transfer is being prepared and is replaced later by the transfer's own object.
class TransferProgress {
public:
    explicit TransferProgress(bool isStub = false) : isStub_(isStub) {}
    double fractionCompleted() const { return fraction_.load(std::memory_order_relaxed); }
    void setFractionCompleted(double fraction) { fraction_.store(fraction, std::memory_order_relaxed); }
    bool isStub() const { return isStub_; }

private:
    std::atomic<double> fraction_{0.0};
    bool isStub_;
};

using TransferProgressPtr = std::shared_ptr<TransferProgress>;

// Where download buttons look up the transfers of their files: file name (or relative path) to
// progress, in key order. The nearby-device download model implements it; buttons only read it, on
// the GUI thread.
class ProgressSource {
public:
    virtual ~ProgressSource() = default;
    virtual std::map<QString, TransferProgressPtr> fileProgress() const = 0;
    // Calls `lost` on the GUI thread each time the device these files come from goes away, until
    // `context` goes: nothing more will come from it. A source whose device cannot go never calls it.
    virtual void followDeviceLost(QObject& context, std::function<void()> lost) const
    {
        (void)context;
        (void)lost;
    }
};

} // namespace Tolva
