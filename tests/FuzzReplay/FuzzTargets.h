#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace FuzzReplay {

// A fuzz program's two entry points, renamed per target when built into the replay program.
struct Target {
    const char* name;
    int (*testOneInput)(const std::uint8_t* data, std::size_t size);
    int (*initialize)(int* argc, char*** argv); // null when the target has no set-up
};

// Made by CMake from the list of fuzz programs.
const std::vector<Target>& targets();

} // namespace FuzzReplay
