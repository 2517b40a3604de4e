#pragma once

#include <QCoreApplication>

#include <functional>
#include <memory>

namespace BenchSupport {

// Runs the benchmarks of the program inside a Qt application whose home and XDG folders are a
// temporary folder, so no run touches the user's settings or library. `setUp` runs before the
// benchmarks (false ends the run with a failure), `tearDown` after them, both inside the application.
struct Stages {
    std::function<bool()> setUp = nullptr;
    std::function<void()> tearDown = nullptr;
    // The application to run in, when it must be another than the core or GUI one (widgets).
    std::function<std::unique_ptr<QCoreApplication>(int& argc, char** argv)> application = nullptr;
};
int runBenchmarks(int argc, char** argv, const Stages& stages = {}, bool withGui = false);

} // namespace BenchSupport
