#pragma once

#include <functional>

namespace BenchSupport {

// Runs the benchmarks of the program inside a Qt application whose home and XDG folders are a
// temporary folder, so no run touches the user's settings or library. `setUp` runs before the
// benchmarks (false ends the run with a failure), `tearDown` after them, both inside the application.
struct Stages {
    std::function<bool()> setUp = nullptr;
    std::function<void()> tearDown = nullptr;
};
int runBenchmarks(int argc, char** argv, const Stages& stages = {}, bool withGui = false);
// The same inside a widget application, for benchmarks of screens.
int runWidgetBenchmarks(int argc, char** argv, const Stages& stages = {});

} // namespace BenchSupport
