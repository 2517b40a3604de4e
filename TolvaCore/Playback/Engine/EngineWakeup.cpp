#include "TolvaCore/Playback/Engine/EngineWakeup.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace Tolva {

EngineWakeup::EngineWakeup()
    : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (fd_ < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

EngineWakeup::~EngineWakeup()
{
    ::close(fd_);
}

void EngineWakeup::notify() noexcept
{
    // Non-blocking: a counter already at its maximum means the news is waiting anyway.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
}

void EngineWakeup::acknowledge() noexcept
{
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(fd_, &count, sizeof count);
}

} // namespace Tolva
