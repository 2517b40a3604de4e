/*
 * Shows one artist as a strip of albums above a list of songs, with buttons to play, to queue and
 * to see all the albums. The two halves load separately: the song pane through its provider, the
 * albums through reload(), and both look the artist up by name, so they show what the library
 * holds now. reload() reads in the background, fills the album model on the main queue and then
 * calls apply(), which derives the texts, visibility and strip height from the model's row count.
 * That count also decides between playing in order and shuffling.
 */
#include "Tolva/Browse/Artist/ArtistPage.h"
#include "Tolva/Browse/ClickOpens.h"

#include "Tolva/Browse/Grids/AlbumGridModel.h"
#include "Tolva/Browse/Grids/AlbumGridPane.h"
#include "Tolva/Browse/Grids/GridRowKeys.h"
#include "Tolva/Browse/Lists/LibraryListPane.h"
#include "Tolva/Browse/Lists/SectionProviders.h"
#include "Tolva/Browse/ReloadOnChange.h"

#include "TolvaUI/Design/TypeStyles.h"
#include "TolvaUI/Grid/GridTileDelegate.h"
#include "TolvaUI/Views/ElidedLabel.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Reading/LibraryLookups.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <random>

namespace Tolva {

namespace {

QString library(const char* key)
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QStringLiteral("Library"));
}

QString countedHeader(const char* one, const char* many, int count)
{
    // One song reads "Song" with no number; twelve read "Songs  12", and none reads "Songs  0",
    // each in the user's language.
    if (count == 1)
        return library(one);
    return library(many) + QStringLiteral("  ") + QString::number(count);
}

// The artist as the library knows it now; none once it is gone.
std::function<ArtistPtr()> fetcher(std::weak_ptr<Library> library, const QString& name)
{
    // Holds the library weakly and the name by value, so it can run in the background after the
    // page is gone. An empty name finds no one.
    return [library = std::move(library), name]() -> ArtistPtr {
        const auto living = library.lock();
        if (!living || name.isEmpty())
            return nullptr;
        return living->lookups().databaseArtistNamed(name);
    };
}

} // namespace

ArtistSongsDataProvider::ArtistSongsDataProvider(std::function<ArtistPtr()> fetch)
    : LibraryTableDataProvider(LibrarySection::songs, false), fetch_(std::move(fetch))
{
}

QString ArtistSongsDataProvider::title() const
{
    return countedHeader("Song", "Songs", itemCount());
}

QString ArtistSongsDataProvider::countText() const
{
    // The count already stands in title().
    return {};
}

ProviderContent ArtistSongsDataProvider::load(const BrowsableLibrary&) const
{
    ProviderContent content;
    // The songs come from the fetched artist, not from the library passed in. With no artist the
    // content is a single empty section.
    if (const ArtistPtr artist = fetch_ ? fetch_() : nullptr)
        for (const SongPtr& song : artist->songs())
            content.items.push_back(song);
    content.sections = {content.items};
    return content;
}

ProviderRowTexts ArtistSongsDataProvider::makeTexts(const MediaEntity& entity) const
{
    // An entity that is not a song falls back to the base class's texts.
    if (const auto* song = dynamic_cast<const Song*>(&entity))
        return {song->title().value_or(QString()), songSubtitle(*song, true)};
    return LibraryTableDataProvider::makeTexts(entity);
}

int ArtistPage::stripHeight(int albumCount)
{
    // Up to three albums take one row of tiles, four or more take two rows with 2 pixels between
    // them. No albums take no height.
    if (albumCount <= 0)
        return 0;
    return albumCount < 4 ? tileHeight : 2 * tileHeight + 2;
}

QString ArtistPage::albumsHeader(int albumCount)
{
    return albumCount <= 0 ? QString() : countedHeader("Album", "Albums", albumCount);
}

