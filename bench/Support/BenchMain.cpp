/*
 * Google Benchmark runs inside a Qt application here: each entry point supplies only a factory for
 * its application class, and one shared routine prepares the environment, builds the application
 * and runs the stages around the benchmarks.
 */
#include "BenchMain.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace BenchSupport {

namespace {

using MakeApplication = std::function<std::unique_ptr<QCoreApplication>(int& argc, char** argv)>;

int runIn(const MakeApplication& makeApplication, int argc, char** argv, const Stages& stages)
{
    // Declared before the application, so the folder is removed only after the application is
    // destroyed.
    QTemporaryDir home;
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString path = QDir(home.path()).filePath(QString::fromLatin1(variable));
        QDir().mkpath(path);
        qputenv(variable, path.toUtf8());
    }
    // Must be set before the application is built, because Qt picks its platform plugin then; a
    // value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> application = makeApplication(argc, argv);
    // A missing stage counts as success; when setUp returns false, neither the benchmarks nor
    // tearDown run.
    if (stages.setUp && !stages.setUp())
        return EXIT_FAILURE;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (stages.tearDown)
        stages.tearDown();
    return EXIT_SUCCESS;
}

} // namespace

int runBenchmarks(int argc, char** argv, const Stages& stages, bool withGui)
{
    // Qt keeps a reference to the argument count, so the factory passes on runIn's own variable,
    // which outlives the application.
    return runIn([withGui](int& count, char** arguments) -> std::unique_ptr<QCoreApplication> {
        if (withGui)
            return std::make_unique<QGuiApplication>(count, arguments);
        return std::make_unique<QCoreApplication>(count, arguments);
    }, argc, argv, stages);
}

int runWidgetBenchmarks(int argc, char** argv, const Stages& stages)
{
    return runIn([](int& count, char** arguments) -> std::unique_ptr<QCoreApplication> {
        return std::make_unique<QApplication>(count, arguments);
    }, argc, argv, stages);
}

} // namespace BenchSupport
