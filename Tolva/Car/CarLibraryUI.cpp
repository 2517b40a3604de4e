#include "Tolva/Car/CarLibraryUI.h"

#include "Tolva/Car/CarNowPlaying.h"
#include "Tolva/Car/CarSymbols.h"
#include "Tolva/Car/CarUI.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Presentation/IndexedCollation.h"
#include "TolvaCore/Library/Presentation/LibraryBrowsing.h"
#include "TolvaCore/Playlists/SmartPlaylist.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Library/EntityStrings.h"
#include "TolvaModel/Library/LibraryUtilities.h"

#include "TolvaUI/Design/DesignConstants.h"
#include "TolvaUI/Text/DisplayUtilities.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QPointer>
#include <QRunnable>

#include <atomic>
#include <mutex>

namespace Tolva::Car {
namespace {

QString text(const char* key, const char* table) { return VeskKitCore::localizedString(key, table); }

const QChar bullet(0x2022);
const QChar middleDot(0x00B7);

// One artwork request of a row: cancelled before the pool reaches it, or while the image manager works.
struct ArtworkTicket {
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::shared_ptr<ArtworkOperation> operation;

    void cancel()
    {
        cancelled = true;
        std::lock_guard lock(mutex);
        if (operation)
            operation->cancel();
    }
    void hold(std::shared_ptr<ArtworkOperation> started)
    {
        std::lock_guard lock(mutex);
        operation = std::move(started);
        if (cancelled && operation)
            operation->cancel();
    }
};

// A section's content as read off the GUI thread.
struct SectionContent {
    QString title;
    std::shared_ptr<const SectionedLibraryView> view;
    std::vector<BrowsableLibrary::MediaEntityList> sections;
    QStringList indexTitles;

