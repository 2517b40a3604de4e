#pragma once

namespace Tolva {

// The holder of the window's search overlay.
class SearchInvocationDelegate {
public:
    virtual ~SearchInvocationDelegate() = default;
    virtual bool isSearchShowing() const = 0;
    virtual void presentSearch() = 0;
    virtual void dismissSearch() = 0;
};

} // namespace Tolva
