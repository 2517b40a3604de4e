/*
 * Shows a card listing the nearby devices and a folder choice as sources to restore from. The
 * peers are copied from the peer source at construction and again at each announced change, and
 * every copy is followed by a full rebuild of the rows. A chosen row is resolved through the data
 * stored on it, then handed to the folder or the peer callback.
 */
#include "Tolva/Shell/RestoreSourcePicker.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

namespace Tolva {

namespace {

constexpr int peerRole = Qt::UserRole + 1;   // the device's fingerprint
constexpr int folderRole = Qt::UserRole + 2; // the folder row
constexpr int rowSpacing = 4;

} // namespace

SearchingForTolvasViewController::SearchingForTolvasViewController(PeerSource discoveredPeers, Multipeer::NearbyEvents* events,
                                                                   QWidget* parent)
    : CardModalViewController(new QWidget, parent), peerSource_(std::move(discoveredPeers))
{
    // Read before configureSections, which ends by building rows from peers_.
    if (peerSource_)
        peers_ = peerSource_();
    titleLabel_ = new QLabel;
    explainerLabel_ = new QLabel;
    spinner_ = new QProgressBar;
    tableView_ = new QListWidget;
    setCardCornerRadius(cornerRadius);
    configureSections();
    // Without an events object, no announcement refreshes the list.
    if (events)
        connect(events, &Multipeer::NearbyEvents::peerListChanged, this, &SearchingForTolvasViewController::refreshPeers);
}

void SearchingForTolvasViewController::configureSections()
{
    QWidget* content = contentView();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);

    auto* heading = new QHBoxLayout;
    titleLabel_->setTextFormat(Qt::PlainText);
    titleLabel_->setText(VeskKitCore::localizedString("Restore.Search.Title", "Import"));
    QFont titleFont = titleLabel_->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleLabel_->setFont(titleFont);
    spinner_->setRange(0, 0); // a busy indicator while devices are looked for
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(48, 6);
    heading->addWidget(titleLabel_, 1);
    heading->addWidget(spinner_, 0, Qt::AlignVCenter);
    layout->addLayout(heading);

    explainerLabel_->setTextFormat(Qt::PlainText);
    explainerLabel_->setWordWrap(true);
    explainerLabel_->setText(VeskKitCore::localizedString("Restore.Search.Explainer", "Import"));
    layout->addWidget(explainerLabel_);

    tableView_->setFrameShape(QFrame::NoFrame);
    tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView_->setSpacing(rowSpacing); // a device's two lines read as one row
    // The click serves the pointer and the activation serves the Return key, both ending in the
    // same method.
    connect(tableView_, &QListWidget::itemClicked, this, &SearchingForTolvasViewController::rowChosen);
    connect(tableView_, &QListWidget::itemActivated, this, &SearchingForTolvasViewController::rowChosen);
    layout->addWidget(tableView_);
    // Comes last because it fills and measures the list set up above.
    reloadRows();
}

void SearchingForTolvasViewController::refreshPeers()
{
    if (peerSource_)
        peers_ = peerSource_();
    reloadRows();
}

// With two devices the rows are header 0, devices 1 and 2, folder 3 and system library 4, so row 1
// becomes current. With none, the header is left out and the folder is row 0.
void SearchingForTolvasViewController::reloadRows()
{
    tableView_->clear();
    if (!peers_.empty()) {
        auto* header = new QListWidgetItem(VeskKitCore::localizedString("Restore.Search.NearbyHeader", "Import"), tableView_);
        header->setFlags(Qt::NoItemFlags);
        for (const Multipeer::Peer& peer : peers_) {
            // The name is the device's own choosing: shown as it is, never as markup.
            const QString kind = peer.deviceType.isEmpty() ? QString() : QStringLiteral("\n") + peer.deviceType;
            auto* row = new QListWidgetItem(peer.displayName + kind, tableView_);
            row->setData(peerRole, peer.fingerprint);
            row->setToolTip(peer.displayName);
        }
    }
    auto* folder = new QListWidgetItem(VeskKitCore::localizedString("Restore.Search.Folder", "Import"), tableView_);
    folder->setData(folderRole, true);
    auto* system = new QListWidgetItem(VeskKitCore::localizedString("Restore.Search.SystemLibrary", "Import"), tableView_);
    system->setFlags(Qt::NoItemFlags); // there is no system music library here
    // Return chooses the first row that can be chosen, arrows move between them.
    tableView_->setCurrentRow(peers_.empty() ? 0 : 1, QItemSelectionModel::NoUpdate);
    // The list's height follows its rows up to a bound, and scrolls beyond it.
    int height = 2 * tableView_->frameWidth();
    // The spacing lies on both sides of a row: three rows of 20 pixels take 3 × (20 + 2 × 4) = 84,
    // plus the frame. The minimum of 1 guards against the -1 Qt gives when it has no hint.
    for (int row = 0; row < tableView_->count(); ++row)
        height += std::max(tableView_->sizeHintForRow(row), 1) + 2 * rowSpacing;
    tableView_->setFixedHeight(std::min(height, maximumListHeight));
    // Called once the new height is set, so a measurement of the content made now includes it.
    contentSizeDidChange();
}

void SearchingForTolvasViewController::rowChosen(QListWidgetItem* item)
{
    if (!item)
        return;
    // The choice acts at once, so no row stays highlighted afterwards.
    tableView_->clearSelection();
    if (item->data(folderRole).toBool()) {
        if (onSelectFolder)
            onSelectFolder();
        return;
    }
    // The header and the system library row carry neither role, so their fingerprint is empty and
    // nothing happens.
    const QString fingerprint = item->data(peerRole).toString();
    if (fingerprint.isEmpty() || !onSelectPeer)
        return;
    // The row keeps only the fingerprint, since a refresh replaces peers_. The first match is
    // passed on, and a device no longer in the list is ignored.
    for (const Multipeer::Peer& peer : peers_)
        if (peer.fingerprint == fingerprint)
            return onSelectPeer(peer);
}

} // namespace Tolva
