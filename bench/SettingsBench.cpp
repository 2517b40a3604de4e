// The settings: resolving the tree, a burst of writes, the window opening, the header's figures at
// 100,000 songs, and the compact More screen read again with 200 playlists.
#include "Support/SyntheticLibrary.h"
#include "Tolva/Common/SharedPreferences.h"
#include "Tolva/Compact/CompactMoreScreen.h"
#include "Tolva/Settings/ProgramSettings.h"
#include "Tolva/Settings/SettingsWindow.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Neighbours/LibraryNeighbours.h"
#include "TolvaCore/Lists/LibraryListManager.h"
#include "TolvaCore/Playlists/UserPlaylist.h"

#include "TolvaCore/Shell/PreferenceResolver.h"
#include "TolvaCore/Shell/SettingsTree.h"
#include "VeskKitCore/Defaults/Defaults.h"

#include <QCoreApplication>
#include <QImage>
#include <QListView>
#include <QTemporaryDir>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace Tolva;

namespace {

std::shared_ptr<SettingsEnvironment> environment()
{
    auto made = std::make_shared<SettingsEnvironment>();
    made->folderSources = [] {
        std::vector<SettingsEnvironment::FolderSource> sources;
        for (int i = 0; i < 10; ++i)
            sources.push_back({QString::number(i), QStringLiteral("Folder %1").arg(i), QDateTime::currentDateTime()});
        return sources;
    };
    made->pairedPeers = [] {
        std::vector<SettingsEnvironment::Peer> peers;
        for (int i = 0; i < 5; ++i)
            peers.push_back({QString::number(i), QStringLiteral("Device %1").arg(i), QStringLiteral("MacBook Pro")});
        return peers;
    };
    made->lastFmSignIn = [](const std::function<void(bool)>&) {};
    return made;
}

// One resolution of the whole tree, with nearby sharing on.
void resolveTree(benchmark::State& state)
{
    VeskKitCore::Defaults::setBool(true, VeskKitCore::Defaults::Key(QStringLiteral("Enable Multipeer")));
    const PreferenceTree tree = SettingsTree::build(environment());
    for (auto _ : state)
        benchmark::DoNotOptimize(PreferenceResolver::resolve(tree));
}
BENCHMARK(resolveTree)->Unit(benchmark::kMicrosecond);

// 100 settings written in one burst, then the GUI thread's turn: the resolutions that follow.
void burstOfWrites(benchmark::State& state)
{
    SharedPreferences preferences;
    int resolutions = 0;
    preferences.install([] { return SettingsTree::build(environment()); },
                        [&resolutions](const PreferenceTree& tree) {
                            ++resolutions;
                            return PreferenceResolver::resolve(tree);
                        });
    double perBurst = 0;
    int bursts = 0;
    for (auto _ : state) {
        resolutions = 0;
        for (int i = 0; i < 100; ++i)
            VeskKitCore::Defaults::setInteger(i, VeskKitCore::Defaults::Key(QStringLiteral("backdropMode")));
        QCoreApplication::processEvents();
        perBurst += resolutions;
        ++bursts;
    }
    state.counters["resolutions_per_burst"] = bursts ? perBurst / bursts : 0;
}
BENCHMARK(burstOfWrites)->Unit(benchmark::kMillisecond);

// The settings window made, shown and drawn once.
void openWindow(benchmark::State& state)
{
    const PreferenceTree tree = SettingsTree::build(environment());
    QImage frame(640, 720, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto window = std::make_unique<SettingsWindow>(tree, nullptr, [] { return LibraryFigures{}; }, nullptr);
        window->show();
        QCoreApplication::processEvents();
        window->render(&frame);
        state.PauseTiming();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(openWindow)->Unit(benchmark::kMillisecond);

struct LibraryFixture {
    QTemporaryDir folder;
    std::shared_ptr<Library> library;
};
LibraryFixture* fixture = nullptr;

// 100,000 songs, and 200 user playlists of 20 songs each.
bool setUp()
{
    static LibraryFixture f;
    fixture = &f;
    const std::vector<SongRecord> records = TestSupport::syntheticSongRecords(100'000);
    const QString path = f.folder.filePath(QStringLiteral("Tolva Library.sqlite"));
    TestSupport::createLibraryDatabase(path, 9, [&](SQLite::Database& db) {
        TestSupport::insertSongRecords(db, records);
        db.exec("INSERT OR REPLACE INTO schema_meta (key, value) VALUES ('archive_imported_v1', 'bench')");
    });
    LibraryNeighbourFactories neighbours;
    neighbours.listManager = [](Library& library, SystemLibraryUpdating&) { return LibraryListManager::make(library); };
    f.library = Library::create(LibraryConfiguration{LibraryDatabase::Location::onDisk(path), false, false}, std::move(neighbours));
    f.library->waitForQueuedWrites();
    const SongList songs = f.library->songs();
    PlaylistList playlists;
    for (int i = 0; i < 200; ++i)
        playlists.push_back(std::make_shared<UserPlaylist>(QStringLiteral("Playlist %1").arg(i),
                                                          SongList(songs.begin() + i * 20, songs.begin() + i * 20 + 20)));
    f.library->listManager()->appendUserPlaylists(playlists);
    f.library->waitForQueuedWrites();
    QCoreApplication::processEvents();
    return true;
}

void tearDown()
{
    fixture->library->waitForQueuedWrites();
    QCoreApplication::processEvents();
    fixture->library.reset();
}

// The settings header's six figures, counted as its refresh counts them: on the calling thread, which
// in the program is a background one.
void headerFigures(benchmark::State& state)
{
    const SettingsHeader::Count count = ProgramSettings::figureCounter(fixture->library);
    for (auto _ : state)
        benchmark::DoNotOptimize(count());
}
BENCHMARK(headerFigures)->Unit(benchmark::kMillisecond);

// One song written outside the timing, so that what is counted is counted afresh.
void writeOneSong()
{
    const auto database = fixture->library->database();
    fixture->library->runOnDatabaseQueueAndWait([&] {
        database->write("bench", [](SQLite::Database& db) { db.exec("UPDATE songs SET bitrate = COALESCE(bitrate, 0) + 1 WHERE rowid = 1"); });
    });
}

// The header's figures after a song was written.
void headerFiguresAfterAWrite(benchmark::State& state)
{
    const SettingsHeader::Count count = ProgramSettings::figureCounter(fixture->library);
    for (auto _ : state) {
        state.PauseTiming();
        writeOneSong();
        state.ResumeTiming();
        benchmark::DoNotOptimize(count());
    }
}
BENCHMARK(headerFiguresAfterAWrite)->Unit(benchmark::kMillisecond);

// The More screen read again (devices, folders, 200 playlists, the utility lists, the counts) and its
// rows replaced, the read run at once instead of on the pool; with `afterAWrite`, a song is written
// before each read.
void reloadMoreScreen(benchmark::State& state, bool afterAWrite)
{
    WindowServices services;
    services.library = fixture->library;
    services.inBackground = [](std::function<void()> work) { work(); };
    CompactMoreScreen screen(services, {LibrarySection::playlists, LibrarySection::genres, LibrarySection::years});
    screen.resize(420, 900);
    screen.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        if (afterAWrite) {
            state.PauseTiming();
            writeOneSong();
            state.ResumeTiming();
        }
        screen.reload();
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = screen.model()->rowCount();
}

void moreScreenReload(benchmark::State& state)
{
    reloadMoreScreen(state, false);
}
BENCHMARK(moreScreenReload)->Unit(benchmark::kMillisecond);

void moreScreenReloadAfterAWrite(benchmark::State& state)
{
    reloadMoreScreen(state, true);
}
BENCHMARK(moreScreenReloadAfterAWrite)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runWidgetBenchmarks(argc, argv, {setUp, tearDown});
}
