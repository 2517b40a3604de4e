/*
 * Takes a device's library from request to list. `ask` starts the browse, `received` decodes the
 * answer in the background, and the result returns to the GUI thread in two steps: the rows
 * through `apply`, then the albums through `albumsArrived`. `readToken_` ties both steps to the
 * latest answer, so older work is dropped. `setState` decides what is visible, and downloads and
 * artwork requests first check through `isBrowsed` that this device's library is still the open
 * one.
 */
#include "Tolva/Nearby/PeerLibraryPage.h"

#include "Tolva/Common/WindowServices.h"

#include "Tolva/Nearby/NearbySidebarPeers.h"
#include "Tolva/Nearby/PeerLibraryRoot.h"
#include "Tolva/Nearby/PeerLibraryRows.h"
#include "Tolva/Nearby/PeerRowsModel.h"

#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Library/Export/LibraryWirePayload.h"
#include "TolvaCore/Nearby/NearbyEvents.h"
#include "TolvaCore/Nearby/Transport/MultipeerManager.h"
#include "TolvaCore/Nearby/Trust/Multipeer.h"
#include "TolvaKernel/Sync/SyncJson.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Graphics/Menu.h"
#include "VeskKitCore/Text/LocalizedStrings.h"
#include "VeskKitCore/Logging/LogCategories.h"
#include "VeskKitCoreUI/MenuConversion.h"

#include "VeskKit/Bar/Symbols.h"
#include "TolvaUI/Theme/Theme.h"

#include <QFont>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QMenu>
#include <QToolButton>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace Tolva {

namespace {

QString connectionsText(const char* key)
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QStringLiteral("Multipeer"));
}

QString libraryText(const char* key)
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QStringLiteral("Library"));
}

// The standing shown above the list: fixed words, as the device's own screens show them.
QString standingText(Multipeer::Status status)
{
    switch (status) {
    case Multipeer::Status::paired: return QStringLiteral("Paired");
    case Multipeer::Status::trusted: return QStringLiteral("Trusted");
    // The empty text keeps the standing label hidden, both in peerStatusChanged and in setState.
    case Multipeer::Status::blocked:
    case Multipeer::Status::none: return {};
    }
    return {};
}

} // namespace

// What the background read hands to apply; an empty optional in its place means the payload could
// not be decoded.
struct PeerLibraryPage::Read {
    PeerLibraryRows rows;
};

// Members are initialised in the order the header declares them. The models must stay declared
// before the lists, since makeList hands each list a model that has to exist by then.
PeerLibraryPage::PeerLibraryPage(QString fingerprint, std::shared_ptr<NearbySidebarPeers> peers,
                                 std::function<void(std::function<void()>)> inBackground,
                                 std::function<void(const AlbumPtr&)> openAlbum, DeviceMenu deviceMenu, QWidget* parent)
    : QWidget(parent), fingerprint_(std::move(fingerprint)), peers_(std::move(peers)), inBackground_(std::move(inBackground)),
      openAlbum_(std::move(openAlbum)), deviceMenu_(std::move(deviceMenu)), heading_(new QLabel(this)),
      menuButton_(new QToolButton(this)), stateLabel_(new QLabel(this)),
      retry_(new QPushButton(VeskKitCore::localizedString(QStringLiteral("Try Again"), QStringLiteral("Localizable")), this)),
      standing_(new QLabel(this)), root_(new PeerLibraryRootModel(this)),
      artists_(new PeerRowsModel({}, this)),
      albums_(new PeerRowsModel([this](const QUrl& artwork) { requestArtwork(artwork); }, this)),
      songs_(new PeerRowsModel({}, this)), rootList_(makeList(root_)), artistList_(makeList(artists_)), albumList_(makeList(albums_)),
      songList_(makeList(songs_)), tabs_(new QTabWidget(this)),
      download_(new QPushButton(connectionsText("Connections.Browse.Download"), this))
{
    TOLVA_ASSERT_MAIN_THREAD();
    setObjectName(QStringLiteral("peerLibrary"));
    if (!inBackground_)
        inBackground_ = &VeskKitCore::inBackground;
    // A device's name is its own choice: shown, never read as markup. The window's panes leave the title
    // to their screens, so the page heads itself.
    heading_->setTextFormat(Qt::PlainText);
    QFont headingFont = heading_->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.5);
    headingFont.setBold(true);
    heading_->setFont(headingFont);
    heading_->hide();
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setAutoRaise(true);
    menuButton_->setIcon(VeskKit::symbolIcon(QStringLiteral("ellipsis"), Theme::current().colors.tint()));
    menuButton_->hide();
    stateLabel_->setTextFormat(Qt::PlainText);
    stateLabel_->setWordWrap(true);
    stateLabel_->setAlignment(Qt::AlignCenter);
    retry_->hide();
    connect(retry_, &QPushButton::clicked, this, &PeerLibraryPage::ask);
    standing_->setTextFormat(Qt::PlainText);
    standing_->hide();
    albumList_->setIconSize(QSize(PeerRowsModel::artworkSide, PeerRowsModel::artworkSide));
    // Overrides the extended selection makeList gives each list, so one row at most is chosen
    // here.
    rootList_->setSelectionMode(QAbstractItemView::SingleSelection);
    tabs_->addTab(rootList_, libraryText("Library"));
    tabs_->addTab(artistList_, libraryText("Artists"));
    tabs_->addTab(albumList_, libraryText("Albums"));
    tabs_->addTab(songList_, libraryText("Songs"));
    connect(tabs_, &QTabWidget::currentChanged, this, &PeerLibraryPage::updateDownload);
    connect(download_, &QPushButton::clicked, this, [this] { download(chosenFiles()); });
    auto* title = new QHBoxLayout;
    title->addWidget(heading_, 1);
    title->addWidget(menuButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(title);
    layout->addWidget(stateLabel_);
    layout->addWidget(retry_, 0, Qt::AlignCenter);
    layout->addWidget(standing_);
    layout->addWidget(tabs_, 1);
    layout->addWidget(download_, 0, Qt::AlignRight);

    Multipeer::followNextTurn(peers_ ? peers_->events() : nullptr, {&Multipeer::NearbyEvents::peerStatusChanged}, this,
                              [this] { peerStatusChanged(); });
    ask();
}

