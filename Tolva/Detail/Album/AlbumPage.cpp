/*
 * Shows one album and keeps it in step with the library, or with a nearby device when the context
 * carries one. The constructor wires the buttons, list and events to small handlers, and
 * showsNearbyDevice() picks the branch in nearly each of them. Reading runs as a round trip:
 * reload() hands copies to a background job, which posts its result to the main queue, where
 * apply() changes the widgets. Artwork goes from loadArtwork() to setArtwork(), whose blurred copy
 * comes back the same way and is drawn by paintEvent(). Both trips carry a token, so a late result
 * is dropped when a newer job has started, and a QPointer, so a result for a destroyed page does
 * nothing.
 */
#include "Tolva/Detail/Album/AlbumPage.h"

#include "Tolva/Common/DetailIcons.h"
#include "Tolva/Common/DetailLook.h"
#include "Tolva/Common/LibraryMenuActions.h"
#include "Tolva/Common/LibraryMenuButton.h"
#include "Tolva/Common/NearbyLibraryDevice.h"
#include "Tolva/Common/RemoteSongRows.h"
#include "Tolva/Detail/Album/AlbumHeaderView.h"
#include "Tolva/Detail/Album/AlbumPageContent.h"
#include "Tolva/Detail/Album/ArtworkViewer.h"
#include "Tolva/Detail/Coalescer.h"
#include "Tolva/Detail/DetailSongList.h"
#include "Tolva/Detail/DetailSongsModel.h"
#include "Tolva/Detail/NearbyChecks.h"

#include "TolvaCore/Artwork/ArtworkEvents.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaUI/Cells/AlbumSongCellDelegate.h"
#include "TolvaUI/Cells/ArtworkProvider.h"
#include "TolvaUI/Cells/LibraryRowDelegate.h"
#include "TolvaUI/Views/ElevatedImageView.h"

#include "VeskKit/Bar/Symbols.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Graphics/ImageBlur.h"
#include "VeskKitCore/Text/LocalizedStrings.h"
#include "VeskKitCoreUI/MenuConversion.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace Tolva {

namespace {

constexpr double artworkRequestSide = 400.0;

} // namespace

