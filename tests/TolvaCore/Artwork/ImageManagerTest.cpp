// The image manager: hits at once, misses later, each size stored once, hostile pictures give nothing.
#include "TolvaCore/Artwork/ArtworkDatabase.h"
#include "TolvaCore/Artwork/ArtworkEvents.h"
#include "TolvaCore/Artwork/ArtworkImageCache.h"
#include "TolvaCore/Artwork/ArtworkKeys.h"
#include "TolvaCore/Artwork/ArtworkSongLookup.h"
#include "TolvaCore/Artwork/ImageManager.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "TolvaCore/Foundation/TolvaCore.h"
#include "TolvaCore/Artwork/ImageCacheManager.h"

#include "Support/EventLoop.h"
#include "Support/TemporaryHome.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace Tolva {
namespace {

// Runs ImageManager against a real database and disk cache in a temporary home, with AlbumSongs
// standing in for the music library. A request looks for a cached image first; otherwise the
// picture is loaded in the background and the callback runs later from the event loop. request()
// waits for that whole path, whereas imageNow() shows whether an answer was available at once,
// which is how the tests tell cached from forgotten. Lookups for a key go from a URL with its size
// to a digest in the database, and from the digest to the stored image. Background work must be
// finished before checking stored state.
class AlbumSongs final : public ArtworkSongLookup {
public:
    SongPtr song(const QUrl& assetUrl) override
    {
        for (const SongPtr& s : songs)
            if (s->assetUrl() == assetUrl)
                return s;
        return nullptr;
    }
    SongList albumSongs(const QString& title, const std::optional<QString>&) override
    {
        SongList found;
        for (const SongPtr& s : songs)
            if (s->albumTitle() == title)
                found.push_back(s);
        return found;
    }
    SongList artistSongs(const QString&) override { return {}; }

    // Public and changed in place: the manager holds the same object, so a test can fill the list
    // after the manager has been built.
    SongList songs;
};

class ImageManagerTest : public ::testing::Test {
protected:
    void SetUp() override { remake(); }

    // A fresh manager over the same files: an empty memory cache.
    void remake()
    {
        // The old manager goes first, so it is not left working with the database and cache that
        // are being replaced.
        manager.reset();
        database = std::make_shared<ArtworkDatabase>(home.dataFolder() + QStringLiteral("/ArtworkCache.sqlite"));
        cache = std::make_shared<ArtworkImageCache>(home.cacheFolder() + QStringLiteral("/Artwork"));
        // The scale of 1.0 makes sizes in points and in pixels equal throughout these tests.
        manager = std::make_shared<ImageManager>(ImageManager::Parts{database, cache, songs, 1.0});
    }

    QUrl picture(const QString& name, QColor colour, QSize size = QSize(400, 400))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = home.path() + QLatin1Char('/') + name;
        // EXPECT instead of ASSERT, because ASSERT returns without a value and so needs a void
        // function.
        EXPECT_TRUE(image.save(path, "PNG"));
        return QUrl::fromLocalFile(path);
    }

    struct Delivery {
        // Tells an answer without an image from no answer at all.
        bool arrived = false;
        std::optional<QImage> image;
        QUrl url;
    };

    // Turns the asynchronous call into a blocking one. Waiting until idle after the delivery lets
    // a test look straight at the database and the disk, or remove the source file.
    Delivery request(const ArtworkRequest& r)
    {
        // Shared with the callback, which may still run after the wait has timed out and this
        // function has returned.
        auto delivery = std::make_shared<Delivery>();
        manager->image(r, [delivery](const std::optional<QImage>& image, const QUrl& url) {
            *delivery = {true, image, url};
        });
        EXPECT_TRUE(TestSupport::processEventsUntil([&] { return delivery->arrived; }));
        manager->waitUntilIdle();
        return *delivery;
    }

    static ArtworkRequest sized(const QUrl& url, double side = 100)
    {
        ArtworkRequest r;
        r.url = url;
        r.size = QSizeF(side, side);
        return r;
    }