// Runs once from the constructor and again for each click on "Try Again". Manager and peer are
// looked up anew each time, since either may have come or gone. Without a listed peer `name_`
// keeps its earlier value, empty if none was ever found, and setState words the unavailable text
// by that.
void PeerLibraryPage::ask()
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto manager = peers_ ? peers_->manager() : nullptr;
    const auto peer = peers_ ? peers_->listedPeer(fingerprint_) : std::nullopt;
    if (peer) {
        name_ = peer->displayName;
        setWindowTitle(name_);
        heading_->setText(name_);
        heading_->setVisible(!name_.isEmpty());
    }
    // Comes before the early return, so the standing and the menu are also brought up to date when
    // the device is gone.
    peerStatusChanged();
    if (!manager || !peer) {
        setState(State::unavailable);
        return;
    }
    // A device that neither pairs with nor trusts this one asks its user, who compares this code.
    code_ = manager->status(*peer) == Multipeer::Status::none ? manager->pairingCode(*peer) : QString();
    // Must follow the assignment of `code_`, which the loading text includes, and precede the
    // browse, so that an answer's state is not overwritten by loading.
    setState(State::loading);
    // The answer may come after the page is destroyed; the pointer is null by then and the answer
    // is dropped.
    QPointer<PeerLibraryPage> self(this);
    browse_ = manager->browseLibrary(*peer, [self](std::optional<QByteArray> payload, Multipeer::MultipeerWorker::Refusal refusal) {
        if (self)
            self->received(std::move(payload), refusal);
    });
}

void PeerLibraryPage::peerStatusChanged()
{
    const auto manager = peers_ ? peers_->manager() : nullptr;
    const auto peer = peers_ ? peers_->listedPeer(fingerprint_) : std::nullopt;
    const QString standing = manager && peer ? standingText(manager->status(*peer)) : QString();
    standing_->setText(standing);
    // The text is set in any state but shown only beside a list; setState makes the same check
    // when the list appears later.
    standing_->setVisible(state_ == State::listed && !standing.isEmpty());
    const std::shared_ptr<VeskKitCore::Menu> menu = deviceMenu_ ? deviceMenu_() : nullptr;
    if (!menu || menu->children.empty())
        return;
    // QToolButton does not take ownership of the menu given to setMenu, so the one it replaces is
    // deleted here; otherwise each status change could leave another behind. On the first pass
    // there is none, and deleting null does nothing.
    delete menuButton_->menu();
    menuButton_->setMenu(VeskKitCore::uiMenu(*menu, menuButton_));
    menuButton_->show();
}

QListView* PeerLibraryPage::makeList(QAbstractItemModel* model)
{
    auto* list = new QListView(this);
    list->setModel(model);
    list->setUniformItemSizes(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The view gets a new selection model from setModel, so this connection has to come after it.
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &PeerLibraryPage::updateDownload);
    // A double click or Return.
    connect(list, &QListView::activated, this, [this, model](const QModelIndex& index) { opened(model, index); });
    return list;
}

