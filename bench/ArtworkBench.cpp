// A grid of 500 album tiles at 100 x 100 points: cold (every cover found in its file, decoded, digested
// and stored), then warm (a screenful of memory hits on the GUI thread, then every tile again from the
// disk cache with an empty memory cache). Covers are 600 x 600 JPEGs with noise, embedded in MP3 tags.
#include "Support/PictureFiles.h"
#include "TolvaCore/Artwork/ArtworkDatabase.h"
#include "TolvaCore/Artwork/ArtworkImageCache.h"
#include "TolvaCore/Artwork/ArtworkKeys.h"
#include "TolvaCore/Artwork/ArtworkLoader.h"
#include "TolvaCore/Artwork/ArtworkSongLookup.h"
#include "TolvaCore/Artwork/ImageManager.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QStandardPaths>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace Tolva;

namespace {

constexpr int albumCount = 500;
constexpr int screenful = 150;

class NoSongs final : public ArtworkSongLookup {
public:
    SongPtr song(const QUrl&) override { return nullptr; }
    SongList albumSongs(const QString&, const std::optional<QString>&) override { return {}; }
    SongList artistSongs(const QString&) override { return {}; }
};

QByteArray cover(int index)
{
    QImage image(600, 600, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 600, 600);
    gradient.setColorAt(0, QColor::fromHsv((index * 37) % 360, 200, 220));
    gradient.setColorAt(1, QColor::fromHsv((index * 91) % 360, 160, 90));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QRandomGenerator random(static_cast<quint32>(index));
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] ^= random.bounded(16);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

std::vector<QUrl>& albums()
{
    static std::vector<QUrl> urls;
    return urls;
}

bool makeLibrary()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::MusicLocation) + QStringLiteral("/Grid");
    QDir().mkpath(folder);
    for (int i = 0; i < albumCount; ++i) {
        const QString path = folder + QStringLiteral("/Album %1/01 Song.mp3").arg(i);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(Testing::mp3WithPicture(cover(i), "image/jpeg", 20)) < 0)
            return false;
        albums().push_back(QUrl::fromLocalFile(path));
    }
    return true;
}

struct Pipeline {
    explicit Pipeline(const QString& name)
    {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1Char('/') + name;
        QDir(base).removeRecursively();
        database = std::make_shared<ArtworkDatabase>(base + QStringLiteral("/ArtworkCache.sqlite"));
        cache = std::make_shared<ArtworkImageCache>(base + QStringLiteral("/images"));
        manager = std::make_shared<ImageManager>(ImageManager::Parts{database, cache, std::make_shared<NoSongs>(), 1.0});
    }
    void freshManager()
    {
        manager.reset();
        const QString folder = cache->disk().folder();
        cache = std::make_shared<ArtworkImageCache>(folder);
        manager = std::make_shared<ImageManager>(ImageManager::Parts{database, cache, std::make_shared<NoSongs>(), 1.0});
    }

    std::shared_ptr<ArtworkDatabase> database;
    std::shared_ptr<ArtworkImageCache> cache;
    std::shared_ptr<ImageManager> manager;
};

ArtworkRequest tile(const QUrl& url)
{
    ArtworkRequest request;
    request.url = url;
    request.size = QSizeF(100, 100);
    return request;
}

