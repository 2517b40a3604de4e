#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace Tolva {

class Library;

// Lists the playlists of the system music library that the library knows and copies the one picked into
// the library as a user playlist of the same name. This platform has no system music library (its layer
// answers "unavailable"), so the list is empty and its header says there are none. The playlists are
// read off the GUI thread on opening and on every change of the library's playlists, only the newest read
// shown; a pick copies the playlist of that read, never one found again by position. GUI thread.
class CopyExternalPlaylistSheet : public QDialog {
    Q_OBJECT
public:
    struct Actions {
        // Any thread: the system-library playlists, in the library's order. None: the library's.
        std::function<PlaylistList()> readPlaylists;
        // Appends a user playlist of the same name and songs. None: nothing is copied.
        std::function<void(const PlaylistPtr&)> copy;
        // Runs before the copy, when the sheet was opened from another sheet that marks the copy.
        std::function<void()> picked;
        std::function<void(std::function<void()>)> inBackground;
    };

    // Opened alone it offers Cancel; opened from another sheet, going back is that sheet's.
    CopyExternalPlaylistSheet(std::weak_ptr<Library> library, Actions actions, bool presentedAlone, QWidget* parent = nullptr);
    ~CopyExternalPlaylistSheet() override;

    void reload();
    // Copies the playlist of the row and closes the sheet.
    void activateRow(int row);

    QListWidget* list() const { return list_; }
    QLabel* header() const { return header_; }
    // None when the sheet was opened from another.
    QPushButton* cancelButton() const { return cancel_; }

private:
    void install(PlaylistList playlists, const QStringList& subtitles);

    Actions actions_;
    QLabel* header_;
    QListWidget* list_;
    QPushButton* cancel_ = nullptr;
    PlaylistList playlists_;
    std::uint64_t loadToken_ = 0;
};

} // namespace Tolva