PeerLibraryPage::~PeerLibraryPage()
{
    // `browse_` is set only in ask, after a manager was found through `peers_`, so past this check
    // `peers_` is not null.
    if (!browse_)
        return;
    // Leaving the page leaves the device's library, unless another browse took its place: a page made anew
    // for the same device asks before the old one goes, and its browse must outlive the old page.
    const auto manager = peers_->manager();
    if (manager && manager->isCurrentBrowse(*browse_))
        manager->stopBrowsing();
}

// Handles each answer to the browse. A refusal or a missing payload empties the models and the
// albums; a payload is decoded in the background and replaces them when its rows are ready. Both
// paths raise `readToken_`, which makes any decoding still under way for an earlier answer stale.
void PeerLibraryPage::received(std::optional<QByteArray> payload, Multipeer::MultipeerWorker::Refusal refusal)
{
    TOLVA_ASSERT_MAIN_THREAD();
    using Refusal = Multipeer::MultipeerWorker::Refusal;
    if (refusal != Refusal::none || !payload) {
        // A library shown until its device went is no longer there to download from.
        ++readToken_;
        // An album row waiting to be opened belongs to the library being taken away, so the wait
        // ends with it.
        albumsPending_ = false;
        pendingAlbum_.reset();
        root_->clear();
        replaceRows({});
        // A missing payload with no refusal ends as unavailable, like any refusal not singled out
        // here.
        setState(refusal == Refusal::declined             ? State::denied
                 : refusal == Refusal::certificateChanged ? State::certificateChanged
                                                          : State::unavailable);
        return;
    }
    // If one payload takes token 3 and the next takes 4 before the first is decoded, both
    // callbacks of the first find 3 unequal to 4 and change nothing.
    const std::uint64_t token = ++readToken_;
    QPointer<PeerLibraryPage> self(this);
    // This task works on its own copy of the token and on the moved bytes. It uses the page only
    // inside the main-queue callbacks, where `self` is tested first, because the page may be
    // destroyed meanwhile.
    inBackground_([self, token, bytes = std::move(*payload)] {
        std::optional<LibraryWirePayload> library;
        // Stays empty if decoding throws, which apply shows as the unreadable state.
        std::optional<Read> read;
        try {
            library = LibraryWirePayload::decode(bytes);
            read = Read{PeerLibraryRows::of(*library)};
        } catch (const SyncDecodingError& error) {
            qCWarning(Log::sync) << "A nearby device's library cannot be read:" << error.what();
        }
        // Counted now because the next statement moves `read` away, and the count is needed again
        // to check the albums.
        const std::size_t albumRows = read ? read->rows.albums.size() : 0;
        VeskKitCore::onMainQueue([self, token, read = std::move(read)]() mutable {
            if (self && token == self->readToken_)
                self->apply(std::move(read));
        });
        if (!library)
            return;
        // The albums its pages open take longer to make than the rows: the list shows first.
        AlbumList albums;
        try {
            albums = library->portableLibrary()->albums();
        } catch (const SyncDecodingError& error) {
            qCWarning(Log::sync) << "A nearby device's albums cannot be read:" << error.what();
        }
        // The album rows follow the payload's album sections, as the library made of it does.
        if (albums.size() != albumRows)
            albums.clear();
        // Sent even when `albums` is empty: albumsArrived also ends the wait of a row opened
        // early, which is then downloaded. It must run after the rows' callback, since apply sets
        // the pending flag that it clears.
        VeskKitCore::onMainQueue([self, token, albums = std::move(albums)]() mutable {
            if (self && token == self->readToken_)
                self->albumsArrived(std::move(albums));
        });
    });
}

void PeerLibraryPage::apply(std::optional<Read> read)
{
    if (!read) {
        setState(State::unreadable);
        return;
    }
    // From here until albumsArrived, an opened album row is remembered rather than acted on. A row
    // remembered from the previous list is forgotten, as its number may now mean another album.
    albumsPending_ = true;
    pendingAlbum_.reset();
    // The root model has to read the counts and copy the playlists before the next line moves the
    // rows out.
    root_->setLibrary(read->rows);
    replaceRows(std::move(read->rows));
    setState(State::listed);
}

