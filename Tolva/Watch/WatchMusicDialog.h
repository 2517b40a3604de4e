#pragma once

#include "WatchTransfer/Sync/WatchSyncSelection.h"

#include <QDialog>
#include <QString>

#include <array>
#include <utility>
#include <vector>

class QButtonGroup;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace Tolva {

// Chooses what goes to the watch: the whole library or some playlists, and how much room it may take,
// one of four limits. GUI thread.
class WatchMusicDialog final : public QDialog {
public:
    static constexpr std::array<qint64, 4> capacityChoicesMB{512, 1024, 2048, 4096};

    // `playlists`: (identifier, name) of the user's playlists in their order.
    WatchMusicDialog(const WatchSyncSelection& current, const std::vector<std::pair<QString, QString>>& playlists,
                     QWidget* parent);

    // The playlists keep the order the list shows them in: a chosen playlist that no longer exists is
    // not among them.
    WatchSyncSelection chosen() const;

    // The limit offered for a stored one: the largest choice not above it, and never below the smallest.
    static qint64 capacityChoiceFor(qint64 storedMB);
    // The text of a limit: its bytes (1,000,000 a megabyte) in the locale's words.
    static QString capacityText(qint64 megabytes);

    QListWidget* playlistList() const { return playlistList_; }
    QPushButton* saveButton() const { return save_; }

private:
    // Saving playlists with none ticked would send nothing: only a real choice is saved.
    void updateSave();

    QRadioButton* wholeLibrary_ = nullptr;
    QRadioButton* somePlaylists_ = nullptr;
    QListWidget* playlistList_ = nullptr;
    QButtonGroup* capacity_ = nullptr;
    QPushButton* save_ = nullptr;
};

} // namespace Tolva