    int sectionCount() const { return view ? int(view->sectionIDs().size()) : int(sections.size()); }
    int count(int section) const
    {
        return view ? view->numberOfItemsInSection(section) : int(sections[std::size_t(section)].size());
    }
    MediaEntityPtr entity(int section, int row) const
    {
        return view ? view->itemAt({section, row}) : sections[std::size_t(section)][std::size_t(row)];
    }
};

SectionContent readSection(Library& library, LibrarySection section)
{
    SectionContent content;
    content.title = CarLibraryUI::sectionName(section);
    const BrowsableLibrary& browsing = library.browsing();
    if (browsing.prefersSectionedViewFor(section))
        content.view = browsing.sectionedViewFor(section);
    if (content.view) {
        content.indexTitles = content.view->sectionTitles();
    } else {
        content.sections = browsing.entitySectionsFor(section);
        content.indexTitles = IndexedCollation::current()->sectionTitles();
    }
    return content;
}

QString albumDetail(const Album& album)
{
    QString artist = album.artistName().value_or(QString());
    if (artist.isEmpty())
        artist = album.isCompilation() ? EntityStrings::variousArtists() : EntityStrings::unknownArtist();
    if (auto year = album.releaseYear())
        artist += QLatin1Char(' ') + bullet + QLatin1Char(' ') + QString::number(*year);
    return artist;
}

} // namespace

std::vector<MediaEntityPtr> CarLibraryUI::firstEntities(LibrarySection section, int count, int* total) const
{
    std::vector<MediaEntityPtr> first;
    *total = 0;
    auto library = services_.library.lock();
    if (!library)
        return first;
    const SectionContent content = readSection(*library, section);
    for (int part = 0; part < content.sectionCount(); ++part) {
        const int rows = content.count(part);
        for (int row = 0; row < rows && int(first.size()) < count; ++row)
            first.push_back(content.entity(part, row));
        *total += rows;
    }
    return first;
}

CarLibraryUI::CarLibraryUI(CarServices services, ControllerReader controller)
    : services_(std::move(services)), controller_(std::move(controller))
{
    rowImagePlay_ = CarSymbols::image(QStringLiteral("car.play"));
    rowImageShuffle_ = CarSymbols::image(QStringLiteral("car.shuffle"));
}

CarLibraryUI::~CarLibraryUI()
{
    // Items still queued see their tickets cancelled and return; wait while every member they reach lives.
    artworkPool_.waitUntilIdle(std::chrono::steady_clock::now() + std::chrono::seconds(30));
}

QString CarLibraryUI::sectionName(LibrarySection section)
{
    return VeskKitCore::localizedString(rawValue(section), QStringLiteral("Library"));
}

void CarLibraryUI::templateFor(LibrarySection section, TemplateReady ready)
{
    QPointer<CarLibraryUI> self(this);
    std::weak_ptr<Library> weakLibrary = services_.library;
    VeskKitCore::inBackground([self, weakLibrary, section, ready = std::move(ready)]() mutable {
        auto library = weakLibrary.lock();
        auto content = std::make_shared<SectionContent>();
        if (library)
            *content = readSection(*library, section);
        else
            content->title = sectionName(section);
        VeskKitCore::onMainQueue([self, content, section, ready = std::move(ready)] {
            if (!self)
                return;
            std::vector<CarListSectionPtr> sections;
            if (section == LibrarySection::songs) {
                std::vector<std::shared_ptr<CarRow>> shuffle;
                shuffle.push_back(self->shuffleAllItem());
                sections.push_back(std::make_shared<CarListSection>(std::move(shuffle)));
            }
            for (int index = 0; index < content->sectionCount(); ++index) {
                const int count = content->count(index);
                if (count == 0)
                    continue;
                // Index titles go by position; a section past the collation's titles has none.
                const QString indexTitle =
                    index < content->indexTitles.size() ? content->indexTitles[index] : QString();
                QPointer<CarLibraryUI> maker = self;
                sections.push_back(std::make_shared<CarListSection>(
                    count,
                    [maker, content, index](int row) -> std::shared_ptr<CarRow> {
                        if (!maker)
                            return std::make_unique<CarListItem>();
                        return maker->listItem(content->entity(index, row), true);
                    },
                    QString(), indexTitle));
            }
            auto made = std::make_shared<CarListTemplate>(content->title, std::move(sections));
            CarUI::setLibrarySection(section, *made);
            made->setTabImage(CarSymbols::sectionImage(rawValue(section)));
            ready(made);
        });
    });
}

std::shared_ptr<CarListTemplate> CarLibraryUI::placeholderTemplate(LibrarySection section)
{
    auto placeholder = std::make_shared<CarListTemplate>(sectionName(section));
    placeholder->setTabImage(CarSymbols::sectionImage(rawValue(section)));
    CarUI::setPlaceholder(true, *placeholder);
    CarUI::setLibrarySection(section, *placeholder);
    return placeholder;
}

std::unique_ptr<CarListItem> CarLibraryUI::sectionListItem(LibrarySection section)
{
    auto item = std::make_unique<CarListItem>(sectionName(section));
    item->setAccessory(CarAccessory::disclosureIndicator);
    QPointer<CarLibraryUI> self(this);
    item->setHandler([self, section](CarListItem&, Completion done) {
        if (!self)
            return done();
        self->templateFor(section, [self, done](std::shared_ptr<CarListTemplate> made) {
            if (self)
                self->push(std::move(made));
            done();
        });
    });
    return item;
}

std::unique_ptr<CarListItem> CarLibraryUI::listItem(const MediaEntityPtr& entity, bool loadArtwork)
{
    auto item = makeListItem(entity, loadArtwork);
    // Rows are made as they come into view, so each takes the playing state as it stands.
    const SongPtr current = services_.playback ? services_.playback->currentSong() : nullptr;
    if (current && item->entity()) {
        if (auto album = std::dynamic_pointer_cast<Album>(entity))
            item->setPlaying(CarNowPlaying::isOnAlbum(*current, *album));
        else if (auto artist = std::dynamic_pointer_cast<Artist>(entity))
            item->setPlaying(CarNowPlaying::isByArtist(*current, *artist));
        else if (std::dynamic_pointer_cast<Song>(entity))
            item->setPlaying(current->isEqual(entity.get()));
    }
    return item;
}

std::unique_ptr<CarListItem> CarLibraryUI::makeListItem(const MediaEntityPtr& entity, bool loadArtwork)
{
    if (auto artist = std::dynamic_pointer_cast<Artist>(entity))
        return artistListItem(artist);
    if (auto album = std::dynamic_pointer_cast<Album>(entity))
        return albumListItem(album);
    if (auto song = std::dynamic_pointer_cast<Song>(entity))
        return songListItem(song, loadArtwork);
    if (auto playlist = std::dynamic_pointer_cast<Playlist>(entity))
        return playlistListItem(playlist);
    return std::make_unique<CarListItem>();
}

CarListItem::Handler CarLibraryUI::opening(std::function<std::shared_ptr<CarTemplate>(CarLibraryUI&)> page)
{
    QPointer<CarLibraryUI> self(this);
    return [self, page = std::move(page)](CarListItem&, Completion done) {
        CarUI::performOnMain([self, page, done] {
            if (self)
                self->push(page(*self));
            done();
        });
    };
}

std::unique_ptr<CarListItem> CarLibraryUI::artistListItem(const ArtistPtr& artist)
{
    auto item = std::make_unique<CarListItem>(artist->name());
    item->setDetailText(DisplayUtilities::albumsString(qint64(artist->albums().size())) + QLatin1Char(' ') + middleDot
                        + QLatin1Char(' ') + DisplayUtilities::songsString(qint64(artist->songs().size())));
    item->setAccessory(CarAccessory::disclosureIndicator);
    item->setEntity(artist);
    item->setArtworkLoader(collectionArtwork(artist, ArtworkRequest::Kind::artist, Placeholders::artist()));
    item->setHandler(opening([artist](CarLibraryUI& ui) { return ui.artistTemplate(artist); }));
    return item;
}

std::unique_ptr<CarListItem> CarLibraryUI::albumListItem(const AlbumPtr& album)
{
    auto item = std::make_unique<CarListItem>(album->title(), albumDetail(*album));
    item->setAccessory(CarAccessory::disclosureIndicator);
    item->setEntity(album);
    item->setArtworkLoader(collectionArtwork(album, ArtworkRequest::Kind::album, Placeholders::artwork()));
    item->setHandler(opening([album](CarLibraryUI& ui) { return ui.albumTemplate(album); }));
    return item;
}

std::unique_ptr<CarListItem> CarLibraryUI::songListItem(const SongPtr& song, bool loadArtwork)
{
    auto item = std::make_unique<CarListItem>(song->title(), effectiveArtistName(*song) + QLatin1Char(' ') + bullet
                                                                 + QLatin1Char(' ') + effectiveAlbumTitle(*song));
    item->setImage(Placeholders::song());
    item->setEntity(song);
    if (loadArtwork)
        item->setArtworkLoader(songArtwork(song));
    QPointer<CarLibraryUI> self(this);
    item->setHandler([self, song](CarListItem&, Completion done) {
        if (self && self->services_.playback) {
            self->services_.playback->shufflePlayAll(song);
            self->showNowPlaying();
        }
        done();
    });
    return item;
}

std::unique_ptr<CarListItem> CarLibraryUI::playlistListItem(const PlaylistPtr& playlist)
{
    auto item = std::make_unique<CarListItem>(playlist->name(),
                                              DisplayUtilities::songsString(qint64(playlist->songs().size())));
    item->setAccessory(CarAccessory::disclosureIndicator);
    if (std::dynamic_pointer_cast<SmartPlaylist>(playlist) && playlist->name() == text("Liked.Songs", "Library"))
        item->setImage(CarSymbols::image(QStringLiteral("car.like")));
    item->setHandler(opening([playlist](CarLibraryUI& ui) { return ui.playlistTemplate(playlist); }));
    return item;
}

std::unique_ptr<CarListItem> CarLibraryUI::shuffleAllItem()
{
    auto item = std::make_unique<CarListItem>(text("Shuffle All", "PlayerView"));
    item->setImage(rowImageShuffle_);
    QPointer<CarLibraryUI> self(this);
    item->setHandler([self](CarListItem&, Completion done) {
        if (self && self->services_.playback) {
            self->services_.playback->shufflePlayAll(nullptr);
            self->showNowPlaying();
        }
        done();
    });
    return item;
}

CarListSectionPtr CarLibraryUI::listSection(const std::vector<MediaEntityPtr>& entities, const QString& indexTitle)
{
    QPointer<CarLibraryUI> self(this);
    return std::make_shared<CarListSection>(
        int(entities.size()),
        [self, entities](int row) -> std::shared_ptr<CarRow> {
            if (!self)
                return std::make_unique<CarListItem>();
            return self->listItem(entities[std::size_t(row)], true);
        },
        QString(), indexTitle);
}

std::shared_ptr<CarListItem> CarLibraryUI::playRow(const char* key, const QImage& image, std::function<void()> play,
                                                   bool showsNowPlaying)
{
    auto row = std::make_shared<CarListItem>(text(key, "PlayerView"));
    row->setImage(image);
    QPointer<CarLibraryUI> self(this);
    row->setHandler([self, play = std::move(play), showsNowPlaying](CarListItem&, Completion done) {
        play();
        if (self && showsNowPlaying)
            self->showNowPlaying();
        done();
    });
    return row;
}

CarListSectionPtr CarLibraryUI::pageSongSection(const SongList& songs, std::function<void(int index)> play)
{
    // A page's songs play the page's collection from the tapped position, then show now playing.
    QPointer<CarLibraryUI> self(this);
    auto shared = std::make_shared<std::function<void(int)>>(std::move(play));
    return std::make_shared<CarListSection>(int(songs.size()),
                                            [self, songs, shared](int index) -> std::shared_ptr<CarRow> {
                                                if (!self)
                                                    return std::make_unique<CarListItem>();
                                                auto row = self->songListItem(songs[std::size_t(index)], true);
                                                row->setHandler([self, shared, index](CarListItem&, Completion done) {
                                                    (*shared)(index);
                                                    if (self)
                                                        self->showNowPlaying();
                                                    done();
                                                });
                                                return row;
                                            });
}

std::shared_ptr<CarListTemplate> CarLibraryUI::artistTemplate(const ArtistPtr& artist)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const AlbumList albums = artist->albums();
    const SongList songs = artist->songs();
    auto playback = services_.playback;
    std::vector<CarListSectionPtr> sections;

