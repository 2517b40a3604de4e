/*
 * Counts opening connections in total and by address: take raises both counts under one lock and
 * returns a Slot, whose release lowers them again through free, with the Slot's shared pointer
 * keeping the counts alive until then.
 */
#include "Platform/Nearby/OpeningSlots.h"

namespace Tolva::Nearby {

OpeningSlots::Slot::Slot(Slot&& other) noexcept : owner_(std::move(other.owner_)), address_(std::move(other.address_)) {}

OpeningSlots::Slot& OpeningSlots::Slot::operator=(Slot&& other) noexcept
{
    if (this != &other) {
        release();
        owner_ = std::move(other.owner_);
        address_ = std::move(other.address_);
    }
    return *this;
}

void OpeningSlots::Slot::release() noexcept
{
    // Emptying owner_ first makes a second release do nothing.
    if (const std::shared_ptr<OpeningSlots> owner = std::exchange(owner_, nullptr))
        owner->free(address_);
}

std::shared_ptr<OpeningSlots> OpeningSlots::make(Limits limits)
{
    return std::shared_ptr<OpeningSlots>(new OpeningSlots(limits));
}

OpeningSlots::Slot OpeningSlots::take(const QString& address)
{
    const std::lock_guard lock(mutex_);
    int& fromAddress = byAddress_[address];
    if (total_ >= limits_.total || fromAddress >= limits_.perAddress) {
        // The lookup above adds a missing address at 0, so a refusal takes that entry out again
        // and refused addresses do not pile up in the hash.
        if (fromAddress == 0)
            byAddress_.remove(address);
        return {};
    }
    ++total_;
    ++fromAddress;
    return Slot(shared_from_this(), address);
}

int OpeningSlots::opening() const
{
    const std::lock_guard lock(mutex_);
    return total_;
}

void OpeningSlots::free(const QString& address) noexcept
{
    const std::lock_guard lock(mutex_);
    --total_;
    if (--byAddress_[address] <= 0)
        byAddress_.remove(address);
}

} // namespace Tolva::Nearby
