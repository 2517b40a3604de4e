#include "Tolva/Nearby/PeerLibraryPage.h"

#include "Tolva/Nearby/NearbySidebarPeers.h"

#include "TolvaCore/Library/Export/LibraryWirePayload.h"
#include "TolvaCore/Nearby/Transport/MultipeerManager.h"
#include "TolvaKernel/Sync/SyncJson.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QStringListModel>
#include <QVBoxLayout>

namespace Tolva {

namespace {

QString connectionsText(const char* key)
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QStringLiteral("Multipeer"));
}

// The rows of a library as another device sent it: visible songs, in the order it sorted them.
QStringList songLines(const LibraryWirePayload& library)
{
    QStringList lines;
    for (const auto& section : library.sortedSongs)
        for (const SongWireEntry& song : section) {
            if (song.isHidden)
                continue;
            const QString title = song.title.value_or(QString());
            const QString artist = song.artistName.value_or(QString());
            lines << (artist.isEmpty() ? title : title + QStringLiteral(" — ") + artist);
        }
    return lines;
}

} // namespace

PeerLibraryPage::PeerLibraryPage(QString fingerprint, std::shared_ptr<NearbySidebarPeers> peers,
                                 std::function<void(std::function<void()>)> inBackground, QWidget* parent)
    : QWidget(parent), fingerprint_(std::move(fingerprint)), peers_(std::move(peers)), inBackground_(std::move(inBackground)),
      stateLabel_(new QLabel(this)), list_(new QListView(this)), songs_(new QStringListModel(this))
{
    TOLVA_ASSERT_MAIN_THREAD();
    setObjectName(QStringLiteral("peerLibrary"));
    if (!inBackground_)
        inBackground_ = &VeskKitCore::inBackground;
    // A device's name is its own choice: shown, never read as markup.
    stateLabel_->setTextFormat(Qt::PlainText);
    stateLabel_->setWordWrap(true);
    stateLabel_->setAlignment(Qt::AlignCenter);
    list_->setModel(songs_);
    list_->setUniformItemSizes(true);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(stateLabel_);
    layout->addWidget(list_, 1);

    const auto manager = peers_ ? peers_->manager() : nullptr;
    const auto peer = peers_ ? peers_->trustedPeer(fingerprint_) : std::nullopt;
    if (peer) {
        name_ = peer->displayName;
        setWindowTitle(name_);
    }
    if (!manager || !peer) {
        setState(State::unavailable);
        return;
    }
    setState(State::loading);
    asked_ = true;
    QPointer<PeerLibraryPage> self(this);
    manager->browseLibrary(*peer, [self](std::optional<QByteArray> payload, bool denied) {
        if (self)
            self->received(std::move(payload), denied);
    });
}

PeerLibraryPage::~PeerLibraryPage()
{
    if (!asked_)
        return;
    // Leaving the page leaves the device's library, unless another browse took its place.
    const auto manager = peers_->manager();
    if (manager && manager->browsedPeer() && manager->browsedPeer()->fingerprint == fingerprint_)
        manager->stopBrowsing();
}

void PeerLibraryPage::received(std::optional<QByteArray> payload, bool denied)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (denied || !payload) {
        setState(denied ? State::denied : State::unavailable);
        return;
    }
    const std::uint64_t token = ++readToken_;
    QPointer<PeerLibraryPage> self(this);
    inBackground_([self, token, bytes = std::move(*payload)] {
        std::optional<QStringList> rows;
        try {
            rows = songLines(LibraryWirePayload::decode(bytes));
        } catch (const SyncDecodingError& error) {
            qCWarning(Log::sync) << "A nearby device's library cannot be read:" << error.what();
        }
        VeskKitCore::onMainQueue([self, token, rows = std::move(rows)] {
            if (self && token == self->readToken_)
                self->apply(rows);
        });
    });
}

void PeerLibraryPage::apply(std::optional<QStringList> rows)
{
    if (!rows) {
        setState(State::unreadable);
        return;
    }
    songs_->setStringList(*rows);
    setState(State::listed);
}

void PeerLibraryPage::setState(State state)
{
    state_ = state;
    switch (state) {
    case State::loading:
        stateLabel_->setText(connectionsText("Connections.Browse.Loading"));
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
    case State::unreadable:
        stateLabel_->setText(connectionsText("Connections.Browse.Unreadable").arg(name_));
        break;
    }
    stateLabel_->setVisible(state != State::listed);
    list_->setVisible(state == State::listed);
}

} // namespace Tolva