    const bool oneAlbum = albums.size() == 1;
    std::vector<std::shared_ptr<CarRow>> firstRows{playRow(
        oneAlbum ? "Play Artist" : "Shuffle Artist", oneAlbum ? rowImagePlay_ : rowImageShuffle_, [playback, artist] {
            if (playback)
                playback->playArtist(artist, std::nullopt);
        })};
    sections.push_back(std::make_shared<CarListSection>(std::move(firstRows)));

    if (!albums.empty()) {
        auto strip = albumGroupRow(DisplayUtilities::albumsString(qint64(albums.size())), albums, false);
        strip->setEnabled(navigationDepth() + 1 < CarUI::maximumStackDepth);
        std::vector<std::shared_ptr<CarRow>> stripRows;
        stripRows.push_back(std::move(strip));
        sections.push_back(std::make_shared<CarListSection>(std::move(stripRows)));
    }

    sections.push_back(pageSongSection(songs, [playback, artist](int index) {
        if (playback)
            playback->playArtist(artist, index);
    }));
    return std::make_shared<CarListTemplate>(artist->name().value_or(EntityStrings::unknownArtist()),
                                             std::move(sections));
}

std::shared_ptr<CarListTemplate> CarLibraryUI::albumTemplate(const AlbumPtr& album)
{
    TOLVA_ASSERT_MAIN_THREAD();
    auto playback = services_.playback;
    QPointer<CarLibraryUI> self(this);
    const SongPtr current = playback ? playback->currentSong() : nullptr;
    const bool continues = current && CarNowPlaying::isOnAlbum(*current, *album);

    // "Play Album" leaves the page on screen; the other rows bring up now playing.
    std::vector<std::shared_ptr<CarRow>> playRows{playRow(
        continues ? "Start From Beginning" : "Play Album", rowImagePlay_,
        [playback, album] {
            if (playback)
                playback->playAlbum(album, std::nullopt, true);
        },
        false)};
    if (continues)
        playRows.push_back(playRow("Continue Album", rowImagePlay_, [playback, album] {
            if (playback)
                playback->continueAlbum(album);
        }));
    std::vector<CarListSectionPtr> sections;
    sections.push_back(std::make_shared<CarListSection>(std::move(playRows)));

    const SongList songs = album->songs();
    sections.push_back(pageSongSection(songs, [playback, album](int index) {
        if (playback)
            playback->playAlbum(album, index, false);
    }));

    if (auto artist = album->artist()) {
        auto row = std::make_unique<CarListItem>(album->artistName());
        row->setAccessory(CarAccessory::disclosureIndicator);
        row->setEnabled(navigationDepth() + 1 < CarUI::maximumStackDepth);
        row->setHandler([self, artist](CarListItem&, Completion done) {
            if (self)
                self->push(self->artistTemplate(artist));
            done();
        });
        std::vector<std::shared_ptr<CarRow>> artistRows;
        artistRows.push_back(std::move(row));
        sections.push_back(std::make_shared<CarListSection>(std::move(artistRows)));
    }
    return std::make_shared<CarListTemplate>(album->title().value_or(EntityStrings::unknownAlbum()),
                                             std::move(sections));
}

