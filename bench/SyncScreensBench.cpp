// The sync and transfer screens on the GUI thread: the transfers list's refresh with 2,000 files.
#include "Tolva/Browse/TransfersList.h"

#include "BenchMain.h"

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

using namespace Tolva;

constexpr int fileCount = 2'000;

// One refresh as the list's timer makes it: the transfers read, the rows updated, and the frame that
// follows painted. `moving` files have moved on since the refresh before.
void transfersListRefresh(benchmark::State& state)
{
    const int moving = int(state.range(0));
    QHash<QString, Multipeer::FileProgress> files;
    for (int file = 0; file < fileCount; ++file) {
        const qint64 total = 4'000'000 + file;
        const qint64 done = file % 3 == 0 ? total : (file % 3 == 1 ? 0 : total / 4);
        files.insert(QStringLiteral("%1 Song Number %1.flac").arg(file, 4, 10, QLatin1Char('0')), {done, total, false});
    }
    TransfersList list([&] { return files; });
    list.resize(420, 900);
    list.show();
    QApplication::processEvents();
    QImage frame(list.size(), QImage::Format_ARGB32_Premultiplied);
    qint64 step = 0;
    for (auto _ : state) {
        ++step;
        int moved = 0;
        for (auto entry = files.begin(); entry != files.end() && moved < moving; ++entry) {
            if (entry->completed >= entry->total || entry->completed == 0)
                continue;
            entry->completed = std::min(entry->total, entry->completed + 1000 + step);
            ++moved;
        }
        list.refresh();
        QPainter painter(&frame);
        list.render(&painter);
    }
    state.counters["rows"] = list.model()->rowCount();
}

BENCHMARK(transfersListRefresh)->ArgName("moving")->Arg(0)->Arg(20)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runWidgetBenchmarks(argc, argv);
}
