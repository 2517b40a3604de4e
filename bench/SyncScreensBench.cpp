// The sync and transfer screens on the GUI thread: the transfers list's refresh with 2,000 files, a
// nearby device's library of 100,000 songs from its text to its first listed frame, and the progress
// panel's frames while a restore of 5,000 songs reports at 30 Hz.
#include "Tolva/Browse/Lists/TransfersList.h"
#include "Tolva/Nearby/PeerLibraryRoot.h"
#include "Tolva/Nearby/PeerLibraryRows.h"
#include "Tolva/Nearby/PeerRowsModel.h"
#include "Tolva/Window/ProgressDisplay.h"
#include "Tolva/Window/ProgressFeeds.h"
#include "Tolva/Window/ProgressPanel.h"

#include "TolvaCore/Library/Export/LibraryWirePayload.h"
#include "TolvaCore/Nearby/NearbyEvents.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

#include "BenchMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QTabWidget>

#include <algorithm>
#include <thread>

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

// A device's library as it sends it: `songs` songs, ten an album, ten albums an artist, and twenty
// playlists of 200 songs.
QByteArray peerLibraryText(int songs)
{
    const auto song = [](int index) {
        const int album = index / 10;
        return QStringLiteral(R"({"assetURLString":"file:///Music/%1/%2.flac","albumTrackNumber":%3,"albumTrackCount":10,)"
                              R"("discNumber":1,"discCount":1,"partOfCompilation":false,"playbackDuration":200,"isSystemLibraryItem":false,)"
                              R"("isHidden":false,"title":"Song %2","artistName":"Artist %4","albumArtistName":"Artist %4","albumTitle":"Album %1"})")
            .arg(album)
            .arg(index)
            .arg(index % 10 + 1)
            .arg(album / 10)
            .toUtf8();
    };
    QByteArray text = R"({"version":1,"generatedAt":0,"sortedArtists":[[)";
    for (int artist = 0; artist < songs / 100; ++artist)
        text += (artist ? "," : "") + QStringLiteral(R"({"name":"Artist %1"})").arg(artist).toUtf8();
    text += R"(]],"sortedAlbums":[[)";
    for (int album = 0; album < songs / 10; ++album)
        text += (album ? "," : "") +
                QStringLiteral(R"({"title":"Album %1","artistName":"Artist %2","isCompilation":false})").arg(album).arg(album / 10).toUtf8();
    text += R"(]],"sortedSongs":[[)";
    for (int index = 0; index < songs; ++index)
        text += (index ? "," : "") + song(index);
    text += R"(]],"playlists":[)";
    for (int playlist = 0; playlist < 20; ++playlist) {
        text += (playlist ? "," : "") + QStringLiteral(R"({"name":"Playlist %1","songs":[)").arg(playlist).toUtf8();
        for (int entry = 0; entry < 200; ++entry)
            text += (entry ? "," : "") + song((playlist * 997 + entry * 31) % songs);
        text += "]}";
    }
    return text + "]}";
}

// A device's library from the text that arrived to its first frame listed: read into rows as the page
// reads it off the GUI thread, then its lists filled and the first list painted on the GUI thread. The
// albums its album pages open are made after that, and counted apart.
void peerLibraryListed(benchmark::State& state)
{
    const QByteArray text = peerLibraryText(int(state.range(0)));
    QWidget page;
    page.resize(600, 800);
    auto* tabs = new QTabWidget(&page);
    tabs->resize(page.size());
    PeerLibraryRootModel root;
    PeerRowsModel artists({}), albums({}), songs({});
    QListView* lists[] = {new QListView, new QListView, new QListView, new QListView};
    lists[0]->setModel(&root);
    lists[1]->setModel(&artists);
    lists[2]->setModel(&albums);
    lists[3]->setModel(&songs);
    for (QListView* list : lists) {
        list->setUniformItemSizes(true);
        tabs->addTab(list, QString());
    }
    page.show();
    QApplication::processEvents();
    QImage frame(page.size(), QImage::Format_ARGB32_Premultiplied);
    double guiWorst = 0;
    for (auto _ : state) {
        QElapsedTimer parts;
        parts.start();
        LibraryWirePayload library = LibraryWirePayload::decode(text);
        state.counters["decode_ms"] = parts.nsecsElapsed() / 1e6;
        parts.restart();
        PeerLibraryRows rows = PeerLibraryRows::of(library);
        state.counters["rows_ms"] = parts.nsecsElapsed() / 1e6;
        // The albums the device's album pages open are made after the list shows.
        state.PauseTiming();
        parts.restart();
        AlbumList entities = library.portableLibrary()->albums();
        state.counters["albums_after_ms"] = parts.nsecsElapsed() / 1e6;
        state.ResumeTiming();
        benchmark::DoNotOptimize(entities);
        QElapsedTimer gui;
        gui.start();
        root.setLibrary(rows);
        // As the page does, the rows of the library listed before are let go of off the GUI thread.
        auto old = std::make_shared<PeerLibraryRows>();
        old->artists = artists.setRows(std::move(rows.artists));
        old->albums = albums.setRows(std::move(rows.albums));
        old->songs = songs.setRows(std::move(rows.songs));
        VeskKitCore::inBackground([old = std::move(old)]() mutable { old.reset(); });
        QPainter painter(&frame);
        page.render(&painter);
        guiWorst = std::max(guiWorst, gui.nsecsElapsed() / 1e6);
    }
    state.counters["songs"] = double(songs.rowCount());
    state.counters["gui_worst_ms"] = guiWorst;
}

BENCHMARK(peerLibraryListed)->ArgName("songs")->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame of the progress panel at a 30 Hz feed while a restore of 5,000 songs reports each song's
// progress from the transport's thread: the reports leave only their latest value, which lands once on
// the next frame and moves the ring, and the panel is painted. Timed: the landing and the paint; the
// reports run on their own thread and the wait for the frame is the throttle's. The worst frame is kept.
void progressPanelUnderFeed(benchmark::State& state)
{
    const int restoredSongs = int(state.range(0));
    QWidget window;
    window.resize(1000, 700);
    ProgressPanel panel(&window);
    ProgressDisplay display(panel);
    ProgressFeeds feeds(display, [] { return true; });
    Multipeer::NearbyEvents nearby;
    feeds.followNearby(nearby);
    window.show();
    display.show(feeds.nearbyImporting(), true);
    QApplication::processEvents();
    QImage frame(panel.size(), QImage::Format_ARGB32_Premultiplied);
    // A restore's reports, spread over its frames at 30 Hz for 10 s.
    const int perFrame = std::max(1, restoredSongs / 300);
    int reported = 0;
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        double latest = 0;
        std::thread transport([&] {
            for (int song = 0; song < perFrame; ++song, ++reported) {
                latest = double(reported % restoredSongs + 1) / restoredSongs;
                emit nearby.receivingFilesProgressed(latest);
            }
        });
        transport.join();
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 1000 * ProgressFeeds::frameInterval + 2)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
        state.ResumeTiming();
        QElapsedTimer work;
        work.start();
        while (display.overallProgress() != latest)
            QApplication::processEvents();
        QPainter painter(&frame);
        panel.render(&painter);
        worst = std::max(worst, work.nsecsElapsed() / 1e6);
    }
    state.counters["ring"] = display.overallProgress();
    state.counters["worst_frame_ms"] = worst;
}

BENCHMARK(progressPanelUnderFeed)->ArgName("songs")->Arg(5'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runWidgetBenchmarks(argc, argv);
}
