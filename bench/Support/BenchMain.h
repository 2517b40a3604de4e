#pragma once

#include <functional>
#include <memory>

class QCoreApplication;

namespace BenchSupport {

// Runs the benchmarks of the program inside a Qt application whose home and XDG folders are a
// temporary folder, so no run touches the user's settings or library. `setUp` runs before the
// benchmarks (false ends the run with a failure), `tearDown` after them, both inside the application.
// `makeApplication`, when given, makes the application instead (a QApplication for widgets).
struct Stages {
    std::function<bool()> setUp = nullptr;
    std::function<void()> tearDown = nullptr;
    std::function<std::unique_ptr<QCoreApplication>(int& argc, char** argv)> makeApplication = nullptr;
};
int runBenchmarks(int argc, char** argv, const Stages& stages = {}, bool withGui = false);

} // namespace BenchSupport
