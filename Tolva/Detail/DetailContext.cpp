/*
 * Builds the context that detail pages share and routes album opening, library events and
 * background work through it, preferring what the context sets over the defaults.
 */
#include "Tolva/Detail/DetailContext.h"

#include "Tolva/Detail/Album/AlbumPage.h"

#include "Tolva/Common/SystemMenuActions.h"

#include "TolvaCore/Library/Library.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

namespace Tolva {

DetailContext DetailContext::forWindow(const WindowServices& services)
{
    DetailContext context;
    context.window = services;
    // Only the services, actions, worker and artwork are set here; the other fields keep their
    // defaults, so nearby is null and the context means this library.
    context.actions = std::make_shared<SystemMenuActions>(services);
    context.inBackground = services.inBackground;
    context.artwork = services.artwork;
    return context;
}

void DetailContext::openAlbum(const AlbumPtr& album) const
{
    if (!album)
        return;
    if (!nearby) {
        if (window.routes.openAlbum)
            window.routes.openAlbum(album);
        return;
    }
    if (window.routes.push)
        window.routes.push(new AlbumPage(album, *this));
}

LibraryEvents* DetailContext::events() const
{
    return libraryEvents ? libraryEvents : Library::eventsOf(window.library);
}

void DetailContext::runInBackground(std::function<void()> work) const
{
    if (inBackground)
        inBackground(std::move(work));
    else
        VeskKitCore::inBackground(std::move(work));
}

} // namespace Tolva