void PeerLibraryPage::opened(const QAbstractItemModel* model, const QModelIndex& index)
{
    if (!index.isValid())
        return;
    if (model == root_) {
        // A section's row shows that section; a playlist's row is downloaded, as a song's is.
        const std::optional<PeerLibraryRootModel::Kind> kind = root_->kind(index.row());
        // The playlists heading also falls through to the last branch, where filesAt finds no
        // files for it and download does nothing.
        if (kind == PeerLibraryRootModel::Kind::artists)
            tabs_->setCurrentWidget(artistList_);
        else if (kind == PeerLibraryRootModel::Kind::albums)
            tabs_->setCurrentWidget(albumList_);
        else if (kind == PeerLibraryRootModel::Kind::songs)
            tabs_->setCurrentWidget(songList_);
        else
            download(filesAt(model, index.row()));
        return;
    }
    // The wait applies only when the window can show an album; without `openAlbum_` the row is
    // downloaded at once. Opening a second row during the wait replaces the first, so only the
    // last one opens.
    if (model == albums_ && openAlbum_ && albumsPending_) {
        pendingAlbum_ = index.row(); // opened once the albums are made
        return;
    }
    if (model == albums_)
        openAlbum(index.row());
    else
        download(filesAt(model, index.row()));
}

void PeerLibraryPage::replaceRows(PeerLibraryRows rows)
{
    // Letting go of a large library's rows and albums would hold the GUI thread for frames.
    auto old = std::make_shared<std::pair<PeerLibraryRows, AlbumList>>();
    old->first.artists = artists_->setRows(std::move(rows.artists));
    old->first.albums = albums_->setRows(std::move(rows.albums));
    old->first.songs = songs_->setRows(std::move(rows.songs));
    // Emptied together with the rows: albums are found by row number, so keeping them would let a
    // new row open an album of the previous library.
    old->second = std::exchange(albumEntities_, {});
    // The task takes over the only reference, so the old rows and albums are freed where it runs.
    inBackground_([old = std::move(old)]() mutable { old.reset(); });
}

void PeerLibraryPage::albumsArrived(AlbumList albums)
{
    // The swap leaves the former albums in the parameter, and the next line sends them to the
    // background to be freed.
    std::swap(albumEntities_, albums);
    inBackground_([old = std::make_shared<AlbumList>(std::move(albums))]() mutable { old.reset(); });
    albumsPending_ = false;
    // The exchange clears the remembered row as it is read, so it is opened once. It still fits
    // the list, because apply and a refusal both reset it.
    if (const std::optional<int> row = std::exchange(pendingAlbum_, std::nullopt))
        openAlbum(*row);
}

// Uses the row number as the index into the albums. With 12 rows and 12 albums, row 3 opens
// `albumEntities_[3]`; with no albums, the files of row 3 are downloaded. A row past the end of
// the list does nothing.
void PeerLibraryPage::openAlbum(int row)
{
    const auto entity = static_cast<std::size_t>(row);
    if (openAlbum_ && entity < albumEntities_.size())
        openAlbum_(albumEntities_[entity]);
    else if (row < albums_->rowCount())
        download(filesAt(albums_, row)); // unpaired with the device's albums: downloaded instead
}

// For the root list, a row that is no playlist gives no files. For the others `row` must be within
// the list, as it indexes the rows unchecked, and the cast holds because each model but `root_`
// that the page gives its lists is a PeerRowsModel.
QList<QUrl> PeerLibraryPage::filesAt(const QAbstractItemModel* model, int row) const
{
    if (model == root_) {
        const PeerLibraryRow* playlist = root_->playlist(row);
        return playlist ? playlist->files : QList<QUrl>{};
    }
    return static_cast<const PeerRowsModel*>(model)->rows()[static_cast<std::size_t>(row)].files;
}

// False as well when there is no manager or nothing is browsed. True implies that `peers_` is set,
// which download and requestArtwork rely on.
bool PeerLibraryPage::isBrowsed() const
{
    const auto manager = peers_ ? peers_->manager() : nullptr;
    return manager && manager->browsedPeer() && manager->browsedPeer()->fingerprint == fingerprint_;
}