ArtistPage::ArtistPage(const ArtistPtr& artist, WindowServices services, QWidget* parent)
    : QWidget(parent), artist_(artist), services_(std::move(services)), title_(new ElidedLabel(this)), play_(new QPushButton(this)),
      queue_(new QPushButton(this)), albumsHeader_(new QLabel(this)), seeAll_(new QPushButton(library("See All"), this)),
      strip_(new QListView(this)), albums_(new AlbumGridModel(services_.artwork, this)), tiles_(new HorizontalAlbumTileDelegate(strip_))
{
    // Has to come before `services_` is copied into the song pane and before reload(), which calls
    // this without a test.
    if (!services_.inBackground)
        services_.inBackground = &VeskKitCore::inBackground;
    setObjectName(QStringLiteral("artistPage"));
    const QString name = artist ? artist->name().value_or(QString()) : QString();
    setWindowTitle(name);
    title_->setObjectName(QStringLiteral("artistTitle"));
    title_->setFont(TypeStyles::semibold26().font());
    albumsHeader_->setTextFormat(Qt::PlainText);
    albumsHeader_->setFont(TypeStyles::semibold17().font());
    play_->setObjectName(QStringLiteral("artistPlay"));
    queue_->setObjectName(QStringLiteral("artistQueue"));
    queue_->setText(VeskKitCore::localizedString(QStringLiteral("Play Later"), QStringLiteral("PlayerView")));
    seeAll_->setObjectName(QStringLiteral("artistSeeAll"));
    seeAll_->setFlat(true);

    strip_->setObjectName(QStringLiteral("artistAlbums"));
    strip_->setViewMode(QListView::IconMode);
    // Tiles fill a column from the top and then wrap to the right: at two rows high, albums 0 and
    // 1 form the first column, 2 and 3 the second.
    strip_->setFlow(QListView::TopToBottom);
    strip_->setWrapping(true);
    strip_->setMovement(QListView::Static);
    strip_->setUniformItemSizes(true);
    // The strip moves sideways by wheel and keys; a scroll bar would take its tiles' height.
    strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip_->setFrameShape(QFrame::NoFrame);
    strip_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    strip_->setDragEnabled(true);
    strip_->setDragDropMode(QAbstractItemView::DragOnly);
    strip_->setModel(albums_);
    tiles_->setCellSize(QSize(150, tileHeight));
    strip_->setItemDelegate(tiles_);

    // The provider gets a lookup by name instead of the artist object, so each load of the pane
    // sees the artist's present songs.
    songs_ = new LibraryListPane(std::make_shared<ArtistSongsDataProvider>(fetcher(services_.library, name)), services_, this);
    songs_->setShowsEmptyState(false);
    // Every song here is this artist's: its menu has no way to the artist.
    songs_->setExcludedCommands({MenuCommand::goToArtist});
    songs_->countLabel()->hide();
    songs_->titleLabel()->setFont(TypeStyles::semibold17().font());

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(20, 0, 12, 0);
    bar->addWidget(title_, 1);
    bar->addWidget(queue_);
    bar->addWidget(play_);
    auto* albumBar = new QHBoxLayout;
    albumBar->setContentsMargins(20, 0, 12, 0);
    albumBar->addWidget(albumsHeader_, 1);
    albumBar->addWidget(seeAll_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(6);
    layout->addLayout(bar);
    layout->addLayout(albumBar);
    auto* stripRow = new QHBoxLayout;
    stripRow->setContentsMargins(15, 0, 15, 0);
    stripRow->addWidget(strip_);
    layout->addLayout(stripRow);
    layout->addWidget(songs_, 1);

    connect(play_, &QPushButton::clicked, this, &ArtistPage::playOrShuffle);
    connect(queue_, &QPushButton::clicked, this, &ArtistPage::addToQueue);
    connect(seeAll_, &QPushButton::clicked, this, &ArtistPage::showAllAlbums);
    opensOnClickAndReturn(strip_, [this](int row) { openAlbum(row); });
    // One choice on the page: an album or songs, never both.
    connect(songs_->list()->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Clearing the other view makes it emit the same signal, but with nothing selected, so
        // this test keeps the two handlers from undoing each other.
        if (songs_->list()->selectionModel()->hasSelection())
            strip_->clearSelection();
    });
    connect(strip_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (strip_->selectionModel()->hasSelection())
            songs_->list()->clearSelection();
    });
    new GridRowKeys(strip_, this, [this](int row) -> std::optional<FocusPath> {
        // The strip is a single section, hence the 0 in the path. A row outside the model has no
        // path.
        return row >= 0 && row < albums_->rowCount() ? std::optional<FocusPath>(FocusPath{0, row}) : std::nullopt;
    }, [this] { return stripStride(); });
    strip_->installEventFilter(this);
    songs_->list()->installEventFilter(this);
    // Focus given to the page goes to the songs.
    setFocusProxy(songs_->list());

    reloadOnChange(this, services_.library, LibraryChanges::songs);
    // Shows the name at once. The album model is still empty, so the strip and its header stay
    // hidden until the reload below fills it.
    apply(artist);
    reload();
}

ArtistPage::~ArtistPage() = default;