// The model is created before the list because the list takes it as an argument; this relies on
// model_ being declared before list_ in the class.
AlbumPage::AlbumPage(AlbumPtr album, DetailContext context, QWidget* parent)
    : QWidget(parent), album_(std::move(album)), context_(std::move(context)), model_(new DetailSongsModel(this)),
      header_(new AlbumHeaderView(this)), list_(new DetailSongList(model_, new AlbumSongCellDelegate, this)),
      playButton_(new QToolButton(this)), menuButton_(new LibraryMenuButton(this)), vanishedLabel_(new QLabel(this))
{
    setObjectName(QStringLiteral("albumPage"));
    playButton_->setObjectName(QStringLiteral("albumPlay"));
    playButton_->setAutoRaise(true);
    playButton_->setToolTip(VeskKitCore::localizedString(QStringLiteral("Play"), QStringLiteral("PlayerView")));
    playButton_->setAccessibleName(playButton_->toolTip());
    menuButton_->setObjectName(QStringLiteral("albumMore"));
    vanishedLabel_->setObjectName(QStringLiteral("albumVanished"));
    vanishedLabel_->setAlignment(Qt::AlignCenter);
    vanishedLabel_->hide();

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 6, 12, 0);
    bar->addStretch(1);
    bar->addWidget(playButton_);
    bar->addWidget(menuButton_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(header_);
    layout->addWidget(vanishedLabel_);
    layout->addWidget(list_, 1);
    setFocusProxy(list_);

    // For callbacks that other objects store or queue, which may run after the page is gone. The
    // connections with this as context end with the page, so they capture this directly.
    QPointer<AlbumPage> self(this);
    connect(playButton_, &QToolButton::clicked, this, [this] { context_.actions->playAlbum(album_, std::nullopt); });
    menuButton_->setMenuBuilder([self]() -> std::shared_ptr<VeskKitCore::Menu> {
        if (!self)
            return nullptr;
        MenuRequest request;
        // Read when the menu is built, not when the builder is set, so the menu is about the
        // entity the last apply() stored.
        request.entity = self->album_;
        request.isRemote = self->showsNearbyDevice();
        return self->context_.menus().songMenu(request);
    });
    header_->artistButton()->setFocusPolicy(Qt::StrongFocus);
    connect(header_->artistButton(), &QPushButton::clicked, this, [this] {
        // The artist pages open this library's artists; a device's artist has none here.
        if (const ArtistPtr artist = album_->artist(); artist && context_.window.routes.openArtist && !showsNearbyDevice())
            context_.window.routes.openArtist(artist);
    });
    header_->setArtworkTapAction([self] {
        if (self)
            self->openArtworkViewer();
    });
    // A device's page starts with the download progress in its model and without a play button;
    // this comes before the first reload(), so the rows arrive in a model already set up for
    // remote songs.
    if (showsNearbyDevice()) {
        model_->showRemoteSongs(context_.nearby->progress());
        playButton_->hide();
    }
    // Activating a row and tapping its button differ in the library (play against add to queue)
    // but both end in downloadRow() for a device.
    connect(list_, &DetailSongList::rowActivated, this, &AlbumPage::actOnRow);
    connect(list_, &DetailSongList::rowActionTapped, this, [this](int row) {
        if (showsNearbyDevice())
            downloadRow(row);
        else if (const SongPtr song = model_->songAt(row))
            context_.actions->addToQueue({song});
    });
    connect(list_, &DetailSongList::rowMenuRequested, this, [this](int row, const QPoint& position) {
        const auto menu = rowMenu(row);
        if (!menu)
            return;
        // The converted menu has the page as parent and deletes itself on close, so repeated
        // requests do not pile up menus.
        QMenu* shown = VeskKitCore::uiMenu(*menu, this);
        shown->setAttribute(Qt::WA_DeleteOnClose);
        shown->popup(position);
    });

    // The album is found again after every change of the library; artwork after every artwork change.
    // A device's album only reads this library's keys again, a burst of changes at once.
    if (showsNearbyDevice())
        checksReread_ = std::make_unique<Coalescer>(this, checksRereadDelay, [this] { reload(); });
    // The events may be null; the page then shows its first read and is not refreshed by library
    // changes.
    if (LibraryEvents* events = context_.events())
        connect(events, &LibraryEvents::changed, this, [this] {
            // The coalescer exists just for a device's album, so its presence tells the two modes
            // apart here.
            if (checksReread_)
                checksReread_->ask();
            else
                reload();
        });
    if (ArtworkEvents* artwork = context_.window.artworkEvents)
        connect(artwork, &ArtworkEvents::updateNeeded, this, [self] {
            // Queued to the main queue, since loadArtwork() asserts the main thread; self is
            // tested when the block runs, not when it is queued.
            VeskKitCore::onMainQueue([self] {
                if (self)
                    self->loadArtwork();
            });
        });
    // The header is filled at once from the entity at hand, so the page has a title while the
    // songs are still being read. themeDidChange() runs while artwork_ is still null and therefore
    // starts no blur.
    header_->setContent(AlbumPageContent::header(*album_));
    themeDidChange();
    reload();
    loadArtwork();
}

// Defined here because the unique_ptr members need the complete types, which the header only
// forward declares.
AlbumPage::~AlbumPage() = default;

void AlbumPage::reload()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Makes earlier reads out of date. With two quick calls the tokens are 1 and 2; when result 1
    // arrives it finds loadToken_ at 2 and is dropped, whichever job finishes first.
    const std::uint64_t token = ++loadToken_;
    QPointer<AlbumPage> self(this);
    // The job works on copies of what it needs and never touches the page itself; self is merely
    // carried along to the main queue, where it may be tested and used.
    context_.runInBackground([self, token, album = album_, library = context_.window.library, remote = showsNearbyDevice(),
                              fingerprints = context_.libraryFingerprints] {
        // A changed library may hold the album as a new entity; it is looked up by title and artist.
        // A device's album is its own: only this library's songs are read again, for the check marks.
        AlbumPtr current = album;
        // The library is held weakly and may be gone by the time the job runs. The album is then
        // kept as it was, as is one without a title, which could not be looked up.
        const auto living = library.lock();
        if (!remote && living && album->title() && !album->title()->isEmpty())
            current = living->search().album(*album->title(), album->artistName());
        // A search that finds nothing leaves current null, and the null album is what tells
        // apply() that the album is gone.
        DetailSongRows rows = current ? AlbumPageContent::rows(*current, current->songs()) : nullptr;
        if (remote)
            rows = NearbyChecks::checked(rows, fingerprints, library);
        VeskKitCore::onMainQueue([self, token, current = std::move(current), rows = std::move(rows)] {
            if (self && token == self->loadToken_)
                self->apply(current, rows);
        });
    });
}