// Requests every tile and spins the GUI loop until every answer came.
int requestAll(ImageManager& manager)
{
    int answered = 0;
    int images = 0;
    for (const QUrl& url : albums())
        manager.image(tile(url), [&](const std::optional<QImage>& image, const QUrl&) {
            ++answered;
            images += image ? 1 : 0;
        });
    while (answered < albumCount)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    manager.waitUntilIdle();
    return images;
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The work one cold tile costs off the GUI thread before it can be shown: find the picture in its file
// and decode it at 100 points. Timed on one thread, tile after tile.
void coldTileSearch(benchmark::State& state)
{
    Pipeline pipeline(QStringLiteral("cold-search"));
    ArtworkLoader loader(pipeline.database, pipeline.cache, std::make_shared<NoSongs>(), 1.0);
    for (auto _ : state) {
        for (const QUrl& album : albums()) {
            auto result = loader.songArtwork(ArtworkKeys::withSize(album, QSizeF(100, 100)));
            benchmark::DoNotOptimize(result);
        }
    }
    state.SetItemsProcessed(state.iterations() * albumCount);
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(coldTileSearch)->Unit(benchmark::kMillisecond)->Iterations(2);

// The work that follows each cold tile on a background thread: its content digest (a 720-pixel
// rendition), the index records and the memory and disk stores.
void coldTileDigest(benchmark::State& state)
{
    std::vector<std::pair<QUrl, ArtworkLoader::Result>> found;
    {
        Pipeline pipeline(QStringLiteral("cold-found"));
        ArtworkLoader loader(pipeline.database, pipeline.cache, std::make_shared<NoSongs>(), 1.0);
        for (const QUrl& album : albums()) {
            const QUrl url = ArtworkKeys::withSize(album, QSizeF(100, 100));
            found.emplace_back(url, loader.songArtwork(url));
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        Pipeline pipeline(QStringLiteral("cold-digest"));
        ArtworkLoader loader(pipeline.database, pipeline.cache, std::make_shared<NoSongs>(), 1.0);
        state.ResumeTiming();
        for (const auto& [url, result] : found)
            loader.digestAndStore(*result.image, result.sourceBytes, url, ArtworkKeys::artworkPathKey(url),
                                  ArtworkKeys::sizeSuffix(url));
        pipeline.database->drain();
    }
    state.SetItemsProcessed(state.iterations() * albumCount);
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(coldTileDigest)->Unit(benchmark::kMillisecond)->Iterations(2);

// The whole cold grid through the image manager (two read workers), as wall time.
void coldGrid(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Pipeline pipeline(QStringLiteral("cold-grid"));
        state.ResumeTiming();
        if (requestAll(*pipeline.manager) != albumCount)
            state.SkipWithError("a tile got no image");
    }
    state.SetItemsProcessed(state.iterations() * albumCount);
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(coldGrid)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// A screenful of warm tiles answered on the GUI thread from memory.
void warmMemoryScroll(benchmark::State& state)
{
    Pipeline pipeline(QStringLiteral("warm-memory"));
    requestAll(*pipeline.manager);
    const std::vector<QUrl> visible(albums().end() - screenful, albums().end());
    // The screenful shown last is what memory holds.
    for (const QUrl& url : visible)
        pipeline.manager->image(tile(url), [](const auto&, const auto&) {});
    pipeline.manager->waitUntilIdle();
    QCoreApplication::processEvents();
    int hits = 0;
    for (auto _ : state) {
        for (const QUrl& url : visible) {
            const ArtworkAnswer answer = pipeline.manager->imageNow(tile(url), [](const auto&, const auto&) {});
            hits += answer.image ? 1 : 0;
        }
    }
    if (hits != screenful * static_cast<int>(state.iterations()))
        state.SkipWithError("not every visible tile was a memory hit");
    state.SetItemsProcessed(state.iterations() * screenful);
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(warmMemoryScroll)->Unit(benchmark::kMicrosecond);

// Every tile again with an empty memory cache: the GUI thread answers "later" at once, the workers read
// the disk cache. Wall time for the whole grid.
void warmDiskScroll(benchmark::State& state)
{
    Pipeline pipeline(QStringLiteral("warm-disk"));
    requestAll(*pipeline.manager);
    for (auto _ : state) {
        state.PauseTiming();
        pipeline.freshManager();
        pipeline.database->prewarmMappingCache();
        pipeline.database->drain();
        state.ResumeTiming();
        if (requestAll(*pipeline.manager) != albumCount)
            state.SkipWithError("a tile got no image");
    }
    state.SetItemsProcessed(state.iterations() * albumCount);
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(warmDiskScroll)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The GUI thread's part of a tile that misses memory: the answer "later" and the queued request.
void guiThreadMiss(benchmark::State& state)
{
    Pipeline pipeline(QStringLiteral("gui-miss"));
    requestAll(*pipeline.manager);
    std::size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pipeline.freshManager();
        state.ResumeTiming();
        for (int i = 0; i < screenful; ++i) {
            const ArtworkAnswer answer =
                pipeline.manager->imageNow(tile(albums()[next++ % albums().size()]), [](const auto&, const auto&) {});
            benchmark::DoNotOptimize(answer);
        }
        state.PauseTiming();
        pipeline.manager->waitUntilIdle();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * screenful);
}
BENCHMARK(guiThreadMiss)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv, {makeLibrary, nullptr}, true);
}
