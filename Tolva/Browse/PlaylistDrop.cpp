#include "Tolva/Browse/PlaylistDrop.h"

#include "Tolva/Browse/LibraryListModel.h"
#include "Tolva/Browse/SectionProviders.h"

#include "TolvaCore/Foundation/LibraryActions.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Reading/LibraryLists.h"
#include "TolvaCore/Lists/PlaylistsHelper.h"
#include "TolvaCore/Playlists/UserPlaylist.h"

#include "TolvaModel/Entities/Playlist.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QMimeData>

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
    if (std::dynamic_pointer_cast<UserPlaylist>(entity))
        return Action::addToPlaylist;
    // The smart playlists lead, the liked songs first among them.
    if (std::dynamic_pointer_cast<Playlist>(entity) && path->section == 0 && path->row == 0)
        return Action::like;
    return Action::none;
}

Actions Actions::program()
{
    Actions actions;
    actions.addToPlaylist = [](const SongList& songs, const UserPlaylistPtr& playlist) { PlaylistsHelper::shared().add(songs, {playlist}); };
    actions.like = [](const SongList& songs) { LibraryActions::shared().setFavorite(true, songs); };
    actions.newPlaylist = [](const SongList& songs) { PlaylistsHelper::shared().showNewPlaylistAlert(songs); };
    return actions;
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
        if (!user || !actions.addToPlaylist)
            return {};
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
    auto step = stepOf(action, target, actions);
    if (!step || identifiers.isEmpty())
        return;
    inBackground([step = std::move(step), library, ids = std::vector<QString>(identifiers.begin(), identifiers.end())] {
        const auto living = library.lock();
        if (!living)
            return;
        // A dropped identifier acts only while its song exists.
        SongList songs = living->lists().songsForIdentifiers(ids);
        if (songs.empty())
            return;
        VeskKitCore::onMainQueue([step, songs = std::move(songs)] { step(songs); });
    });
}

} // namespace Tolva::PlaylistDrop