void AlbumPage::apply(AlbumPtr album, DetailSongRows rows)
{
    // album_ keeps the old entity here, so a later reload() can still search by its title and
    // artist and bring the page back if the album returns.
    if (!album) {
        model_->setRows(nullptr);
        vanishedLabel_->setText(VeskKitCore::localizedString(QStringLiteral("Album.NotInLibrary"), QStringLiteral("Library")));
        vanishedLabel_->show();
        playButton_->setEnabled(false);
        // Gone from the library: the page leaves its stack, once; without a stack it says so where it is.
        if (std::exchange(vanished_, true))
            return;
        if (context_.window.routes.pop)
            context_.window.routes.pop(this);
        return;
    }
    // Cleared on a successful read, so the page asks to leave its stack again if the album
    // disappears a second time.
    vanished_ = false;
    vanishedLabel_->hide();
    // From here on play, the menu and the next lookup use the entity just found instead of the one
    // the page was opened with.
    album_ = std::move(album);
    header_->setContent(AlbumPageContent::header(*album_));
    // Comes after setContent(), because the content marks a named artist as enabled while a
    // device's artist opens no page here.
    if (showsNearbyDevice())
        header_->artistButton()->setEnabled(false);
    // The rows go in before the play button is set, which depends on the new row count.
    model_->setRows(std::move(rows));
    // Enabled anew at every read, so songs that arrive later can be played.
    playButton_->setEnabled(model_->rowCount() > 0 && !showsNearbyDevice());
    setWindowTitle(header_->titleLabel()->text());
}

// Returns null for a row without a song, and the caller then shows no menu.
std::shared_ptr<VeskKitCore::Menu> AlbumPage::rowMenu(int row) const
{
    const SongPtr song = model_->songAt(row);
    if (!song)
        return nullptr;
    // The menu's refresh callback may outlive the list, so it holds a guarded pointer.
    QPointer<DetailSongList> list(list_);
    MenuRequest request;
    request.entity = song;
    request.excluded = {MenuSection::goToAlbum};
    request.isRemote = showsNearbyDevice();
    request.presenter.refreshState = [list] {
        if (list)
            list->viewport()->update();
    };
    return context_.menus().songMenu(request);
}

bool AlbumPage::showsNearbyDevice() const
{
    // Nothing in the page reassigns context_, so the answer stays the same from construction on,
    // and the choices made in the constructor remain valid.
    return context_.nearby != nullptr;
}

void AlbumPage::actOnRow(int row)
{
    if (showsNearbyDevice())
        downloadRow(row);
    else
        playRow(row);
}

void AlbumPage::downloadRow(int row)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // A button still waiting for its last request takes no second one.
    if (!LibraryRowDelegate::acceptsButtonTap(model_->index(row)))
        return;
    // The order matters: the row is marked as requested after requestSongs() has accepted the
    // song, so a refused request leaves the button ready for another try.
    if (const SongPtr song = model_->songAt(row); song && showsNearbyDevice() && context_.nearby->requestSongs({song}, context_.window.alerts.get()))
        model_->markRequested(row);
}

void AlbumPage::playRow(int row)
{
    // Rows are built one per song in album order, so the row number doubles as the starting place
    // in the album: row 2 starts at the third song, while the play button passes no place at all.
    if (row >= 0 && row < model_->rowCount())
        context_.actions->playAlbum(album_, row);
}

void AlbumPage::loadArtwork()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // A device's artwork comes from the device.
    const auto provider = showsNearbyDevice() ? context_.nearby->artwork() : context_.artwork;
    // Without a provider the artwork already shown stays.
    if (!provider)
        return;
    QPointer<AlbumPage> self(this);
    // Storing the new request replaces and destroys the previous one.
    artworkRequest_ = provider->requestArtwork(album_, {artworkRequestSide, artworkRequestSide}, [self](const QImage& image) {
        if (self)
            self->setArtwork(image);
    });
}

