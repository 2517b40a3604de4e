/*
 * Builds the library's screens from a section and the window's services, and plugs those builders
 * into the window's page factories. installBrowsePages only stores callbacks; a screen is made
 * when one is called. The compact screen starts from the same rootPane as the full one and wraps
 * it, and the sections shown as plain lists draw their rows from dataProvider. Widgets are created
 * here without a parent, so the caller has to give each one an owner.
 */
#include "Tolva/Browse/BrowsePages.h"

#include "Tolva/Browse/Artist/ArtistPage.h"
#include "Tolva/Browse/Grids/AlbumGridPane.h"
#include "Tolva/Browse/Lists/LibraryListPane.h"
#include "Tolva/Browse/Lists/LibraryRootWrapper.h"
#include "Tolva/Browse/Lists/SectionProviders.h"
#include "Tolva/Browse/Lists/SongsPane.h"
#include "Tolva/Browse/Lists/TransfersList.h"
#include "Tolva/Browse/Search/SearchPullDriver.h"
#include "Tolva/Common/WindowServices.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Reading/LibraryReadCaches.h"
#include "TolvaCore/Nearby/Files/MultipeerFileWorker.h"
#include "TolvaCore/Nearby/Transport/MultipeerManager.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QListView>
#include <QToolButton>

namespace Tolva {

namespace {

// The window's search as a pull past a list's top draws it.
SearchPullTransition::Presentation searchPullPresentation(const SearchPull& pull)
{
    SearchPullTransition::Presentation presentation;
    presentation.isPresented = pull.isPresented;
    presentation.setProgress = pull.setProgress;
    presentation.present = pull.commit;
    presentation.updateScrim = pull.cancel;
    return presentation;
}

} // namespace

std::shared_ptr<LibraryTableDataProvider> BrowsePages::dataProvider(LibrarySection section, std::weak_ptr<Library> library)
{
    switch (section) {
    case LibrarySection::songs: return std::make_shared<SongsTableDataProvider>();
    case LibrarySection::albums: return std::make_shared<AlbumsTableDataProvider>();
    case LibrarySection::artists:
        // The provider keeps only a weak pointer, so it does not prolong the library's life. Each
        // call locks it for as long as the counts are copied, and a library that is gone gives an
        // empty table. An artist with 12 songs on 2 albums becomes {12, 2} under the same key.
        return std::make_shared<ArtistsTableDataProvider>([library = std::move(library)] {
            ArtistsTableDataProvider::CountTable table;
            if (const auto living = library.lock()) {
                const auto counts = living->caches().artistCounts();
                table.reserve(counts.size());
                for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
                    table.insert(it.key(), {it->songCount, it->albumCount});
            }
            return table;
        });
    case LibrarySection::playlists: return std::make_shared<PlaylistCreatingDataProvider>();
    case LibrarySection::genres:
    case LibrarySection::composers:
    case LibrarySection::years: return std::make_shared<PlaylistsTableDataProvider>(section);
    }
    // Reached only by a value that no case names. Leaving out a default lets the compiler warn
    // when a new section has no case.
    return nullptr;
}

QWidget* BrowsePages::rootPane(LibrarySection section, const WindowServices& services)
{
    switch (section) {
    case LibrarySection::songs:
        return new SongsPane(services);
    case LibrarySection::albums: return new AlbumGridPane(services);
    // Artists, playlists, genres, composers and years come here, each pane with a provider of its
    // own. A section added later would land here too, with a null provider until dataProvider has
    // a case for it.
    default: return new LibraryListPane(dataProvider(section, services.library), services);
    }
}

QWidget* BrowsePages::compactRootPane(LibrarySection section, const WindowServices& services)
{
    QWidget* pane = rootPane(section, services);
    QLabel* title = nullptr;
    QAbstractScrollArea* scrolled = nullptr;
    std::vector<QWidget*> buttons;
    if (auto* list = qobject_cast<LibraryListPane*>(pane)) {
        title = list->titleLabel();
        scrolled = list->list();
    } else if (auto* grid = qobject_cast<AlbumGridPane*>(pane)) {
        title = grid->titleLabel();
        scrolled = grid->grid();
        buttons.push_back(grid->viewMenuButton());
    } else {
        // A pane of neither type keeps its own title line and adds no buttons. The search may find
        // no scroll area, and then the wrapper is still returned but follows no scrolling and gets
        // no search pull.
        scrolled = pane->findChild<QAbstractScrollArea*>();
    }
    const QString text = title ? title->text() : VeskKitCore::localizedString(rawValue(section), QStringLiteral("Library"));
    // The wrapper shows the title; the pane's own line keeps only what else it holds.
    if (title)
        title->hide();
    auto* wrapper = new LibraryRootWrapper(pane, text, std::move(buttons));
    if (scrolled) {
        wrapper->followScrolling(scrolled);
        // setProgress decides for the whole set of callbacks: without it no driver is made, even
        // if the others are filled in.
        if (services.searchPull.setProgress)
            new SearchPullDriver(scrolled, searchPullPresentation(services.searchPull));
    }
    return wrapper;
}

QString BrowsePages::iconName(LibrarySection section)
{
    switch (section) {
    case LibrarySection::songs: return QStringLiteral("icon-song");
    case LibrarySection::albums: return QStringLiteral("opticaldisc.fill");
    case LibrarySection::artists: return QStringLiteral("music.microphone");
    case LibrarySection::playlists: return QStringLiteral("icon-playlist");
    case LibrarySection::genres: return QStringLiteral("seal.fill");
    case LibrarySection::composers: return QStringLiteral("person.2.fill");
    case LibrarySection::years: return QStringLiteral("calendar");
    }
    return {};
}

void installBrowsePages(PageFactories& pages)
{
    pages.section = [](LibrarySection section, const WindowServices& services) -> QWidget* {
        return BrowsePages::rootPane(section, services);
    };
    pages.compactSection = [](LibrarySection section, const WindowServices& services) -> QWidget* {
        return BrowsePages::compactRootPane(section, services);
    };
    pages.artist = [](const ArtistPtr& artist, const WindowServices& services) -> QWidget* {
        return new ArtistPage(artist, services);
    };
    pages.transfers = [](const WindowServices& services) -> QWidget* {
        // Captures a copy of the nearbyManager function, not the services, which are only a
        // reference during this call. Asking it anew at each query picks up a manager that starts
        // or stops after the list was made.
        return new TransfersList([manager = services.nearbyManager]() -> std::optional<QHash<QString, Multipeer::FileProgress>> {
            const auto running = manager ? manager() : nullptr;
            // No value means that no manager is running; an empty hash means that one is running
            // without any file progress to show.
            if (!running)
                return std::nullopt;
            return running->fileWorker().progressModel().fileProgress;
        });
    };
}

} // namespace Tolva
