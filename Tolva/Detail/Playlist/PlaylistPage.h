#pragma once

#include "Tolva/Detail/DetailContext.h"
#include "Tolva/Detail/DetailSongRow.h"

#include "TolvaUI/Theme/Theme.h"

#include <QWidget>

#include <cstdint>
#include <memory>

class QLabel;
class QMimeData;
class QStackedWidget;
class QToolButton;

namespace Tolva {

class Coalescer;
class DetailSongList;
class DetailSongsModel;
class LibraryMenuButton;
class PlaylistViewModes;
struct PlaylistModeContent;

// One playlist: its songs under a header that counts them and their time, with play, shuffle, select
// and more buttons. Songs are read off the GUI thread from the playlist's stored references and read
// again on every change of the library or of the playlists (not while the user picks rows); only the
// newest read is shown. A user playlist takes edits: rows removed (by the reference each shows), moved
// (in its own order only) and songs dropped in (appended when the view is sorted). State lives on the
// GUI thread.
// A nearby device's playlist (the context names the device) is read only: its rows offer the device's
// files, songs this library has carry a check mark, read again off the GUI thread after a burst of
// library changes, once.
class PlaylistPage : public QWidget, public CustomThemable {
    Q_OBJECT
public:
    // A device's playlist reads the library's songs for its check marks at most this often (seconds).
    static constexpr double checksRereadDelay = 1.0;

    PlaylistPage(PlaylistPtr playlist, DetailContext context, QWidget* parent = nullptr);
    ~PlaylistPage() override;

    const PlaylistPtr& playlist() const { return playlist_; }
    DetailSongList* list() const { return list_; }
    DetailSongsModel* model() const { return model_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* headerLabel() const { return header_; }
    QLabel* emptyState() const { return empty_; }
    QToolButton* playButton() const { return playButton_; }
    QToolButton* shuffleButton() const { return shuffleButton_; }
    QToolButton* selectButton() const { return selectButton_; }
    LibraryMenuButton* menuButton() const { return menuButton_; }
    PlaylistViewModes* viewModes() const { return modes_; }

    void reload();
    bool isSelecting() const { return selecting_; }
    void setSelecting(bool selecting);
    SongList selectedSongs() const;
    // The more button's menu: the selection's when rows are picked, else the playlist's.
    std::shared_ptr<VeskKitCore::Menu> moreMenu() const;
    std::shared_ptr<VeskKitCore::Menu> rowMenu(int row) const;
    void play(bool shuffled);
    // A device's playlist: asks for the row's file; the user is told when no device is browsed any more.
    void downloadRow(int row);
    // Removes the rows' own references from a user playlist (the Delete key).
    void removeRows(const std::vector<int>& rows);
    // A drop before a row (-1: after the last); answers whether it is taken.
    bool drop(const QMimeData* data, int row, bool perform);

    void themeDidChange() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Shown, the page's playlist is the one the menu bar's playlist commands act on; hidden, it lets go
    // of it unless another page has taken over.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void apply(DetailSongRows rows, const PlaylistModeContent& modes);
    void updateSelectionState();
    void updateEmptyState();
    void moveRows(int beforeRow);

    PlaylistPtr playlist_;
    DetailContext context_;
    DetailSongsModel* model_;
    QLabel* title_;
    QLabel* header_;
    QLabel* empty_;
    QToolButton* selectButton_;
    QToolButton* playButton_;
    QToolButton* shuffleButton_;
    LibraryMenuButton* menuButton_;
    DetailSongList* list_;
    PlaylistViewModes* modes_;
    bool selecting_ = false;
    std::unique_ptr<Coalescer> checksReread_; // a device's playlist only
    std::uint64_t loadToken_ = 0;
};

} // namespace Tolva