void AlbumPage::setArtwork(const QImage& artwork)
{
    artwork_ = artwork;
    header_->setArtwork(artwork);
    // The old blur is dropped at once, so a new image or theme is not shown over a backdrop made
    // for the last one; until the new blur arrives the page paints its plain background.
    backdrop_ = QImage();
    update();
    if (artwork.isNull())
        return;
    // The page's backdrop: the artwork blurred off the GUI thread; only the newest arrives.
    const std::uint64_t token = ++backdropToken_;
    // The theme is read here on the GUI thread and passed to the job as a plain bool.
    const bool dark = effectiveTheme().isDark();
    QPointer<AlbumPage> self(this);
    // The scaling sits in the capture list, so it runs here before the job starts; just the blur
    // is done in the background. The shorter side becomes 160: an image of 400 by 300 is blurred
    // at about 213 by 160.
    context_.runInBackground([self, token, dark, small = artwork.scaled(160, 160, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)] {
        // A blur that fails becomes a null image, which paintEvent() treats as no backdrop.
        const QImage blurred = (dark ? VeskKitCore::darkBlurred(small) : VeskKitCore::lightBlurred(small)).value_or(QImage());
        VeskKitCore::onMainQueue([self, token, blurred] {
            if (self && token == self->backdropToken_) {
                self->backdrop_ = blurred;
                self->update();
            }
        });
    });
}

void AlbumPage::openArtworkViewer()
{
    // One viewer at a time. It deletes itself on close, which clears the QPointer and lets the
    // next call open a new one.
    if (viewer_)
        return;
    // The parent is the window, not the page, so the viewer covers the whole window.
    viewer_ = new ArtworkViewer(artwork_, header_->artworkView(), window());
    viewer_->open();
}

void AlbumPage::themeDidChange()
{
    const Theme theme = effectiveTheme();
    header_->setEffectiveTheme(theme);
    list_->rowDelegate()->setCustomTheme(theme);
    list_->viewport()->update();
    // The colour is drawn into the icon, so the icon is made again for each theme.
    playButton_->setIcon(barIcon(QStringLiteral("play.fill"), theme.colors.text.primary));
    menuButton_->setColor(theme.colors.text.primary);
    colourText(vanishedLabel_, theme.colors.text.secondary);
    // The blur has a dark and a light form, so the same artwork is sent through setArtwork()
    // again.
    if (!artwork_.isNull())
        setArtwork(artwork_);
    update();
}

void AlbumPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const Theme theme = effectiveTheme();
    // Painted before the early return, so the page has a background even without a backdrop.
    painter.fillRect(rect(), theme.colors.contentBackground);
    if (backdrop_.isNull())
        return;
    // The blurred artwork fills the page, under a veil of the theme's colour that keeps text legible.
    const QSizeF scaled = QSizeF(backdrop_.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
    // Centres the enlarged image and lets the overflow fall outside the page: a square backdrop on
    // a page of 800 by 600 becomes 800 by 800 and starts at y = -100.
    const QRectF target(QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, backdrop_);
    QColor veil = theme.colors.primary;
    veil.setAlphaF(theme.isDark() ? 0.4 : 0.76);
    painter.fillRect(rect(), veil);
}

bool AlbumPage::event(QEvent* event)
{
    // A touchpad pinch that spreads over the header opens the artwork once it passes the threshold.
    if (event->type() != QEvent::NativeGesture)
        return QWidget::event(event);
    const auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::EndNativeGesture || gesture->gestureType() == Qt::BeginNativeGesture) {
        // Both ends of a gesture reset the sum, so a pinch that stopped short does not count
        // towards the next one.
        pinchProgress_ = 0;
        return true;
    }
    if (gesture->gestureType() != Qt::ZoomNativeGesture || !header_->geometry().contains(gesture->position().toPoint()))
        return QWidget::event(event);
    // The values are increments and add up: three steps of 0.12 reach 0.36 and pass the threshold
    // of 0.3 on the third, while a step inwards takes some back.
    pinchProgress_ += gesture->value();
    if (pinchProgress_ > pinchOpenThreshold && !viewer_) {
        pinchProgress_ = 0;
        openArtworkViewer();
    }
    return true;
}

} // namespace Tolva
