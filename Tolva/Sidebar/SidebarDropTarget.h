#pragma once

#include "Tolva/Sidebar/SidebarDrop.h"
#include "Tolva/Sidebar/SidebarModel.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAbstractItemView;
class QEvent;
class QMimeData;
class QPoint;
class QTimer;

namespace Tolva {

class Library;
class LibraryActions;
class PlaylistsHelper;
class SidebarPeerSource;

// A list of sidebar rows as a drop target: user playlists and utility lists dragged within it are put in
// order among their own kind; songs dragged from the program's lists drop on the rows that take them
// (read off the GUI thread first), and a drag resting on a playlist that takes them opens it after a
// moment. Files from elsewhere are left to the window's import. The list's viewport hands its drag events
// to `handle`. GUI thread.
class SidebarDropTarget : public QObject {
    Q_OBJECT
public:
    using InBackground = std::function<void(std::function<void()>)>;

    SidebarDropTarget(QAbstractItemView* view, const SidebarModel* model, std::weak_ptr<Library> library, InBackground inBackground,
                      QObject* parent = nullptr);

    // The library's playlists (edited through `playlists`) and likes (through `likes`), and the devices
    // `peers` gives (read at the drop), do the drops.
    static SidebarDrop::Actions libraryActions(std::weak_ptr<Library> library, std::weak_ptr<PlaylistsHelper> playlists,
                                               std::weak_ptr<LibraryActions> likes,
                                               std::function<std::shared_ptr<SidebarPeerSource>()> peers);

    void setActions(SidebarDrop::Actions actions) { actions_ = std::move(actions); }
    const SidebarDrop::Actions& actions() const { return actions_; }
    // Told the key of the row a drag rested on.
    void setSpringOpen(std::function<void(const QString& key)> open) { springOpen_ = std::move(open); }

    // True when the event was a drag this target used (accepted or refused).
    bool handle(QEvent* event);
    // Songs dropped on the row under the point (in the viewport); true when the row takes them.
    bool dropSongs(const QPoint& position, const QStringList& identifiers);
    // Where a user playlist or utility list dragged to the point goes in its group; none where it cannot.
    std::optional<SidebarDrop::RowMove> rowMoveAt(const QPoint& position, const QMimeData* data) const;

private:
    const SidebarItem* itemAt(const QPoint& position) const;
    void restOn(const QString& key);

    QAbstractItemView* view_;
    const SidebarModel* model_;
    std::weak_ptr<Library> library_;
    InBackground inBackground_;
    SidebarDrop::Actions actions_;
    std::function<void(const QString&)> springOpen_;
    QString springKey_;
    QTimer* springTimer_;
};

} // namespace Tolva