void ArtistPage::reload()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Each reload takes a new number, so a slower, older one is recognised on arrival and dropped.
    const std::uint64_t token = ++loadToken_;
    QPointer<ArtistPage> self(this);
    const QString name = artist_ ? artist_->name().value_or(QString()) : QString();
    services_.inBackground([self, token, fetch = fetcher(services_.library, name)] {
        // Runs off the main thread on captured copies; the page itself is looked at only back on
        // the main queue.
        ArtistPtr fresh = fetch();
        // What the page shows is read here, not while painting.
        AlbumList albums = fresh ? AlbumGridModel::deduplicated(fresh->albums()) : AlbumList{};
        VeskKitCore::onMainQueue([self, token, fresh, albums = std::move(albums)]() mutable {
            // The page was closed, or a newer reload has started since.
            if (!self || token != self->loadToken_)
                return;
            // The albums go in first because apply() reads their count from the model.
            self->albums_->setAlbums(std::move(albums));
            // An artist gone from the library leaves the page empty, never stale.
            self->apply(fresh ? fresh : std::make_shared<Artist>(std::nullopt, AlbumList{}, SongList{}));
        });
    });
}

void ArtistPage::apply(const ArtistPtr& artist)
{
    // Null keeps the artist already shown. That is why reload() passes a nameless, empty artist
    // for one that is gone: null would leave the old name standing.
    if (artist)
        artist_ = artist;
    const int albumCount = albums_->rowCount();
    title_->setFullText(artist_ ? artist_->name().value_or(QString()) : QString());
    // Must agree with playOrShuffle(): one album plays in order, while none or several are
    // shuffled.
    play_->setText(albumCount == 1 ? VeskKitCore::localizedString(QStringLiteral("Play"), QStringLiteral("PlayerView"))
                                   : VeskKitCore::localizedString(QStringLiteral("Shuffle"), QStringLiteral("PlayerView")));
    albumsHeader_->setText(albumsHeader(albumCount));
    albumsHeader_->setVisible(albumCount > 0);
    seeAll_->setVisible(albumCount > 2);
    strip_->setFixedHeight(stripHeight(albumCount));
    strip_->setVisible(albumCount > 0);
}

void ArtistPage::openAlbum(int row)
{
    // Opening an album leaves no song selected behind it.
    songs_->list()->clearSelection();
    // The row may lie outside the model, and a window may offer no route for opening albums.
    if (const AlbumPtr album = albums_->albumAt(row); album && services_.routes.openAlbum)
        services_.routes.openAlbum(album);
}

void ArtistPage::playOrShuffle()
{
    if (!services_.play || !artist_)
        return;
    if (albums_->rowCount() == 1) {
        // Takes the album's own songs in their order, not the artist's whole list. The row exists,
        // as the count was just found to be 1.
        const SongList songs = albums_->albumAt(0)->songs();
        if (!songs.empty())
            services_.play(songs, 0);
        return;
    }
    SongList songs = artist_->songs();
    if (songs.empty())
        return;
    // Shuffles a local list, so the artist's own order stays as it was; playback then starts at
    // the first song of the new order.
    std::shuffle(songs.begin(), songs.end(), std::mt19937(std::random_device{}()));
    services_.play(songs, 0);
}

void ArtistPage::addToQueue()
{
    if (!artist_ || !services_.perform)
        return;
    SongList songs = artist_->songs();
    // The same rule as for playing: a single album keeps its order, anything else is shuffled.
    if (albums_->rowCount() != 1)
        std::shuffle(songs.begin(), songs.end(), std::mt19937(std::random_device{}()));
    if (songs.empty())
        return;
    // The command below carries no songs, so they are made the selection first; in the other order
    // it would act on whatever was selected before.
    if (services_.selectSongs)
        services_.selectSongs(songs);
    services_.perform(MenuCommand::playLater);
}

void ArtistPage::showAllAlbums()
{
    if (!services_.routes.push)
        return;
    QPointer<ArtistPage> self(this);
    // The pushed pane asks for the albums through this closure, so it gets the page's current,
    // already deduplicated list. It may outlive the page, and then gets an empty one.
    services_.routes.push(new AlbumGridPane(library("Albums"), [self]() -> AlbumList {
        return self ? self->albums_->albums() : AlbumList{};
    }, services_));
}

bool ArtistPage::isSameContent(const QWidget* other) const
{
    // Another kind of widget, or null, fails the cast and counts as having no artist.
    const auto* page = qobject_cast<const ArtistPage*>(other);
    const ArtistPtr theirs = page ? page->artist_ : nullptr;
    // If either artist is missing, the contents match only when both are.
    if (!theirs || !artist_)
        return !theirs && !artist_;
    return artist_->isEqual(theirs.get());
}

} // namespace Tolva