std::shared_ptr<CarListTemplate> CarLibraryUI::playlistTemplate(const PlaylistPtr& playlist)
{
    TOLVA_ASSERT_MAIN_THREAD();
    auto playback = services_.playback;
    std::vector<std::shared_ptr<CarRow>> playRows;
    for (bool shuffled : {false, true})
        playRows.push_back(playRow(shuffled ? "Shuffle Playlist" : "Play Playlist",
                                   shuffled ? rowImageShuffle_ : rowImagePlay_, [playback, playlist, shuffled] {
                                       if (playback)
                                           playback->playPlaylist(playlist, shuffled, std::nullopt);
                                   }));
    std::vector<CarListSectionPtr> sections;
    sections.push_back(std::make_shared<CarListSection>(std::move(playRows)));
    const SongList songs = playlist->songs();
    sections.push_back(pageSongSection(songs, [playback, playlist](int index) {
        if (playback)
            playback->playPlaylist(playlist, false, index);
    }));
    return std::make_shared<CarListTemplate>(playlist->name().value_or(text("Playlist", "Library")),
                                             std::move(sections));
}

std::unique_ptr<CarImageRowItem> CarLibraryUI::albumGroupRow(const QString& title, const std::vector<AlbumPtr>& albums,
                                                             bool loadArtworkImmediately)
{
    const std::vector<AlbumPtr> shown(
        albums.begin(), albums.begin() + std::min<std::ptrdiff_t>(albums.size(), CarImageRowItem::maximumImages));
    if (shown.empty())
        return std::make_unique<CarImageRowItem>(title, std::vector<QImage>{});
    auto row = std::make_unique<CarImageRowItem>(title, std::vector<QImage>(shown.size(), Placeholders::artwork()));
    QPointer<CarLibraryUI> self(this);
    row->setImageHandler([self, shown](CarImageRowItem&, int index, Completion done) {
        const AlbumPtr album = shown[std::size_t(index)];
        CarUI::performOnMain([self, album, done] {
            if (self)
                self->push(self->albumTemplate(album));
            done();
        });
    });
    if (navigationDepth() + 2 <= CarUI::maximumStackDepth - 1) {
        row->setHandler([self, title, albums](CarImageRowItem&, Completion done) {
            CarUI::performOnMain([self, title, albums, done] {
                if (self) {
                    auto all = self->listSection(std::vector<MediaEntityPtr>(albums.begin(), albums.end()));
                    self->push(std::make_shared<CarListTemplate>(title, std::vector<CarListSectionPtr>{all}));
                }
                done();
            });
        });
    }
    if (loadArtworkImmediately) {
        loadAlbumGroupRowArtwork(*row, shown);
    } else {
        QPointer<CarImageRowItem> guarded(row.get());
        VeskKitCore::delay(deferredCoverSeconds, [self, guarded, shown] {
            // A strip gone meanwhile (its page popped, Home rebuilt) asks for nothing.
            if (self && guarded)
                self->loadAlbumGroupRowArtwork(*guarded, shown);
        });
    }
    return row;
}

