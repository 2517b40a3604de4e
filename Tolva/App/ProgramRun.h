#pragma once

#include <functional>

namespace Tolva {

class AppDelegate;

// The whole life of the program, from its command line to its last save: what `main` runs. A host
// that drives the program (the journeys) runs the same construction and is handed the delegate once
// the launch is done, on the main thread.
int runProgram(int argc, char** argv, const std::function<void(AppDelegate&)>& afterLaunch = {});

} // namespace Tolva
