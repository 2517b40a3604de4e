// The player screens at the sizes users see them: the backdrop's filters, a frame of each screen while
// playing, the menu of a large library, an equaliser drag, up next after a large insert and a frame of
// the visualiser. Frames are drawn with QPainter into an image (the offscreen platform has no GPU).
#include "TolvaCore/Playback/PlaybackTestSupport.h"

#include "Tolva/Compact/CompactPlayerScreen.h"
#include "Tolva/Player/Bar/RegularPlayerBar.h"
#include "Tolva/Player/Equalizer/EqualizerPanel.h"
#include "Tolva/Player/FullScreen/FullScreenPlayer.h"
#include "Tolva/Player/FullScreen/PlayerBackdrop.h"
#include "Tolva/Player/FullScreen/PlayerBackdropView.h"
#include "Tolva/Player/PlayerStateHub.h"
#include "Tolva/Player/UpNext/UpNextList.h"
#include "Tolva/Player/UpNext/UpNextModel.h"
#include "Tolva/Player/Visualizer/VisualizerModel.h"
#include "Tolva/Player/Visualizer/VisualizerRenderer.h"
#include "Tolva/Player/Visualizer/VisualizerView.h"

#include "TolvaCore/Playback/Audio/AudioTap.h"
#include "TolvaCore/Playback/PlaybackDefaults.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKit/Motion/Animator.h"
#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Defaults/DefaultsEvents.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QMenu>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <QSlider>
#include <QThread>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

using namespace Tolva;

namespace {

const QSize desktop(1440, 900);

QImage artwork(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, side, side);
    gradient.setColorAt(0, QColor(232, 110, 60));
    gradient.setColorAt(1, QColor(70, 40, 140));
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor(255, 255, 255, 90));
    painter.drawEllipse(QPointF(side / 2.0, side / 2.0), side / 4.0, side / 4.0);
    return image;
}

// A playing player over made-up songs; the files do not exist, only the screens are measured.
struct Playing {
    std::shared_ptr<PlaybackTesting::FakeSongSource> source = std::make_shared<PlaybackTesting::FakeSongSource>();
    std::shared_ptr<Queue> queue;
    std::shared_ptr<HybridPlayer> player;
    SongList songs;

    explicit Playing(int count = 20)
    {
        queue = Queue::create(Queue::Options{source, {}, false});
        player = HybridPlayer::create(HybridPlayer::Options{queue, std::make_unique<Platform::RecordingAudioOutput>(), false});
        for (int i = 0; i < count; ++i)
            songs.push_back(source->add(QStringLiteral("Song %1").arg(i)));
        player->play(songs, false, nullptr, 0, RepeatMode::off);
        QCoreApplication::processEvents();
    }
};

PlayerHubServices hubServices(const std::shared_ptr<HybridPlayer>& player)
{
    PlayerHubServices services;
    services.player = player;
    const QImage cover = artwork(600);
    services.loadArtwork = [cover](const SongPtr&, std::function<void(const QImage&)> done) { done(cover); };
    services.inBackground = [](std::function<void()> work) { work(); };
    return services;
}

void turn()
{
    QCoreApplication::processEvents();
}

// CPU time of the whole chain on one 600 × 600 artwork, as the worker runs it.
void backdropFilters(benchmark::State& state)
{
    const QImage cover = artwork(600);
    for (auto _ : state)
        benchmark::DoNotOptimize(PlayerBackdrop::make(cover));
}
BENCHMARK(backdropFilters)->Unit(benchmark::kMillisecond);

// A frame of the full-screen player while it plays: the turning backdrop, artwork and controls.
void fullScreenFrame(benchmark::State& state)
{
    Playing playing;
    FullScreenPlayer page(playing.player);
    page.resize(desktop);
    auto* hub = new PlayerStateHub(page.controls(), page.controls(), &page, hubServices(playing.player));
    hub->setUp();
    page.show();
    while (page.backdrop().isNull()) {
        QThread::msleep(5);
        turn();
    }
    QImage frame(desktop, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        page.backdropView()->advance(0.1);
        page.render(&frame);
    }
}
BENCHMARK(fullScreenFrame)->Unit(benchmark::kMillisecond);

// A frame of the compact player following a drag, between collapsed and expanded.
void compactDragFrame(benchmark::State& state)
{
    Playing playing;
    CompactPlayerScreen screen(playing.player);
    screen.resize(390, 844);
    screen.show();
    screen.setExpansionProgress(1.0, true);
    turn();
    QImage frame(screen.size(), QImage::Format_ARGB32_Premultiplied);
    double progress = 0;
    for (auto _ : state) {
        progress = std::fmod(progress + 0.013, 1.3);
        screen.setExpansionProgress(progress, false);
        screen.render(&frame);
    }
}
BENCHMARK(compactDragFrame)->Unit(benchmark::kMillisecond);

// The player bar's frame while playing: the slider and the labels follow the time.
void playerBarFrame(benchmark::State& state)
{
    Playing playing;
    RegularPlayerBar bar;
    bar.resize(desktop.width(), bar.height());
    auto* hub = new PlayerStateHub(&bar, &bar, &bar, hubServices(playing.player));
    hub->setUp();
    bar.show();
    QImage frame(bar.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        hub->updateCurrentPlaybackTime();
        bar.render(&frame);
    }
}
BENCHMARK(playerBarFrame)->Unit(benchmark::kMillisecond);

