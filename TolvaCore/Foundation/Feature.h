#pragma once

#include <functional>

namespace Tolva {

// A switch asked afresh at every use; nothing is cached.
struct Feature {
    std::function<bool()> evaluate;

    // On while the user setting "Enable Multipeer" is on.
    static const Feature& multipeer();
};

} // namespace Tolva
