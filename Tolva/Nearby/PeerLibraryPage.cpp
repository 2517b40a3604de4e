#include "Tolva/Nearby/PeerLibraryPage.h"

#include "Tolva/Window/PaneStacks.h"

#include "Tolva/Nearby/NearbySidebarPeers.h"
#include "Tolva/Nearby/PeerLibraryRows.h"
#include "Tolva/Nearby/PeerRowsModel.h"

#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Library/Export/LibraryWirePayload.h"
#include "TolvaCore/Nearby/Transport/MultipeerManager.h"
#include "TolvaKernel/Sync/SyncJson.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QFont>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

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

} // namespace

struct PeerLibraryPage::Read {
    PeerLibraryRows rows;
    AlbumList albums;
};

PeerLibraryPage::PeerLibraryPage(QString fingerprint, std::shared_ptr<NearbySidebarPeers> peers,
                                 std::function<void(std::function<void()>)> inBackground,
                                 std::function<void(const AlbumPtr&)> openAlbum, QWidget* parent)
    : QWidget(parent), fingerprint_(std::move(fingerprint)), peers_(std::move(peers)), inBackground_(std::move(inBackground)),
      openAlbum_(std::move(openAlbum)), heading_(new QLabel(this)), stateLabel_(new QLabel(this)),
      albums_(new PeerRowsModel([this](const QUrl& artwork) { requestArtwork(artwork); }, this)),
      songs_(new PeerRowsModel({}, this)), albumList_(makeList(albums_)), songList_(makeList(songs_)),
      tabs_(new QTabWidget(this)), download_(new QPushButton(connectionsText("Connections.Browse.Download"), this))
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
    stateLabel_->setTextFormat(Qt::PlainText);
    stateLabel_->setWordWrap(true);
    stateLabel_->setAlignment(Qt::AlignCenter);
    albumList_->setIconSize(QSize(PeerRowsModel::artworkSide, PeerRowsModel::artworkSide));
    tabs_->addTab(albumList_, libraryText("Albums"));
    tabs_->addTab(songList_, libraryText("Songs"));
    connect(tabs_, &QTabWidget::currentChanged, this, &PeerLibraryPage::updateDownload);
    connect(download_, &QPushButton::clicked, this, [this] { download(chosenFiles()); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading_);
    layout->addWidget(stateLabel_);
    layout->addWidget(tabs_, 1);
    layout->addWidget(download_, 0, Qt::AlignRight);

    const auto manager = peers_ ? peers_->manager() : nullptr;
    const auto peer = peers_ ? peers_->listedPeer(fingerprint_) : std::nullopt;
    if (peer) {
        name_ = peer->displayName;
        setWindowTitle(name_);
        heading_->setText(name_);
        heading_->setVisible(!name_.isEmpty());
    }
    if (!manager || !peer) {
        setState(State::unavailable);
        return;
    }
    // A device that neither pairs with nor trusts this one asks its user, who compares this code.
    if (manager->status(*peer) == Multipeer::Status::none)
        code_ = manager->pairingCode(*peer);
    setState(State::loading);
    QPointer<PeerLibraryPage> self(this);
    browse_ = manager->browseLibrary(*peer, [self](std::optional<QByteArray> payload, Multipeer::MultipeerWorker::Refusal refusal) {
        if (self)
            self->received(std::move(payload), refusal);
    });
}

QListView* PeerLibraryPage::makeList(PeerRowsModel* model)
{
    auto* list = new QListView(this);
    list->setModel(model);
    list->setUniformItemSizes(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &PeerLibraryPage::updateDownload);
    // A double click or Return.
    connect(list, &QListView::activated, this, [this, model](const QModelIndex& index) { opened(model, index); });
    return list;
}

PeerLibraryPage::~PeerLibraryPage()
{
    if (!browse_)
        return;
    // Leaving the page leaves the device's library, unless another browse took its place: a page made anew
    // for the same device asks before the old one goes, and its browse must outlive the old page.
    const auto manager = peers_->manager();
    if (manager && manager->isCurrentBrowse(*browse_))
        manager->stopBrowsing();
}

void PeerLibraryPage::received(std::optional<QByteArray> payload, Multipeer::MultipeerWorker::Refusal refusal)
{
    TOLVA_ASSERT_MAIN_THREAD();
    using Refusal = Multipeer::MultipeerWorker::Refusal;
    if (refusal != Refusal::none || !payload) {
        // A library shown until its device went is no longer there to download from.
        ++readToken_;
        albumEntities_.clear();
        albums_->setRows({});
        songs_->setRows({});
        setState(refusal == Refusal::declined             ? State::denied
                 : refusal == Refusal::certificateChanged ? State::certificateChanged
                                                          : State::unavailable);
        return;
    }
    const std::uint64_t token = ++readToken_;
    QPointer<PeerLibraryPage> self(this);
    inBackground_([self, token, bytes = std::move(*payload)] {
        std::optional<Read> read;
        try {
            const LibraryWirePayload library = LibraryWirePayload::decode(bytes);
            read = Read{PeerLibraryRows::of(library), library.portableLibrary()->albums()};
            // The album rows follow the payload's album sections, as the library made of it does.
            if (read->albums.size() != read->rows.albums.size())
                read->albums.clear();
        } catch (const SyncDecodingError& error) {
            qCWarning(Log::sync) << "A nearby device's library cannot be read:" << error.what();
        }
        VeskKitCore::onMainQueue([self, token, read = std::move(read)]() mutable {
            if (self && token == self->readToken_)
                self->apply(std::move(read));
        });
    });
}

void PeerLibraryPage::apply(std::optional<Read> read)
{
    if (!read) {
        setState(State::unreadable);
        return;
    }
    albumEntities_ = std::move(read->albums);
    albums_->setRows(std::move(read->rows.albums));
    songs_->setRows(std::move(read->rows.songs));
    setState(State::listed);
}

void PeerLibraryPage::opened(PeerRowsModel* model, const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const auto row = static_cast<std::size_t>(index.row());
    if (model == albums_ && openAlbum_ && row < albumEntities_.size()) {
        openAlbum_(albumEntities_[row]);
        return;
    }
    download(model->rows()[row].files);
}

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
    const auto* model = static_cast<const PeerRowsModel*>(list->model());
    QModelIndexList chosen = list->selectionModel()->selectedIndexes();
    std::sort(chosen.begin(), chosen.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QList<QUrl> files;
    QSet<QUrl> seen;
    for (const QModelIndex& index : chosen)
        for (const QUrl& file : model->rows()[static_cast<std::size_t>(index.row())].files)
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

void PeerLibraryPage::updateDownload()
{
    download_->setEnabled(state_ == State::listed && !chosenFiles().isEmpty());
}

void PeerLibraryPage::setState(State state)
{
    state_ = state;
    switch (state) {
    case State::loading:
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
    // A page that ended without the library (declined, refused, gone, unreadable) is made anew when its device is
    // chosen again, which asks again.
    setProperty(PaneStacks::renewOnShowProperty, state != State::loading && state != State::listed);
    tabs_->setVisible(state == State::listed);
    download_->setVisible(state == State::listed);
    updateDownload();
}

void PeerLibraryPage::setSyncCard(QWidget* card)
{
    if (auto* column = qobject_cast<QVBoxLayout*>(layout()); column && card)
        column->insertWidget(column->indexOf(heading_) + 1, card);
}

} // namespace Tolva
