#pragma once

#include <memory>
#include <mutex>

namespace Tolva {

class Library;

// Where the parts made before the library find it: the launch makes one, hands it to them, and hands it
// to Library::create, which fills it before its second stage runs. It holds the library weakly; its
// owner is the launch. Read from any thread.
class LibraryHolder {
public:
    LibraryHolder() = default;
    LibraryHolder(const LibraryHolder&) = delete;
    LibraryHolder& operator=(const LibraryHolder&) = delete;

    // Already filled with this library: for a part made after it (and for tests).
    static std::shared_ptr<LibraryHolder> of(const std::weak_ptr<Library>& library);

    // The library, held for as long as the caller uses it; none before it is made or once it is gone.
    std::shared_ptr<Library> library() const;
    void hold(const std::weak_ptr<Library>& library);

private:
    mutable std::mutex mutex_; // guards library_
    std::weak_ptr<Library> library_;
};

} // namespace Tolva