// The menu button's menu for a song of a 50,000-song library with 200 playlists, built as it opens on
// the GUI thread from what was read off it.
void songMenu(benchmark::State& state)
{
    PlaybackTesting::FakeSongSource made;
    SongList library;
    for (int i = 0; i < 50'000; ++i)
        library.push_back(made.add(QStringLiteral("Library song %1").arg(i)));
    PlayerMenuFacts facts;
    facts.shuffleableCount = 50'000;
    facts.album = std::make_shared<Album>(QStringLiteral("Album"), QStringLiteral("Artist"),
                                          SongList(library.begin(), library.begin() + 12), false, 12, 2001);
    facts.albumArtist = std::make_shared<Artist>(QStringLiteral("Artist"), AlbumList{facts.album}, SongList(library.begin(), library.begin() + 12));
    for (int index = 0; index < 200; ++index) {
        auto playlist = std::make_shared<Playlist>(QStringLiteral("List %1").arg(index),
                                                   SongList(library.begin() + index * 200, library.begin() + index * 200 + 250));
        facts.playlists.push_back({playlist, playlist->name().value_or(QString()), 250});
    }
    Playing playing;
    RegularPlayerBar bar;
    PlayerHubServices services = hubServices(playing.player);
    services.menuFacts = [facts](const SongPtr&) { return facts; };
    auto* hub = new PlayerStateHub(&bar, &bar, &bar, services);
    hub->setUp();
    turn();
    QMenu menu;
    for (auto _ : state) {
        hub->rebuildMenu(&menu);
        benchmark::DoNotOptimize(menu.actions().size());
    }
    state.counters["playlists"] = double(hub->menuFacts().playlists.size());
}
BENCHMARK(songMenu)->Unit(benchmark::kMillisecond);

// A two-second drag of one band at 60 moves a second: how many times the settings are written.
void equalizerDrag(benchmark::State& state)
{
    Playing playing;
    int writes = 0;
    QObject counting;
    QObject::connect(&VeskKitCore::DefaultsEvents::shared(), &VeskKitCore::DefaultsEvents::changed, &counting,
                     [&writes](const VeskKitCore::Defaults::Key& key) {
                         if (key == PlaybackDefaults::equalizerCustomPreset())
                             ++writes;
                     });
    EqualizerPanel panel(playing.player, true);
    panel.show();
    for (auto _ : state) {
        writes = 0;
        QSlider* band = panel.bandSlider(3);
        band->setSliderDown(true);
        QElapsedTimer clock;
        clock.start();
        for (int step = 0; step < 120; ++step) {
            band->setValue(step % 2 ? step : -step / 2);
            while (clock.elapsed() < (step + 1) * 1000 / 60)
                turn();
        }
        band->setSliderDown(false);
        turn();
    }
    state.counters["writes"] = writes;
}
BENCHMARK(equalizerDrag)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// 5,000 songs put after the current one, and up next shown again.
void upNextAfterInsert(benchmark::State& state)
{
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Playing playing(100);
        UpNextList list(playing.player);
        list.resize(400, 700);
        list.show();
        turn();
        SongList added;
        for (int i = 0; i < 5'000; ++i)
            added.push_back(playing.source->add(QStringLiteral("Added %1").arg(i)));
        state.ResumeTiming();
        playing.queue->insert(added, 1);
        turn();
        benchmark::DoNotOptimize(list.grab());
        rows = list.model()->rowCount();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(upNextAfterInsert)->Unit(benchmark::kMillisecond)->Iterations(10);

// A visualiser frame at 1080p on the QPainter path: the tap's samples into the trail, then drawn.
void visualiserFrame(benchmark::State& state)
{
    Playing playing;
    VisualizerView view(playing.player);
    view.resize(1920, 1080);
    view.show();
    view.setActive(true);
    std::vector<float> tones(2 * VisualizerTap::capacity);
    for (int i = 0; i < VisualizerTap::capacity; ++i) {
        tones[std::size_t(2 * i)] = float(0.7 * std::sin(2 * M_PI * 220 * i / 44100.0));
        tones[std::size_t(2 * i + 1)] = float(0.7 * std::sin(2 * M_PI * 330 * i / 44100.0 + 0.6));
    }
    QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        playing.player->engine().tap().visualizer().write(tones.data(), VisualizerTap::capacity, 2);
        view.frame();
        view.render(&frame);
    }
}
BENCHMARK(visualiserFrame)->Unit(benchmark::kMillisecond);

// A visualiser frame at 1080p with OpenGL: the line uploaded, the trail moved and faded, the line added
// and the trail shown, waited for with glFinish. Only where the platform makes a context.
void visualiserFrameOpenGL(benchmark::State& state)
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface)) {
        state.SkipWithError("no OpenGL context on this platform");
        return;
    }
    {
        auto renderer = VisualizerRenderer::make();
        const QSize size(1920, 1080);
        if (!renderer || !renderer->setDrawableSize(size)) {
            state.SkipWithError("the renderer cannot run in this context");
            return;
        }
        QOpenGLFramebufferObject screen(size);
        std::vector<float> left(1024), right(1024);
        for (int i = 0; i < 1024; ++i) {
            left[std::size_t(i)] = float(0.7 * std::sin(2 * M_PI * 220 * i / 44100.0));
            right[std::size_t(i)] = float(0.7 * std::sin(2 * M_PI * 330 * i / 44100.0 + 0.6));
        }
        VisualizerModel model;
        for (auto _ : state) {
            model.step(1.0 / 60.0, 0.3f);
            renderer->uploadLine(VisualizerModel::vertices(model.preset().path, left.data(), right.data(), 1024));
            renderer->setUniforms(model.uniforms(1.0 / 60.0));
            renderer->advance();
            renderer->composite(screen.handle());
            context.functions()->glFinish();
        }
        state.SetLabel(reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER)));
    }
    context.doneCurrent();
}
BENCHMARK(visualiserFrameOpenGL)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    VeskKit::setAnimationDurationScale(0);
    return BenchSupport::runWidgetBenchmarks(argc, argv);
}
