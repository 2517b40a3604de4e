#pragma once

namespace Tolva {

// What kind of device the interface is laid out for. This program always runs on a desktop; the flags
// exist so that the touch-sized metrics stay reachable (and testable) where the interface keeps them.
struct DeviceTraits {
    bool isDesktop = true;
    bool isFourInchScreen = false;
    // A main screen at least 812 points tall.
    bool isTallScreen = false;

    static const DeviceTraits& current();
    // Tests only: lay out as on another device until reset.
    static void overrideForTesting(const DeviceTraits& traits);
    static void resetForTesting();
};

} // namespace Tolva
