/*
 * Keeps a weak pointer to the library behind a mutex, so that one thread can fill it while another
 * asks for the library.
 */
#include "TolvaCore/Library/LibraryHolder.h"

namespace Tolva {

std::shared_ptr<LibraryHolder> LibraryHolder::of(const std::weak_ptr<Library>& library)
{
    auto holder = std::make_shared<LibraryHolder>();
    holder->hold(library);
    return holder;
}

std::shared_ptr<Library> LibraryHolder::library() const
{
    std::lock_guard lock(mutex_);
    return library_.lock();
}

void LibraryHolder::hold(const std::weak_ptr<Library>& library)
{
    std::lock_guard lock(mutex_);
    library_ = library;
}

} // namespace Tolva