    // The only song of the album "Record" by "Band", its file a picture.
    SongPtr albumSong(const QString& name, QColor colour)
    {
        auto song = std::make_shared<Song>(Song::Parameters{.assetUrl = picture(name, colour),
                                                            .albumArtistName = QStringLiteral("Band"),
                                                            .albumTitle = QStringLiteral("Record")});
        // Replaces the whole list, so songs from an earlier call are no longer found.
        songs->songs = {song};
        return song;
    }

    static ArtworkRequest albumOf(const SongPtr& song)
    {
        // The URL stays empty: the artwork has to be found through the song's album.
        ArtworkRequest album = sized({}, 400);
        album.kind = ArtworkRequest::Kind::album;
        album.song = song;
        return album;
    }

    // Members are destroyed in reverse order: the manager's pointer is dropped before those of the
    // cache and the database, and the home folder goes last, once nothing here uses its files.
    TestSupport::TemporaryHome home;
    std::shared_ptr<AlbumSongs> songs = std::make_shared<AlbumSongs>();
    std::shared_ptr<ArtworkDatabase> database;
    std::shared_ptr<ArtworkImageCache> cache;
    std::shared_ptr<ImageManager> manager;
};

TEST_F(ImageManagerTest, AMissAnswersLaterAndAHitAnswersAtOnce)
{
    const QUrl url = picture(QStringLiteral("cover.png"), Qt::red);
    bool called = false;
    const ArtworkAnswer first = manager->imageNow(sized(url), [&](const std::optional<QImage>& image, const QUrl& base) {
        called = true;
        EXPECT_TRUE(image);
        EXPECT_EQ(base, url);
    });
    // Not final means that the callback will bring the result; a final answer without an image
    // would mean that there is none.
    EXPECT_FALSE(first.isFinal);
    EXPECT_FALSE(first.image);
    EXPECT_FALSE(called) << "never inline";
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return called; }));
    manager->waitUntilIdle();

    // A hit is complete in the return value, so the callback must not run as well.
    const ArtworkAnswer second = manager->imageNow(sized(url), [](const auto&, const auto&) { FAIL(); });
    EXPECT_TRUE(second.isFinal);
    ASSERT_TRUE(second.image);
    EXPECT_EQ(second.image->size(), QSize(100, 100));
}

TEST_F(ImageManagerTest, DiskHitsNeedNoSource)
{
    const QUrl url = picture(QStringLiteral("cover.png"), Qt::green);
    ASSERT_TRUE(request(sized(url)).image);
    // The key is built by the steps the manager has to use: add the size, shorten to a path key,
    // look up the digest.
    const auto key = database->digest(ArtworkKeys::artworkPathKey(ArtworkKeys::withSize(url, QSizeF(100, 100))));
    ASSERT_TRUE(key);
    ASSERT_TRUE(cache->disk().data(*key)) << key->toStdString();
    // With the source deleted and, after remake(), the memory cache empty, only the disk can
    // supply the image.
    ASSERT_TRUE(QFile::remove(url.toLocalFile()));
    remake();
    // The digest has to survive in the database file, otherwise the stored image could no longer
    // be found.
    ASSERT_EQ(database->digest(ArtworkKeys::artworkPathKey(ArtworkKeys::withSize(url, QSizeF(100, 100)))), key);
    ASSERT_TRUE(cache->diskImage(*key));
    const Delivery again = request(sized(url));
    ASSERT_TRUE(again.image);
    // JPEG is lossy, so pure green (0, 255, 0) is checked with limits instead of for equality.
    const QColor pixel = again.image->pixelColor(50, 50); // stored as JPEG
    EXPECT_GT(pixel.green(), 240);
    EXPECT_LT(pixel.red(), 16);
}

TEST_F(ImageManagerTest, EqualArtworkIsStoredOncePerSize)
{
    const QUrl a = picture(QStringLiteral("a.png"), Qt::blue);
    const QUrl b = picture(QStringLiteral("b.png"), Qt::blue);
    request(sized(a));
    request(sized(b));
    const auto keyA = database->digest(ArtworkKeys::artworkPathKey(ArtworkKeys::withSize(a, QSizeF(100, 100))));
    const auto keyB = database->digest(ArtworkKeys::artworkPathKey(ArtworkKeys::withSize(b, QSizeF(100, 100))));
    ASSERT_TRUE(keyA);
    // Two files with the same picture lead to one digest, so the image is kept once.
    EXPECT_EQ(keyA, keyB);
    // The size is part of the digest; another size of the same picture therefore gets an entry of
    // its own.
    EXPECT_TRUE(keyA->endsWith(QStringLiteral("100x100")));
}

