/*
 * Decides what a drag onto a row of the local playlists section does, and runs the song actions.
 * Dropped songs go through actionFor(), which picks an action from the row, and perform(), which
 * binds it to its callback and reads the songs before calling it. A dragged user playlist is
 * instead tagged by markUserPlaylist(), recognised by draggedUserPlaylist() and turned by
 * moveFor() into a pair of places; stepFor() yields the same kind of pair for a step within the
 * group. Those places count user playlists only, so they differ from model rows.
 */
#include "Tolva/Browse/PlaylistDrop.h"

#include "Tolva/Common/DroppedSongs.h"

#include "Tolva/Browse/Lists/LibraryListModel.h"
#include "Tolva/Browse/Lists/SectionProviders.h"

#include "TolvaCore/Foundation/LibraryActions.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Lists/PlaylistsHelper.h"
#include "TolvaCore/Playlists/UserPlaylist.h"

#include "TolvaModel/Entities/Playlist.h"


#include <QMimeData>
#include <QModelIndex>

#include <algorithm>

namespace Tolva::PlaylistDrop {

Action actionFor(const LibraryListModel& model, int row)
{
    if (model.provider().section() != LibrarySection::playlists || model.provider().isRemote())
        return Action::none;
    const auto path = model.pathOf(row);
    if (!path)
        return Action::none;
    if (const auto* creating = dynamic_cast<const PlaylistCreatingDataProvider*>(&model.provider()); creating && creating->isCreateRow(*path))
        return Action::newPlaylist;
    const MediaEntityPtr entity = model.entityAt(row);
    // Tested before the liked songs' place, so a user playlist standing first in section 0 takes
    // the songs instead of liking them.
    if (std::dynamic_pointer_cast<UserPlaylist>(entity))
        return Action::addToPlaylist;
    // The smart playlists lead, the liked songs first among them.
    if (std::dynamic_pointer_cast<Playlist>(entity) && path->section == 0 && path->row == 0)
        return Action::like;
    return Action::none;
}

// The callbacks hold weak pointers and lock them on each call: they keep neither object alive, and
// do nothing once it is gone. While a call runs, the locked pointer holds its object.
Actions Actions::program(std::weak_ptr<PlaylistsHelper> playlists, std::weak_ptr<LibraryActions> likes)
{
    Actions actions;
    actions.addToPlaylist = [playlists](const SongList& songs, const UserPlaylistPtr& playlist) {
        if (const auto helper = playlists.lock())
            helper->add(songs, {playlist});
    };
    actions.like = [likes = std::move(likes)](const SongList& songs) {
        if (const auto living = likes.lock())
            living->setFavorite(true, songs);
    };
    actions.newPlaylist = [playlists](const SongList& songs) {
        if (const auto helper = playlists.lock())
            helper->showNewPlaylistAlert(songs);
    };
    actions.moveUserPlaylist = [playlists](int from, int to) {
        if (const auto helper = playlists.lock())
            helper->moveUserPlaylist(from, to);
    };
    return actions;
}

namespace {

UserPlaylistPtr userPlaylistAt(const LibraryListModel& model, int row)
{
    return std::dynamic_pointer_cast<UserPlaylist>(model.entityAt(row));
}

// The rows of the user playlists in the group of the section, in order.
std::vector<int> userRowsOf(const LibraryListModel& model, int section)
{
    std::vector<int> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const auto path = model.pathOf(row);
        // Other rows are skipped but their numbers still count, so the list may read 4, 5, 7. A
        // playlist's place is its index in this list, not its row.
        if (path && path->section == section && userPlaylistAt(model, row))
            rows.push_back(row);
    }
    return rows;
}

bool isCreateRow(const LibraryListModel& model, LibraryListModel::IndexPath path)
{
    const auto* creating = dynamic_cast<const PlaylistCreatingDataProvider*>(&model.provider());
    return creating && creating->isCreateRow(path);
}

std::optional<int> placeOf(const std::vector<int>& rows, int row)
{
    const auto found = std::find(rows.begin(), rows.end(), row);
    return found == rows.end() ? std::nullopt : std::optional<int>(int(found - rows.begin()));
}

bool movesHere(const LibraryListModel& model)
{
    return model.provider().section() == LibrarySection::playlists && !model.provider().isRemote();
}

} // namespace

