/*
 * Passes requests for artist and album pages from one shared object to a weakly held delegate;
 * without a living delegate, requests do nothing.
 */
#include "TolvaUI/Text/LibraryNavigation.h"

namespace Tolva {

LibraryNavigation& LibraryNavigation::shared()
{
    static LibraryNavigation navigation;
    return navigation;
}

void LibraryNavigation::showArtist(const ArtistPtr& artist)
{
    if (auto delegate = delegate_.lock())
        delegate->showArtist(artist);
}

void LibraryNavigation::showAlbum(const AlbumPtr& album)
{
    if (auto delegate = delegate_.lock())
        delegate->showAlbum(album);
}

} // namespace Tolva