TEST_F(ImageManagerTest, AbsenceIsRememberedOnlyForFilesThatExist)
{
    const QString silent = home.path() + QStringLiteral("/silent.mp3");
    QFile file(silent);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no tags here");
    file.close();
    EXPECT_FALSE(request(sized(QUrl::fromLocalFile(silent))).image);
    // The request before has recorded the absence, so this one is answered at once: final, but
    // without an image.
    const ArtworkAnswer known = manager->imageNow(sized(QUrl::fromLocalFile(silent)), [](const auto&, const auto&) {});
    EXPECT_TRUE(known.isFinal);
    EXPECT_FALSE(known.image);

    // A missing file may still turn up, so its failure is not recorded and the next request has to
    // look again.
    const QUrl missing = QUrl::fromLocalFile(home.path() + QStringLiteral("/later.mp3"));
    EXPECT_FALSE(request(sized(missing)).image);
    EXPECT_FALSE(manager->imageNow(sized(missing), [](const auto&, const auto&) {}).isFinal);
}

TEST_F(ImageManagerTest, HostilePicturesGiveNoImage)
{
    const QString path = home.path() + QStringLiteral("/bomb.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A PNG header announcing 100000 x 100000 pixels, then nothing.
    file.write(QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\x01\x86\xa0\0\x01\x86\xa0\x08\x06\0\0\0\0\0\0\0", 33));
    file.close();
    // Failure is still an answer: request() expects the callback to arrive, here without an image.
    EXPECT_FALSE(request(sized(QUrl::fromLocalFile(path))).image);
}

TEST_F(ImageManagerTest, AlbumArtworkComesFromItsSongsAndIsForgottenWhenSongsAreAdded)
{
    const SongPtr song = albumSong(QStringLiteral("track.png"), Qt::yellow);
    const QUrl cover = song->assetUrl();
    const ArtworkRequest album = albumOf(song);
    const Delivery delivery = request(album);
    ASSERT_TRUE(delivery.image);
    // The delivered URL names the song whose file supplied the picture, not the album.
    EXPECT_EQ(delivery.url, cover);
    // The source is recorded under the URL as requested, size included.
    const QString entity = ArtworkKeys::absoluteString(ArtworkKeys::withSize(*ArtworkKeys::albumArtworkUrl(*song), QSizeF(400, 400)));
    const auto source = database->entityIndex(entity);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->songAssetUrl, ArtworkKeys::absoluteString(cover));
    // Before the invalidation the album is answered at once; without this check the one after it
    // would prove little.
    EXPECT_TRUE(manager->imageNow(album, [](const auto&, const auto&) {}).isFinal);

    manager->cacheManager()->invalidateArtwork(SongList{song});
    // The cache manager is drained before the database, so changes it passes on are already queued
    // when the database is waited for.
    manager->cacheManager()->drain();
    database->drain();
    EXPECT_FALSE(manager->imageNow(album, [](const auto&, const auto&) {}).isFinal);
    // The check above missed and so started a new load, which has to end before the fixture is
    // taken down.
    manager->waitUntilIdle();
}

TEST_F(ImageManagerTest, ARewrittenSongLosesItsOwnAndItsAlbumsArtworkAndShownArtworkIsReloaded)
{
    const SongPtr song = albumSong(QStringLiteral("rewritten.png"), Qt::magenta);
    const QUrl cover = song->assetUrl();
    const ArtworkRequest album = albumOf(song);
    ASSERT_TRUE(request(album).image);
    // The song's own artwork is now cached beside the album's, so both can be seen to disappear.
    ASSERT_TRUE(request(sized(cover, 100)).image);
    int updates = 0;
    QObject receiver;
    // The receiver is declared after the counter and so destroyed before it, which ends the
    // connection while the counter still exists.
    QObject::connect(&manager->events(), &ArtworkEvents::updateNeeded, &receiver, [&] { ++updates; });

    // A null entry in the list must be skipped without harm, and the refresh is announced once.
    manager->cacheManager()->refreshArtwork(SongList{song, nullptr});
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return updates == 1; }));
    database->drain();
    EXPECT_FALSE(manager->imageNow(sized(cover, 100), [](const auto&, const auto&) {}).isFinal);
    EXPECT_FALSE(manager->imageNow(album, [](const auto&, const auto&) {}).isFinal);
    manager->cacheManager()->refreshArtwork(SongList{});
    // Draining gives a wrong announcement the chance to happen before the counter is checked.
    manager->cacheManager()->drain();
    EXPECT_EQ(updates, 1) << "nothing to refresh, nothing announced";
    manager->waitUntilIdle();
}

