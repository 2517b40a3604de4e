// How fast received bytes can land in staging on this disk: 1 GiB from memory written by the staging
// writer (as a session's chunks are) and by a plain write on the calling thread, in 256 KiB and 1 MiB
// blocks, beside `cp` copying a 1 GiB file. A transfer cannot store faster than the writer does. Each
// copy is removed between timed runs, outside the time; the data lies beside the program (the build tree).
#include "TolvaCore/Nearby/Files/StagingWriter.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <future>

using namespace Tolva::Multipeer;

namespace {

constexpr qint64 mib = 1024 * 1024;
constexpr qint64 total = 1024 * mib;

QString root() { return QCoreApplication::applicationDirPath() + QStringLiteral("/nearby-staging-bench"); }
QString staging() { return root() + QStringLiteral("/staging"); }

QByteArray block(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 131 >> 3);
    return bytes;
}

void removeCopies(benchmark::State& state)
{
    state.PauseTiming();
    QDir(staging()).removeRecursively();
    QDir().mkpath(staging());
    state.ResumeTiming();
}

void stagingWriter(benchmark::State& state)
{
    // The blocks are shared, as a session's messages are, so the writer copies each once, into the file.
    const QByteArray bytes = block(state.range(0) * 1024);
    for (auto _ : state) {
        std::optional<QString> path;
        {
            StagingWriter writer;
            const std::shared_ptr<StagingWriter::File> file = writer.begin(staging(), QStringLiteral("song.flac"));
            for (qint64 written = 0; written < total; written += bytes.size())
                writer.write(file, bytes);
            std::promise<std::optional<QString>> placed;
            writer.end(file, [&placed](const std::optional<QString>& p) { placed.set_value(p); });
            path = placed.get_future().get();
        }
        if (!path)
            return state.SkipWithError("the file was not stored");
        removeCopies(state);
    }
    state.SetBytesProcessed(state.iterations() * total);
}

void plainWrite(benchmark::State& state)
{
    const QByteArray bytes = block(state.range(0) * 1024);
    for (auto _ : state) {
        QFile file(staging() + QStringLiteral("/plain.flac"));
        if (!file.open(QIODevice::WriteOnly))
            return state.SkipWithError("cannot write");
        for (qint64 written = 0; written < total; written += bytes.size())
            file.write(bytes);
        file.close();
        removeCopies(state);
    }
    state.SetBytesProcessed(state.iterations() * total);
}

void copyWithCp(benchmark::State& state)
{
    const QString from = root() + QStringLiteral("/source.flac");
    for (auto _ : state) {
        if (QProcess::execute(QStringLiteral("cp"), {from, staging() + QStringLiteral("/copy.flac")}) != 0)
            return state.SkipWithError("cp failed");
        removeCopies(state);
    }
    state.SetBytesProcessed(state.iterations() * total);
}

bool setUp()
{
    QDir(root()).removeRecursively();
    QDir().mkpath(staging());
    QFile source(root() + QStringLiteral("/source.flac"));
    if (!source.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = block(mib);
    for (qint64 written = 0; written < total; written += bytes.size())
        source.write(bytes);
    return source.error() == QFile::NoError;
}

void tearDown()
{
    QDir(root()).removeRecursively();
}

BENCHMARK(stagingWriter)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(plainWrite)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(copyWithCp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv, {setUp, tearDown});
}
