#include "BenchMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QApplication>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace BenchSupport {

namespace {

enum class Kind { core, gui, widgets };

int run(int argc, char** argv, const Stages& stages, Kind kind)
{
    QTemporaryDir home;
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString path = QDir(home.path()).filePath(QString::fromLatin1(variable));
        QDir().mkpath(path);
        qputenv(variable, path.toUtf8());
    }
    if (kind != Kind::core && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> application;
    if (kind == Kind::widgets)
        application = std::make_unique<QApplication>(argc, argv);
    else if (kind == Kind::gui)
        application = std::make_unique<QGuiApplication>(argc, argv);
    else
        application = std::make_unique<QCoreApplication>(argc, argv);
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
    return run(argc, argv, stages, withGui ? Kind::gui : Kind::core);
}

int runWidgetBenchmarks(int argc, char** argv, const Stages& stages)
{
    return run(argc, argv, stages, Kind::widgets);
}

} // namespace BenchSupport