TEST_F(ImageManagerTest, PurgingASongForgetsEverySize)
{
    const QUrl url = picture(QStringLiteral("p.png"), Qt::cyan);
    auto song = std::make_shared<Song>(Song::Parameters{.assetUrl = url});
    // Two sizes make two cache entries under different keys, and a single purge has to reach both.
    request(sized(url, 100));
    request(sized(url, 400));
    bool purged = false;
    manager->cacheManager()->invalidateArtwork(song, [&] { purged = true; });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return purged; }));
    // Neither size was named in the call; only the song was given.
    for (double side : {100.0, 400.0})
        EXPECT_FALSE(manager->imageNow(sized(url, side), [](const auto&, const auto&) {}).isFinal) << side;
    manager->waitUntilIdle();
}

TEST_F(ImageManagerTest, FakeArtworkAnswersEveryRequestWithTheAlbumsPlaceholder)
{
    const VeskKitCore::Defaults::Key key(QStringLiteral("usesFakeArtwork"));
    VeskKitCore::Defaults::setBool(true, key);
    const QUrl real = picture(QStringLiteral("real.png"), Qt::red);
    // This song's file really holds a red picture, which must be ignored while the setting is on.
    auto first = std::make_shared<Song>(Song::Parameters{.assetUrl = real, .albumTitle = QStringLiteral("Shared")});
    // This file does not exist. The two songs share only the album title, so an equal picture
    // shows that the title determines it.
    auto second = std::make_shared<Song>(Song::Parameters{.assetUrl = QUrl::fromLocalFile(QStringLiteral("/none.mp3")),
                                                          .albumTitle = QStringLiteral("Shared")});
    ArtworkRequest a = sized({});
    a.song = first;
    const Delivery delivered = request(a);
    ASSERT_TRUE(delivered.image);
    EXPECT_NE(delivered.image->pixelColor(10, 10), QColor(Qt::red));
    ArtworkRequest b = a;
    b.song = second;
    // Answered at once, because the request for the first song has already produced the album's
    // placeholder.
    const ArtworkAnswer shared = manager->imageNow(b, [](const auto&, const auto&) {});
    ASSERT_TRUE(shared.isFinal && shared.image);
    EXPECT_EQ(*shared.image, *delivered.image);
    // The setting is stored outside the fixture, so it is switched off again for later tests.
    VeskKitCore::Defaults::setBool(false, key);
}

TEST_F(ImageManagerTest, NearbyDeviceArtworkComesFromMemoryOnly)
{
    const QUrl theirs(QStringLiteral("file:///peer/song.mp3"));
    ArtworkRequest nearby = sized(theirs);
    nearby.fromNearbyDevice = true;
    // Nothing has been handed over yet, so the answer is empty.
    EXPECT_FALSE(request(nearby).image);
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    manager->storeNearbyArtwork(theirs, image);
    const ArtworkAnswer answer = manager->imageNow(nearby, [](const auto&, const auto&) {});
    ASSERT_TRUE(answer.isFinal && answer.image);
    // The picture comes back as it was stored, 10 x 10, although the request asks for 100 x 100.
    EXPECT_EQ(*answer.image, image);
}

TEST_F(ImageManagerTest, ARequestWithoutSongOrUrlAnswersAboutBlank)
{
    // Even an empty request is answered, so a caller waiting for its callback does not hang; the
    // URL is a fixed value, not an empty one.
    const Delivery delivery = request(ArtworkRequest{});
    EXPECT_FALSE(delivery.image);
    EXPECT_EQ(delivery.url, QUrl(QStringLiteral("about:blank")));
}

} // namespace
} // namespace Tolva
