/*
 * Builds the compact layout's screens and stamps each with a name and a title before handing it
 * out. Apart from the More screen, which is made directly, a builder asks the window's page
 * factories for a widget and passes on null when there is no factory or no entity. One shared
 * helper turns that null into a placeholder, so the caller gets a widget either way. Apart from a
 * section's raw value, the names come from a single switch, so code that later looks for a screen
 * by its property can compare against the same text.
 */
#include "Tolva/Compact/CompactScreens.h"

#include "Tolva/Browse/Lists/SongsPane.h"
#include "Tolva/Common/PlaceholderPane.h"
#include "Tolva/Common/WindowServices.h"
#include "Tolva/Compact/CompactMoreScreen.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Playlist.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

namespace Tolva {

namespace {

// An album goes by its title, other entities by their name. A null entity fails the cast and then
// gives an empty string, as does an entity whose value is not set.
QString entityTitle(const MediaEntityPtr& entity)
{
    if (const auto album = std::dynamic_pointer_cast<Album>(entity))
        return album->title().value_or(QString());
    return entity ? entity->name().value_or(QString()) : QString();
}

// Every screen carries its kind's name and a title: the tab row reads its titles from the screens.
QWidget* named(QWidget* screen, const QString& name, const QString& title)
{
    // Null is how the builders say that nothing could make the page.
    if (!screen)
        screen = new PlaceholderPane(name, title);
    // A title the page has set for itself wins; only an untitled page takes the one given here.
    if (screen->windowTitle().isEmpty())
        screen->setWindowTitle(title);
    screen->setProperty(CompactScreens::screenNameProperty, name);
    return screen;
}

// Borrowed from the services and null when the window has no factories, so callers test it before
// they read a factory from it.
const PageFactories* factories(const WindowServices& services)
{
    return services.pages.get();
}

} // namespace

QString CompactScreens::screenName(CompactScreenKind kind, std::optional<LibrarySection> section)
{
    switch (kind) {
    // The section kind asked for without a section has no name and gives an empty string.
    case CompactScreenKind::section: return section ? rawValue(*section) : QString();
    case CompactScreenKind::home: return QStringLiteral("Hello");
    case CompactScreenKind::more: return QStringLiteral("More");
    case CompactScreenKind::album: return QStringLiteral("AlbumDetail");
    case CompactScreenKind::artist: return QStringLiteral("ArtistDetail");
    case CompactScreenKind::collection: return QStringLiteral("PlaylistDetail");
    case CompactScreenKind::peerLibrary: return QStringLiteral("ExternalLibraryRoot");
    }
    return {};
}

QString CompactScreens::sectionTitle(LibrarySection section)
{
    return VeskKitCore::localizedString(rawValue(section), QStringLiteral("Library"));
}

QWidget* CompactScreens::section(LibrarySection section, const WindowServices& services)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const QString key = rawValue(section);
    QWidget* screen = nullptr;
    // The factory has the first say: songs fall back to SongsPane only when there is no factory,
    // not when the factory returns null. Other sections without a factory become placeholders.
    if (const PageFactories* pages = factories(services); pages && pages->compactSection)
        screen = pages->compactSection(section, services);
    else if (section == LibrarySection::songs)
        screen = new SongsPane(services);
    return named(screen, key, sectionTitle(section));
}

QWidget* CompactScreens::home(const WindowServices& services)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const PageFactories* pages = factories(services);
    return named(pages && pages->home ? pages->home(services) : nullptr, screenName(CompactScreenKind::home),
                 VeskKitCore::localizedString(QStringLiteral("Settings.HomeTabName"), QStringLiteral("Settings")));
}

QWidget* CompactScreens::more(const std::vector<LibrarySection>& sections, const WindowServices& services)
{
    TOLVA_ASSERT_MAIN_THREAD();
    return named(new CompactMoreScreen(services, sections), screenName(CompactScreenKind::more),
                 VeskKitCore::localizedString(QStringLiteral("More"), QStringLiteral("Settings")));
}

QWidget* CompactScreens::album(const AlbumPtr& album, const WindowServices& services)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const PageFactories* pages = factories(services);
    // A null album never reaches the factory; the result is then a placeholder given an empty
    // title.
    return named(album && pages && pages->album ? pages->album(album, services) : nullptr, screenName(CompactScreenKind::album),
                 entityTitle(album));
}

QWidget* CompactScreens::artist(const ArtistPtr& artist, const WindowServices& services)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const PageFactories* pages = factories(services);
    return named(artist && pages && pages->artist ? pages->artist(artist, services) : nullptr,
                 screenName(CompactScreenKind::artist), entityTitle(artist));
}

QWidget* CompactScreens::collection(const PlaylistPtr& collection, const WindowServices& services)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const PageFactories* pages = factories(services);
    return named(collection && pages && pages->collection ? pages->collection(collection, services) : nullptr,
                 screenName(CompactScreenKind::collection), entityTitle(collection));
}

} // namespace Tolva
