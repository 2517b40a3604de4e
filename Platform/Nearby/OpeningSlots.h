#pragma once

#include <QHash>
#include <QString>

#include <memory>
#include <mutex>

namespace Tolva::Nearby {

// How many connections may be opening at once (taken, not yet through their opening: a session before its
// hello, a bulk connection before its token was taken), in all and from one address, so that whoever reaches
// the port holds no more than this before proving who they are. A slot is held by what it was given to and
// freed when that goes or ends its opening. Any thread: one lock guards the counts.
class OpeningSlots : public std::enable_shared_from_this<OpeningSlots> {
public:
    struct Limits {
        int total = 64;
        int perAddress = 16;
    };

    // Held while a connection opens; freed once, when it goes or on `release`.
    class Slot {
    public:
        Slot() = default;
        ~Slot() { release(); }
        Slot(Slot&& other) noexcept;
        Slot& operator=(Slot&& other) noexcept;
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;

        explicit operator bool() const noexcept { return owner_ != nullptr; }
        void release() noexcept;

    private:
        friend class OpeningSlots;
        Slot(std::shared_ptr<OpeningSlots> owner, QString address) : owner_(std::move(owner)), address_(std::move(address)) {}

        std::shared_ptr<OpeningSlots> owner_;
        QString address_;
    };

    static std::shared_ptr<OpeningSlots> make(Limits limits);

    // A slot for a connection from the address, or an empty one when a limit is reached.
    Slot take(const QString& address);
    int opening() const;

private:
    explicit OpeningSlots(Limits limits) : limits_(limits) {}
    void free(const QString& address) noexcept;

    const Limits limits_;
    mutable std::mutex mutex_;
    int total_ = 0;               // guarded by mutex_
    QHash<QString, int> byAddress_; // guarded by mutex_
};

} // namespace Tolva::Nearby
