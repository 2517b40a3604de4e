#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QDialog>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace Tolva {

class Library;
class UserPlaylist;

// Adds a fixed list of songs to the user playlists marked in a list, or to one made from the sheet,
// when the user confirms with Done. Playlists are marked by identifier, so one removed or moved
// meanwhile is skipped, never confused with another. Playlists are read off the GUI thread.
class AddToPlaylistSheet : public QDialog {
    Q_OBJECT
public:
    struct Actions {
        // Adds the songs to the playlists in marking order (asks about songs already there). None: nothing is added.
        std::function<void(const SongList&, const std::vector<std::shared_ptr<UserPlaylist>>&)> add;
        // Asks for a new playlist's name; answers whether one was made. None: none is made.
        std::function<void(std::function<void(bool created)>)> promptNewPlaylist;
        std::function<void(std::function<void()>)> inBackground;
    };

    AddToPlaylistSheet(SongList songs, std::weak_ptr<Library> library, Actions actions, QWidget* parent = nullptr);
    ~AddToPlaylistSheet() override;

    // The user playlists again (they changed).
    void reload();
    // Marks or unmarks the playlist of a row; the last row makes a new playlist.
    void activateRow(int row);
    // Done: the songs go to the marked playlists that still exist, in marking order.
    void save();

    QListWidget* list() const { return list_; }
    QPushButton* doneButton() const { return done_; }
    const QStringList& marked() const { return marked_; }

private:
    void install(std::vector<std::shared_ptr<UserPlaylist>> playlists, QStringList subtitles);
    void updateSelectionState();

    SongList songs_;
    std::weak_ptr<Library> library_;
    Actions actions_;
    QListWidget* list_;
    QPushButton* done_;
    std::vector<std::shared_ptr<UserPlaylist>> playlists_;
    QStringList marked_; // identifiers, in marking order
    bool needsMarkingNewPlaylist_ = false;
    std::uint64_t loadToken_ = 0;
};

} // namespace Tolva
