// Devices are answered artwork only for songs of this library that they can see.
#include "Tolva/Nearby/AppLibrarySource.h"

#include "TolvaCore/Artwork/ArtworkDatabase.h"
#include "TolvaCore/Artwork/ArtworkImageCache.h"
#include "TolvaCore/Artwork/ArtworkSongLookup.h"
#include "TolvaCore/Artwork/ImageManager.h"
#include "TolvaCore/LibraryTestFixture.h"

#include "Support/EventLoop.h"

#include <QImage>

namespace {

using namespace Tolva;

// This library answers nearby devices' artwork requests through the image manager.
class AppLibrarySourceTest : public LibraryTesting::LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        images = std::make_shared<ImageManager>(ImageManager::Parts{
            std::make_shared<ArtworkDatabase>(home.dataFolder() + QStringLiteral("/ArtworkCache.sqlite")),
            std::make_shared<ArtworkImageCache>(home.cacheFolder() + QStringLiteral("/Artwork")),
            std::make_shared<LibraryArtworkSongs>(LibraryHolder::of(library)), 1.0});
    }

    void TearDown() override
    {
        images->waitUntilIdle();
        images.reset();
        LibraryFixture::TearDown();
    }

    // A picture file standing for a song's file: its own artwork.
    QUrl picture(const QString& name, QColor colour)
    {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = home.path() + u'/' + name;
        EXPECT_TRUE(image.save(path, "PNG"));
        return QUrl::fromLocalFile(path);
    }

    void addSong(const QString& id, const QUrl& file, bool hidden)
    {
        SongRecord row = LibraryTesting::songRow(id, id);
        row.assetURL = file.toString(QUrl::FullyEncoded);
        saveRows({row});
        if (hidden) {
            UserMetadataRecord user = LibraryTesting::userRow(id);
            user.isHidden = true;
            saveUser(user);
        }
        bumpVersion();
        settle();
    }

    // What the source hands to a device for the URL; none when it answered none.
    std::optional<QImage> answer(AppLibrarySource& source, const QUrl& url)
    {
        auto answered = std::make_shared<std::optional<std::optional<QImage>>>();
        source.artwork(url, [answered](std::optional<QImage> image) { *answered = std::move(image); });
        // The image manager reads on its workers and answers on the main queue, which runs on virtual time.
        for (int round = 0; round < 100 && !answered->has_value(); ++round) {
            images->waitUntilIdle();
            settle();
            TestSupport::processEventsUntil([&] { return answered->has_value(); }, std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(answered->has_value()) << url.toString().toStdString();
        return answered->value_or(std::nullopt);
    }

    std::shared_ptr<ImageManager> images;
};

TEST_F(AppLibrarySourceTest, ArtworkIsAnsweredOnlyForTheVisibleSongsOfThisLibrary)
{
    const QUrl shown = picture(QStringLiteral("shown.png"), Qt::red);
    const QUrl hidden = picture(QStringLiteral("hidden.png"), Qt::blue);
    const QUrl elsewhere = picture(QStringLiteral("elsewhere.png"), Qt::green); // a file, but no song of the library
    addSong(QStringLiteral("shown"), shown, false);
    addSong(QStringLiteral("hidden"), hidden, true);
    AppLibrarySource source(library, images);

    const std::optional<QImage> art = answer(source, shown);
    ASSERT_TRUE(art);
    EXPECT_EQ(QColor(art->pixel(art->width() / 2, art->height() / 2)), QColor(Qt::red));
    for (const QUrl& refused : {hidden, elsewhere, QUrl(QStringLiteral("file:///etc/passwd"))})
        EXPECT_FALSE(answer(source, refused)) << refused.toString().toStdString();
}

} // namespace