void CarLibraryUI::loadAlbumGroupRowArtwork(CarImageRowItem& row, const std::vector<AlbumPtr>& albums)
{
    struct Covers {
        std::mutex mutex;
        std::vector<QImage> images;
        int remaining = 0;
    };
    auto covers = std::make_shared<Covers>();
    covers->images.assign(albums.size(), Placeholders::artwork());
    covers->remaining = int(albums.size());
    QPointer<CarImageRowItem> guarded(&row);
    auto finishOne = [covers, guarded](std::size_t index, std::optional<QImage> image) {
        bool last = false;
        {
            std::lock_guard lock(covers->mutex);
            if (image && index < covers->images.size())
                covers->images[index] = *image;
            last = --covers->remaining == 0;
        }
        if (last)
            VeskKitCore::onMainQueue([covers, guarded] {
                if (guarded)
                    guarded->updateImages(covers->images);
            });
    };
    const CarArtworkSource source = services_.artwork;
    for (std::size_t index = 0; index < albums.size(); ++index) {
        AlbumPtr album = albums[index];
        artworkPool_.async([album, index, finishOne, source] {
            const SongList songs = album->songs();
            if (songs.empty() || !source)
                return finishOne(index, std::nullopt);
            ArtworkRequest request;
            request.kind = ArtworkRequest::Kind::album;
            request.song = songs.front();
            request.size = QSizeF(groupImagePixels, groupImagePixels);
            auto started = source(request, [finishOne, index](const std::optional<QImage>& image, const QUrl&) {
                finishOne(index, image);
            });
            if (!started)
                finishOne(index, std::nullopt);
        });
    }
}