void markUserPlaylist(const LibraryListModel& model, const QModelIndexList& rows, QMimeData& data)
{
    // A drag of several rows gets no mark, so draggedUserPlaylist() finds no playlist to move in
    // it.
    if (rows.size() != 1 || !movesHere(model))
        return;
    if (const UserPlaylistPtr playlist = userPlaylistAt(model, rows.front().row()))
        data.setData(userPlaylistMimeType, playlist->uuid().toUtf8());
}

QString draggedUserPlaylist(const QMimeData* data)
{
    return data && data->hasFormat(userPlaylistMimeType) ? QString::fromUtf8(data->data(userPlaylistMimeType)) : QString();
}

std::optional<Move> moveFor(const LibraryListModel& model, const QString& playlist, int row)
{
    if (playlist.isEmpty() || !movesHere(model))
        return std::nullopt;
    // Stays -1 when no row has the identifier; pathOf() must then give no path, or placeOf() below
    // would be dereferenced empty.
    int draggedRow = -1;
    for (int at = 0; at < model.rowCount() && draggedRow < 0; ++at)
        if (const UserPlaylistPtr user = userPlaylistAt(model, at); user && user->uuid() == playlist)
            draggedRow = at;
    const auto draggedPath = model.pathOf(draggedRow);
    const auto targetPath = model.pathOf(row);
    // A playlist moves only within its own group, as places in two groups cannot be compared.
    if (!draggedPath || !targetPath || targetPath->section != draggedPath->section)
        return std::nullopt;
    const std::vector<int> rows = userRowsOf(model, draggedPath->section);
    // Cannot be empty: the dragged row is a user playlist of this section, so userRowsOf() has
    // listed it.
    const int from = *placeOf(rows, draggedRow);
    // With user playlists at rows 4, 5 and 6, dragging row 4 onto row 6 gives from 0, to 2. The
    // create row gives 2 as well, the last place, since it is not in the list itself.
    std::optional<int> to = isCreateRow(model, *targetPath) ? std::optional<int>(int(rows.size()) - 1) : placeOf(rows, row);
    if (!to || *to == from)
        return std::nullopt;
    return Move{from, *to};
}

std::optional<Move> stepFor(const LibraryListModel& model, int row, int step)
{
    const auto path = model.pathOf(row);
    if (!path || !movesHere(model) || !userPlaylistAt(model, row))
        return std::nullopt;
    const std::vector<int> rows = userRowsOf(model, path->section);
    const int from = *placeOf(rows, row);
    const int to = from + step;
    // With three playlists, a step of +1 from place 1 gives 2, while from place 2 it gives 3 and
    // is refused.
    if (to < 0 || to >= int(rows.size()))
        return std::nullopt;
    return Move{from, to};
}

namespace {

// The action's step, with its playlist; none when it takes no songs.
std::function<void(const SongList&)> stepOf(Action action, const PlaylistPtr& target, const Actions& actions)
{
    switch (action) {
    case Action::like: return actions.like;
    case Action::newPlaylist: return actions.newPlaylist;
    case Action::addToPlaylist: {
        auto user = std::dynamic_pointer_cast<UserPlaylist>(target);
        // An unset callback is caught here because the lambda below would count as set even around
        // an empty function, and perform() would not notice.
        if (!user || !actions.addToPlaylist)
            return {};
        // Holds copies of the callback and the shared pointer, so both last until the songs have
        // been read.
        return [add = actions.addToPlaylist, user = std::move(user)](const SongList& songs) { add(songs, user); };
    }
    case Action::none: return {};
    }
    return {};
}

} // namespace

void perform(Action action, const PlaylistPtr& target, const QStringList& identifiers, std::weak_ptr<Library> library,
             const std::function<void(std::function<void()>)>& inBackground, const Actions& actions)
{
    // Bound before the read, so an action without a callback starts no read, and `actions` need
    // not outlive this call.
    auto step = stepOf(action, target, actions);
    if (!step || identifiers.isEmpty())
        return;
    // A dropped identifier acts only while its song exists.
    DroppedSongs::read(std::move(library), std::vector<QString>(identifiers.begin(), identifiers.end()), inBackground,
                       target ? target->name().value_or(QString()) : QString(), [step = std::move(step)](const SongList& songs) {
                           if (!songs.empty())
                               step(songs);
                       });
}

} // namespace Tolva::PlaylistDrop
