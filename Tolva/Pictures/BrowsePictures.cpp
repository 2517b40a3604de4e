#include "Tolva/Pictures/BrowsePictures.h"

#include "Tolva/Browse/AlbumGridPane.h"
#include "Tolva/Browse/ArtistPage.h"
#include "Tolva/Browse/BrowsePages.h"
#include "Tolva/Browse/LibraryListPane.h"
#include "Tolva/Browse/SectionProviders.h"
#include "Tolva/Window/WindowServices.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Artist.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <QListView>

#include <memory>

namespace Pictures {

using namespace Tolva;

namespace {

void saveSized(QWidget* widget, const QString& path, QSize size, const std::function<void(QWidget*, const QString&)>& save)
{
    widget->resize(size);
    widget->show();
    save(widget, path);
}

// Wide, and at the compact width.
void saveBoth(QWidget* widget, const QString& path, const std::function<void(QWidget*, const QString&)>& save)
{
    saveSized(widget, path + QStringLiteral(".png"), QSize(900, 640), save);
    saveSized(widget, path + QStringLiteral("-compact.png"), QSize(390, 640), save);
}

} // namespace

void saveBrowsePictures(const QString& prefix, const WindowServices& services, const std::function<void(QWidget*, const QString&)>& save)
{
    using VeskKitCore::Defaults;
    Defaults::setInteger(0, DefaultsKey::artworkSizeInLibrary());
    {
        AlbumGridPane grid(services);
        saveBoth(&grid, prefix + QStringLiteral("albums"), save);
        grid.chooseTileSize(AlbumGridPane::TileSize::small);
        saveSized(&grid, prefix + QStringLiteral("albums-small.png"), QSize(900, 640), save);
        grid.chooseTileSize(AlbumGridPane::TileSize::artStream);
        saveBoth(&grid, prefix + QStringLiteral("albums-coverflow"), save);
        grid.chooseTileSize(AlbumGridPane::TileSize::medium);
    }
    for (LibrarySection section : {LibrarySection::artists, LibrarySection::playlists, LibrarySection::genres}) {
        LibraryListPane pane(BrowsePages::dataProvider(section, services.library), services);
        if (section == LibrarySection::artists)
            pane.list()->setCurrentIndex(pane.model()->index(1));
        saveBoth(&pane, prefix + rawValue(section), save);
    }
    {
        ArtistPage page(std::make_shared<Artist>(QStringLiteral("The Dawn"), AlbumList{}, SongList{}), services);
        saveBoth(&page, prefix + QStringLiteral("artist"), save);
    }
    {
        WindowServices none = services;
        none.library = {};
        LibraryListPane empty(std::make_shared<ArtistsTableDataProvider>(), none);
        saveSized(&empty, prefix + QStringLiteral("empty.png"), QSize(900, 640), save);
    }
}

} // namespace Pictures
