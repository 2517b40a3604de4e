/*
 * Times the metadata editing widgets: making a Get Info window, turning the inspector from one
 * selection to another, and saving a genre edit into 1,000 files. The first two use songs built
 * from synthetic records, while the save works on FLAC copies in a temporary folder. Songs are
 * prepared ahead of each timed loop, and the loops pump events themselves because they hold the
 * GUI thread while they run.
 */
#include "Tolva/Editor/GetInfoWindow.h"
#include "Tolva/Editor/MetadataEditor.h"
#include "Tolva/Editor/MetadataForm.h"
#include "Tolva/Editor/MetadataInspector.h"
#include "Tolva/Editor/MetadataTextRows.h"

#include "Support/SyntheticLibrary.h"
#include "TagBridge/AudioFixtures.h"
#include "TagBridge/TagLibWrapper.h"
#include "TolvaModel/Entities/Song.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace Tolva;

namespace {

// Sets only the fields below on each song. The URL is just /music/ plus the record's id, and
// nothing is created at that path here.
SongList syntheticSongs(std::size_t count, std::uint32_t seed)
{
    SongList songs;
    for (const auto& record : TestSupport::syntheticSongRecords(count, seed)) {
        Song::Parameters parameters;
        parameters.assetUrl = QUrl::fromLocalFile(QStringLiteral("/music/") + record.id);
        parameters.title = record.title;
        parameters.artistName = record.artistName;
        parameters.albumArtistName = record.albumArtistName;
        parameters.albumTitle = record.albumTitle;
        parameters.genre = record.genre;
        parameters.composer = record.composer;
        parameters.playbackDuration = record.playbackDuration;
        songs.push_back(std::make_shared<Song>(parameters));
    }
    return songs;
}

// A Get Info window made, laid out and shown, with the events its making posted handled.
void openGetInfo(benchmark::State& state)
{
    const SongList songs = syntheticSongs(static_cast<std::size_t>(state.range(0)), 7);
    for (auto _ : state) {
        // The window lives for one iteration, so its destruction is timed along with its making.
        GetInfoWindow window(songs, {}, nullptr, std::make_shared<MetadataWriter>());
        window.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(window.form().row(Metadata::Key::artistName));
    }
    state.SetLabel("songs: " + std::to_string(songs.size()));
}
BENCHMARK(openGetInfo)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);

// The inspector turning from one selection of 100 songs to another.
void inspectorFollowsSelection(benchmark::State& state)
{
    const SongList first = syntheticSongs(100, 11);
    const SongList second = syntheticSongs(100, 12);
    MetadataInspector inspector({}, nullptr, std::make_shared<MetadataWriter>());
    inspector.resize(360, 800);
    inspector.show();
    bool flip = false;
    for (auto _ : state) {
        // flip starts false and no songs were set before the loop, so the first turn fills the
        // inspector with second; after that it alternates between first and second.
        inspector.setSongs(flip ? first : second);
        QApplication::processEvents();
        flip = !flip;
    }
}
BENCHMARK(inspectorFollowsSelection)->Unit(benchmark::kMillisecond);

// Saving one edit into 1,000 files: the longest turn of the GUI thread (the save's planning, then each
// batch of events it handles while the files are written), against the 16 ms of a frame.
void saveThousandSongs(benchmark::State& state)
{
    QTemporaryDir fixtures;
    QTemporaryDir copies;
    if (!AudioFixtures::makeSome(fixtures.path(), {QStringLiteral("lossless.flac")})) {
        state.SkipWithError("ffmpeg could not make the fixture");
        return;
    }
    SongList songs;
    // One copy per song, 0.flac to 999.flac, so the save has 1,000 separate files to write. Both
    // iterations reuse the same copies.
    for (int index = 0; index < 1000; ++index) {
        const QString path = AudioFixtures::copyWritable(fixtures.path(), QStringLiteral("lossless.flac"),
                                                         copies.filePath(QStringLiteral("%1.flac").arg(index)));
        songs.push_back(std::make_shared<Song>(Song::Parameters{.assetUrl = QUrl::fromLocalFile(path), .title = QStringLiteral("Song")}));
    }
    MetadataSongWriter songWriter({}, std::make_shared<MetadataWriter>());
    int round = 0;
    double longestTurn = 0;
    // Keeps the longest single turn over all iterations, in milliseconds, not a sum: turns of 3,
    // 12 and 5 ms leave 12.
    const auto measured = [&](const std::function<void()>& turn) {
        QElapsedTimer timer;
        timer.start();
        turn();
        longestTurn = std::max(longestTurn, double(timer.nsecsElapsed()) / 1e6);
    };
    for (auto _ : state) {
        MetadataEditor editor(songs, songWriter);
        MetadataForm form(editor, nullptr);
        // round rises with each iteration, giving "Genre 1" and then "Genre 2", so the second save
        // does not repeat the value the first one wrote.
        dynamic_cast<MetadataTextFieldRow*>(form.row(Metadata::Key::genre))->textField()->setText(QStringLiteral("Genre %1").arg(++round));
        // Handles what the edit posted before measuring starts, so that it does not count in the
        // save's turns.
        QApplication::processEvents();
        measured([&] { editor.save(); });
        while (editor.isSaving()) {
            measured([] { QApplication::processEvents(); });
            // The pause stays outside measured, so it adds to the iteration's wall time but not to
            // longestTurnMs.
            QThread::msleep(1);
        }
    }
    state.counters["longestTurnMs"] = longestTurn;
}
BENCHMARK(saveThousandSongs)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runWidgetBenchmarks(argc, argv, {.setUp = [] {
                                                     TagLibWrapper::start();
                                                     return true;
                                                 }});
}
