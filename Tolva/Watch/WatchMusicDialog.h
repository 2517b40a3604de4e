#pragma once

#include "WatchTransfer/Sync/WatchSyncSelection.h"

#include <QDialog>
#include <QString>

#include <utility>
#include <vector>

class QListWidget;
class QRadioButton;
class QSpinBox;

namespace Tolva {

// Chooses what goes to the watch: the whole library or some playlists, and how much room it may take.
class WatchMusicDialog final : public QDialog {
public:
    // `playlists`: (identifier, name) of the user's playlists in their order.
    WatchMusicDialog(const WatchSyncSelection& current, const std::vector<std::pair<QString, QString>>& playlists,
                     QWidget* parent);

    // The playlists keep the order the list shows them in.
    WatchSyncSelection chosen() const;

private:
    QRadioButton* wholeLibrary_ = nullptr;
    QRadioButton* somePlaylists_ = nullptr;
    QListWidget* playlistList_ = nullptr;
    QSpinBox* capacity_ = nullptr;
};

} // namespace Tolva
