#pragma once

#include <functional>

namespace Tolva {

class AppDelegate;

// The whole life of the program, from its command line to its last save: what `main` runs. A host
// that drives the program (the journeys) runs the same construction and is handed the delegate once
// the launch is done, on the main thread.
// `beforeLaunch` is handed the delegate before the launch begins.
int runProgram(int argc, char** argv, const std::function<void(AppDelegate&)>& afterLaunch = {},
               const std::function<void(AppDelegate&)>& beforeLaunch = {});

} // namespace Tolva
