#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>
#include <QWidget>

#include "TolvaCore/Nearby/Transport/MultipeerWorker.h"
#include "TolvaModel/Entities/EntityPointers.h"


#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QAbstractItemModel;
class QLabel;
class QListView;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace VeskKitCore {
class Menu;
}

namespace Tolva {

class NearbySidebarPeers;
class PeerLibraryRootModel;
class PeerRowsModel;
struct PeerLibraryRows;

// A nearby device's library, opened from its row in the sidebar: asks the device for it as it is made,
// reads what arrives off the GUI thread and lists first its artists, albums and songs with their counts
// and its playlists, and beside them its artists, its albums, with their artwork as they come into view,
// and its songs; a section's row of the first list shows that section. Until the library is listed a
// placeholder says why, and "Try Again" asks again, offered only a while after the placeholder last
// changed so a tap meant for something else cannot ask twice. A paired or trusted device's standing heads
// the list, and its menu (the window's, for that device) stands beside its name. Chosen rows are downloaded from the device into this library, after the user confirms
// the import; so is a song opened with a double click or Return, while an album opened so shows as its
// own page (when the window can show one; else it is downloaded too). Only a device still paired or trusted is
// asked, and only while this page's device is the one browsed. The list follows the device's library as
// it changes, and is taken away when the device goes. The browse ends with the page. GUI thread.
class PeerLibraryPage : public QWidget {
    Q_OBJECT
public:
    // certificateChanged: the device refused this one, whose certificate is not the one it pinned.
    enum class State { loading, listed, unavailable, denied, certificateChanged, unreadable };

    // The device's menu as the window makes it; none or an empty menu: no menu button.
    using DeviceMenu = std::function<std::shared_ptr<VeskKitCore::Menu>()>;
    static constexpr double retryDelay = 4.2;

    PeerLibraryPage(QString fingerprint, std::shared_ptr<NearbySidebarPeers> peers,
                    std::function<void(std::function<void()>)> inBackground,
                    std::function<void(const AlbumPtr&)> openAlbum = {}, DeviceMenu deviceMenu = {}, QWidget* parent = nullptr);
    ~PeerLibraryPage() override;

    State state() const { return state_; }
    // One row a song: its title, and its artist after a dash when it has one. Albums likewise.
    PeerRowsModel* songs() const { return songs_; }
    PeerRowsModel* albums() const { return albums_; }
    PeerRowsModel* artists() const { return artists_; }
    PeerLibraryRootModel* root() const { return root_; }
    QListView* rootList() const { return rootList_; }
    QListView* artistList() const { return artistList_; }
    QListView* songList() const { return songList_; }
    QListView* albumList() const { return albumList_; }
    QPushButton* retryButton() const { return retry_; }
    QLabel* standing() const { return standing_; }
    QToolButton* menuButton() const { return menuButton_; }
    QTabWidget* tabs() const { return tabs_; }
    QPushButton* downloadButton() const { return download_; }
    QLabel* stateLabel() const { return stateLabel_; }

    // The files of the rows chosen in the list shown, in row order, each once.
    QList<QUrl> chosenFiles() const;
    // Asks the device for them; nothing when none, or when another device's library is open now.
    void download(const QList<QUrl>& files);
    // The card on syncing with the device, under the heading; the page owns it.
    void setSyncCard(QWidget* card);

private:
    struct Read;
    void ask();
    void received(std::optional<QByteArray> payload, Multipeer::MultipeerWorker::Refusal refusal);
    void apply(std::optional<Read> read);
    void albumsArrived(AlbumList albums);
    void replaceRows(PeerLibraryRows rows);
    void openAlbum(int row);
    void opened(const QAbstractItemModel* model, const QModelIndex& index);
    QList<QUrl> filesAt(const QAbstractItemModel* model, int row) const;
    void setState(State state);
    void hideRetryForAWhile();
    void peerStatusChanged();
    void requestArtwork(const QUrl& artwork);
    bool isBrowsed() const;
    void updateDownload();
    QListView* makeList(QAbstractItemModel* model);

    QString fingerprint_;
    QString code_; // the code the other user compares before sharing; empty when not asked
    QString name_;
    std::shared_ptr<NearbySidebarPeers> peers_;
    std::function<void(std::function<void()>)> inBackground_;
    std::function<void(const AlbumPtr&)> openAlbum_;
    DeviceMenu deviceMenu_;
    AlbumList albumEntities_; // one a row of `albums_`, or none when they could not be paired
    bool albumsPending_ = false;     // rows listed, their albums still being made
    std::optional<int> pendingAlbum_; // the album row opened before they were
    QLabel* heading_;
    QToolButton* menuButton_;
    QLabel* stateLabel_;
    QPushButton* retry_;
    QLabel* standing_; // "Paired" or "Trusted"
    PeerLibraryRootModel* root_;
    PeerRowsModel* artists_;
    PeerRowsModel* albums_;
    PeerRowsModel* songs_;
    QListView* rootList_;
    QListView* artistList_;
    QListView* albumList_;
    QListView* songList_;
    QTabWidget* tabs_;
    QPushButton* download_;
    State state_ = State::loading;
    std::optional<std::uint64_t> browse_; // the browse this page began, if it asked
    std::uint64_t readToken_ = 0;
    std::uint64_t retryToken_ = 0; // the reveal of "Try Again" that may still run
};

} // namespace Tolva