CarListItem::ArtworkLoader CarLibraryUI::collectionArtwork(MediaEntityPtr entity, ArtworkRequest::Kind kind,
                                                           QImage fallback)
{
    const CarArtworkSource source = services_.artwork;
    VeskKitCore::ConcurrentQueue* pool = &artworkPool_;
    return [entity, kind, fallback, source, pool](CarListItem& item) -> std::function<void()> {
        auto ticket = std::make_shared<ArtworkTicket>();
        QPointer<CarListItem> guarded(&item);
        pool->async([entity, kind, fallback, source, ticket, guarded] {
            if (ticket->cancelled || !source)
                return;
            auto collection = std::dynamic_pointer_cast<CollectionEntity>(entity);
            const SongList songs = collection ? collection->songs() : SongList{};
            if (songs.empty() || ticket->cancelled)
                return;
            ArtworkRequest request;
            request.kind = kind;
            request.song = songs.front();
            request.size = QSizeF(listImagePixels, listImagePixels);
            ticket->hold(source(request, [guarded, fallback, ticket](const std::optional<QImage>& image, const QUrl&) {
                if (guarded && !ticket->cancelled)
                    guarded->finishArtwork(image.value_or(fallback));
            }));
        });
        return [ticket] { ticket->cancel(); };
    };
}

CarListItem::ArtworkLoader CarLibraryUI::songArtwork(SongPtr song)
{
    const CarArtworkSource source = services_.artwork;
    return [song, source](CarListItem& item) -> std::function<void()> {
        if (!source)
            return {};
        QPointer<CarListItem> guarded(&item);
        auto ticket = std::make_shared<ArtworkTicket>();
        ArtworkRequest request;
        request.kind = ArtworkRequest::Kind::song;
        request.song = song;
        request.size = QSizeF(listImagePixels, listImagePixels);
        ticket->hold(source(request, [guarded, ticket](const std::optional<QImage>& image, const QUrl&) {
            if (guarded && !ticket->cancelled)
                guarded->finishArtwork(image.value_or(Placeholders::song()));
        }));
        return [ticket] { ticket->cancel(); };
    };
}

void CarLibraryUI::push(std::shared_ptr<CarTemplate> page)
{
    if (pushTemplateHandler)
        pushTemplateHandler(std::move(page));
}

void CarLibraryUI::showNowPlaying()
{
    if (showNowPlayingHandler)
        showNowPlayingHandler();
}

int CarLibraryUI::navigationDepth() const
{
    CarInterfaceController* controller = controller_ ? controller_() : nullptr;
    return controller ? int(controller->templates().size()) : 0;
}

} // namespace Tolva::Car