QList<QUrl> PeerLibraryPage::chosenFiles() const
{
    auto* list = qobject_cast<QListView*>(tabs_->currentWidget());
    if (!list)
        return {};
    const QAbstractItemModel* model = list->model();
    QModelIndexList chosen = list->selectionModel()->selectedIndexes();
    // A selection model returns its indexes in no promised order, so they are sorted to follow the
    // list.
    std::sort(chosen.begin(), chosen.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QList<QUrl> files;
    // Chosen rows can share files, as two playlists holding the same song would. If row 5 holds b
    // and c, and row 2 holds a and b, the result is a, b, c.
    QSet<QUrl> seen;
    for (const QModelIndex& index : chosen)
        for (const QUrl& file : filesAt(model, index.row()))
            if (!seen.contains(file)) {
                seen.insert(file);
                files.push_back(file);
            }
    return files;
}

void PeerLibraryPage::download(const QList<QUrl>& files)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Files are asked of the device whose library is open; after another browse took this one's place,
    // they would be asked of the wrong device.
    if (files.isEmpty())
        return;
    if (!isBrowsed()) {
        Notices::post({Notice::Kind::requestRefused, QStringLiteral("Nothing was downloaded"),
                       QStringLiteral("%1's library is no longer open. Open it again from the sidebar.").arg(name_)});
        return;
    }
    peers_->manager()->requestFiles(files);
}

// Called by the albums model. Unlike download it gives up without a notice, since the user did not
// ask for this directly. The answer is matched by its URL, not by row, because the rows may have
// been replaced by the time it comes.
void PeerLibraryPage::requestArtwork(const QUrl& artwork)
{
    if (!isBrowsed())
        return;
    QPointer<PeerLibraryPage> self(this);
    peers_->manager()->requestArtworkImage(artwork, [self, artwork](std::optional<QImage> image) {
        if (self)
            self->albums_->setArtwork(artwork, image);
    });
}

// The button depends on the state, the tab shown and the selection, so it is worked out again when
// one of them changes.
void PeerLibraryPage::updateDownload()
{
    download_->setEnabled(state_ == State::listed && !chosenFiles().isEmpty());
}

void PeerLibraryPage::setState(State state)
{
    // Set before anything else, because hideRetryForAWhile and updateDownload read `state_` and
    // not the argument.
    state_ = state;
    switch (state) {
    case State::loading:
        // With a code, the text has three parts set apart by blank lines: the loading line, the
        // sentence naming the device, and the code itself.
        stateLabel_->setText(code_.isEmpty() ? connectionsText("Connections.Browse.Loading")
                                             : connectionsText("Connections.Browse.Loading") + QStringLiteral("\n\n") +
                                                   connectionsText("Connections.Browse.Code").arg(name_) + QStringLiteral("\n\n") + code_);
        break;
    case State::listed:
        stateLabel_->clear();
        break;
    case State::unavailable:
        // A device no longer listed is not named: its name was only ever shown while it was trusted.
        stateLabel_->setText(name_.isEmpty() ? connectionsText("Connections.Unreachable.Title")
                                             : connectionsText("Connections.Unreachable.Message").arg(name_));
        break;
    case State::denied:
        stateLabel_->setText(connectionsText("Connections.Browse.Denied").arg(name_));
        break;
    case State::certificateChanged:
        stateLabel_->setText(connectionsText("Connections.Browse.CertificateChanged").arg(name_));
        break;
    case State::unreadable:
        stateLabel_->setText(connectionsText("Connections.Browse.Unreadable").arg(name_));
        break;
    }
    stateLabel_->setVisible(state != State::listed);
    standing_->setVisible(state == State::listed && !standing_->text().isEmpty());
    hideRetryForAWhile();
    // A page that ended without the library (declined, refused, gone, unreadable) is made anew when its device is
    // chosen again, which asks again.
    setProperty(PageRoutes::renewOnShowProperty, state != State::loading && state != State::listed);
    tabs_->setVisible(state == State::listed);
    download_->setVisible(state == State::listed);
    updateDownload();
}

void PeerLibraryPage::hideRetryForAWhile()
{
    // Every change of the placeholder hides "Try Again" for a while, so a tap meant for what stood there
    // before does not ask again. A changed certificate is refused at once however often it is asked.
    retry_->hide();
    // Raised before the early return, so that a listed page also cancels a reveal still under way.
    // If loading takes token 1 and a refusal soon after takes 2, the first timer finds 2 and
    // leaves the button hidden, and the second shows it. Loading counts too, so a browse that gets
    // no answer can be asked again.
    const std::uint64_t token = ++retryToken_;
    if (state_ == State::listed || state_ == State::certificateChanged)
        return;
    QPointer<PeerLibraryPage> self(this);
    VeskKitCore::delay(retryDelay, [self, token] {
        if (self && self->retryToken_ == token && self->state_ != State::listed)
            self->retry_->show();
    });
}

// A null card is ignored. Each card goes in at index 1, so a second one would stand above the
// first.
void PeerLibraryPage::setSyncCard(QWidget* card)
{
    // Below the title row, above the listing.
    if (auto* column = qobject_cast<QVBoxLayout*>(layout()); column && card)
        column->insertWidget(1, card);
}

} // namespace Tolva
