#pragma once

#include "VeskKitCore/Dispatch/ConcurrentQueue.h"

#include "Tolva/Car/CarServices.h"
#include "Tolva/Car/CarTemplates.h"

#include "TolvaModel/Library/LibrarySection.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <chrono>

#include <functional>
#include <memory>
#include <vector>

namespace Tolva::Car {

// Builds every library list and page the car screen shows: section lists, their placeholders, the rows
// of artists, albums, songs and playlists, the artist, album and playlist pages and the album strips.
// Nothing is kept: each call builds from the library as it stands. GUI thread, except that a section's
// content is read off it. Rows ask for their artwork only when they come into view (on the artwork
// pool, cancelled when they leave it).
class CarLibraryUI : public QObject {
    Q_OBJECT
public:
    using ControllerReader = std::function<CarInterfaceController*()>;
    using TemplateReady = std::function<void(std::shared_ptr<CarListTemplate>)>;

    static constexpr int listImagePixels = 80;
    static constexpr int groupImagePixels = 200;
    // Covers of a strip built for Home wait this long before they are asked.
    static constexpr double deferredCoverSeconds = 2.0;

    CarLibraryUI(CarServices services, ControllerReader controller);
    ~CarLibraryUI() override;

    std::function<void()> showNowPlayingHandler;
    std::function<void(std::shared_ptr<CarTemplate>)> pushTemplateHandler;

    // Read off the GUI thread; `ready` runs on the GUI thread while this object lives.
    void templateFor(LibrarySection section, TemplateReady ready);
    static std::shared_ptr<CarListTemplate> placeholderTemplate(LibrarySection section);
    // The section's first entities as its list orders them, and how many it has in all.
    std::vector<MediaEntityPtr> firstEntities(LibrarySection section, int count, int* total) const;
    static QString sectionName(LibrarySection section);

    std::unique_ptr<CarListItem> sectionListItem(LibrarySection section);
    std::unique_ptr<CarListItem> listItem(const MediaEntityPtr& entity, bool loadArtwork);
    std::unique_ptr<CarListItem> songListItem(const SongPtr& song, bool loadArtwork);
    std::unique_ptr<CarListItem> shuffleAllItem();
    CarListSectionPtr listSection(const std::vector<MediaEntityPtr>& entities, const QString& indexTitle = {});

    std::shared_ptr<CarListTemplate> artistTemplate(const ArtistPtr& artist);
    std::shared_ptr<CarListTemplate> albumTemplate(const AlbumPtr& album);
    std::shared_ptr<CarListTemplate> playlistTemplate(const PlaylistPtr& playlist);
    std::unique_ptr<CarImageRowItem> albumGroupRow(const QString& title, const std::vector<AlbumPtr>& albums,
                                                   bool loadArtworkImmediately);

    const QImage& rowImagePlay() const { return rowImagePlay_; }
    const QImage& rowImageShuffle() const { return rowImageShuffle_; }
    std::shared_ptr<Library> library() const { return services_.library.lock(); }
    const CarServices& services() const { return services_; }
    // Waits for the artwork pool (tests and benchmarks).
    void waitForArtwork() { artworkPool_.waitUntilIdle(std::chrono::steady_clock::now() + std::chrono::seconds(30)); }

private:
    std::unique_ptr<CarListItem> makeListItem(const MediaEntityPtr& entity, bool loadArtwork);
    std::unique_ptr<CarListItem> artistListItem(const ArtistPtr& artist);
    std::unique_ptr<CarListItem> albumListItem(const AlbumPtr& album);
    std::unique_ptr<CarListItem> playlistListItem(const PlaylistPtr& playlist);
    void loadAlbumGroupRowArtwork(CarImageRowItem& row, const std::vector<AlbumPtr>& albums);
    // A loader that reads the collection's first song on the pool, then asks for its artwork.
    CarListItem::ArtworkLoader collectionArtwork(MediaEntityPtr entity, ArtworkRequest::Kind kind, QImage fallback);
    CarListItem::ArtworkLoader songArtwork(SongPtr song);
    void push(std::shared_ptr<CarTemplate> page);
    // A row's handler that pushes the page it makes, on the GUI thread, while this lives.
    CarListItem::Handler opening(std::function<std::shared_ptr<CarTemplate>(CarLibraryUI&)> page);
    void showNowPlaying();
    int navigationDepth() const;
    // A play or shuffle row of a page: it plays, then (most rows) brings up now playing.
    std::shared_ptr<CarListItem> playRow(const char* key, const QImage& image, std::function<void()> play,
                                         bool showsNowPlaying = true);
    CarListSectionPtr pageSongSection(const SongList& songs, std::function<void(int index)> play);

    CarServices services_;
    ControllerReader controller_;
    VeskKitCore::ConcurrentQueue artworkPool_{QStringLiteral("tolva.car.artworkSongs"), 2};
    QImage rowImagePlay_;
    QImage rowImageShuffle_;
};

} // namespace Tolva::Car
