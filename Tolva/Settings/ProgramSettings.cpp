/*
 * Connects the settings tree to the running program: it fills a SettingsEnvironment with callbacks
 * into the program's services, installs the tree built from it in the shared preferences, and
 * makes the window that shows that tree. The window takes its tree from those same shared
 * preferences, so install comes before makeWindow. The folder manager, the database and the
 * scrobbling service are held without ownership and tested at each call, so one that has gone
 * yields an empty answer or no action. The library figures take a separate path, through a counter
 * passed to the window.
 */
#include "Tolva/Settings/ProgramSettings.h"

#include "Tolva/Common/SharedPreferences.h"
#include "Tolva/Detail/Folder/FolderSourceMenu.h"
#include "Tolva/Plugin/AppKitBridgeProxy.h"
#include "Tolva/Settings/IconChooserScreen.h"
#include "Tolva/Settings/LibraryOrderingScreen.h"
#include "Tolva/Settings/SettingsWindow.h"

#include "TolvaCore/Import/ExternalFolderManager.h"
#include "TolvaCore/Import/FolderSources.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Nearby/Transport/PeerName.h"
#include "TolvaCore/Scrobbling/LastFmClient.h"
#include "TolvaCore/Scrobbling/ScrobblingServices.h"
#include "TolvaCore/Shell/ApplicationConstants.h"
#include "TolvaCore/Shell/PreferenceResolver.h"
#include "TolvaCore/Shell/SettingsTree.h"
#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/LibraryDatabase/LibraryDatabaseError.h"
#include "VeskKitCore/Logging/LogCategories.h"
#include "TolvaUI/Theme/Theme.h"
#include "VeskKit/Device/Device.h"

#include <QApplication>
#include <QFileDialog>
#include <QWidget>

namespace Tolva {

namespace {

// The main window switches to its compact layout below this width.
constexpr int compactWidth = 480;

} // namespace

// The interface tint and the version text are read once, here. What is set as a lambda is
// evaluated each time the settings ask, so it follows later changes.
std::shared_ptr<SettingsEnvironment> ProgramSettings::environment(const Services& services)
{
    auto environment = std::make_shared<SettingsEnvironment>();
    environment->isDesktop = [] { return VeskKit::Device::isMac(); };
    environment->supportsAppIcons = [] { return true; };
    // Without a window the layout counts as not compact. A width of 479 is compact, 480 is not.
    environment->isCompactWidth = [window = services.mainWindow] { return window && window->width() < compactWidth; };
    environment->featureLevel = [] { return ApplicationConstants::appMajorVersion(); };
    environment->interfaceTint = Theme::tintColor();
    environment->themeIsDark = [] { return Theme::current().isDark(); };
    environment->themeVariantTitles = [](bool dark) {
        return dark ? QStringList{Theme::BuiltIn::black().localizedTitle, Theme::BuiltIn::darkGray().localizedTitle}
                    : QStringList{Theme::BuiltIn::lightGray().localizedTitle, Theme::BuiltIn::white().localizedTitle};
    };
    environment->libraryFolderText = [folders = services.folders] {
        const auto manager = folders.lock();
        return manager ? manager->folderDisplayName() : QString();
    };
    // An external folder that is unavailable at the moment still counts as chosen, so losing
    // access to it does not look like never having picked one.
    environment->hasChosenFolder = [folders = services.folders] {
        const auto manager = folders.lock();
        return manager && (manager->isUsingExternalFolder() || manager->isExternalFolderUnavailable());
    };
    environment->chooseLibraryFolder = [window = services.mainWindow, folders = services.folders] {
        const auto manager = folders.lock();
        if (!manager)
            return;
        // Starts in the current folder; with none, the path is empty and Qt picks the starting
        // directory.
        auto* dialog = new QFileDialog(window, QString(), manager->currentFolderURL().value_or(QUrl()).toLocalFile());
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        // open() returns at once, so the dialog must outlive this function; the attribute deletes
        // it when it closes.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Captures the weak pointer, not the locked manager, so an open dialog does not keep the
        // manager alive. Cancelling emits no fileSelected and changes nothing. The outcome of the
        // choice is ignored here.
        QObject::connect(dialog, &QFileDialog::fileSelected, [folders](const QString& folder) {
            if (const auto living = folders.lock())
                living->chooseFolder(folder, false, [](ExternalFolderManager::Choice) {});
        });
        dialog->open();
    };
    // Without a perform handler this gives an empty function instead of one that does nothing, so
    // whoever holds it can test whether the command is available.
    const auto command = [perform = services.perform](MenuCommand which) -> std::function<void()> {
        if (!perform)
            return {};
        return [perform, which] { perform(which); };
    };
    environment->addFolderSource = command(MenuCommand::addRemoteFolder);
    environment->renamePeer = command(MenuCommand::renamePeer);
    environment->emptyArtworkCache = command(MenuCommand::clearArtworkCaches);
    environment->reimportLibrary = command(MenuCommand::reimportLibrary);
    environment->restoreFromBackup = command(MenuCommand::restoreFromBackup);
    environment->organizeFolder = command(MenuCommand::organizeFolder);
    environment->importSystemPlaylists = command(MenuCommand::importSystemPlaylists);
    // Reads the store on each call, so the rows reflect sources added or removed since. The key
    // given first in each row is the id that removeFolderSource expects back.
    environment->folderSources = [] {
        std::vector<SettingsEnvironment::FolderSource> rows;
        for (const FolderSource& source : FolderSourceStore::all())
            rows.push_back({source.sourceKey(), source.displayName, source.lastAbsorbedAt});
        return rows;
    };
    // Asked first, as everywhere else a folder source is removed.
    environment->removeFolderSource = [library = services.library, subscriptions = services.folderSubscriptions](const QString& id) {
        // Looks the source up again by its key, so an id that is no longer in the store asks
        // nothing and removes nothing.
        for (const FolderSource& source : FolderSourceStore::all())
            if (source.sourceKey() == id)
                FolderSourceMenu::confirmRemoval(source, false, library, subscriptions, QApplication::activeWindow(), nullptr);
    };
    environment->peerName = [] { return Multipeer::PeerName::current(); };
    environment->versionText = ApplicationConstants::appShortVersion() + QStringLiteral(" (") + ApplicationConstants::appBuildNumber() + QLatin1Char(')');
    const auto bridge = services.bridge;
    // Calls the bridge each time, so a proxy that becomes available later is picked up. No bridge,
    // no proxy and no available updater all give the same empty answer.
    environment->updates = [bridge]() -> std::optional<SettingsEnvironment::Updates> {
        const auto proxy = bridge ? bridge() : std::nullopt;
        if (!proxy || !proxy->isUpdaterAvailable())
            return std::nullopt;
        return SettingsEnvironment::Updates{proxy->dateValue(QStringLiteral("lastUpdateCheckDate")),
                                            proxy->boolValue(QStringLiteral("hasAvailableUpdate")),
                                            proxy->stringValue(QStringLiteral("latestVersionString"))};
    };
    // When there is no scrobbling service at this point, these callbacks stay unset. When there is
    // one, each callback still tests its own QPointer, because the service may be destroyed while
    // the environment lives on.
    if (const QPointer<Scrobbling::ScrobblingServices> scrobbling = services.scrobbling) {
        // The row asks whether one is signed in and runs the sign-in; it never sees the session key.
        environment->lastFmSignedIn = [scrobbling] { return scrobbling && scrobbling->client().isAuthenticated(); };
        environment->lastFmUserName = [scrobbling] { return scrobbling ? scrobbling->client().userName().value_or(QString()) : QString(); };
        // With the service gone, done is called with false so the caller is not left waiting for
        // an answer. It is tested first because calling an empty std::function throws.
        environment->lastFmSignIn = [scrobbling](std::function<void(bool)> done) {
            if (scrobbling)
                scrobbling->signIn(std::move(done));
            else if (done)
                done(false);
        };
        environment->lastFmSignOut = [scrobbling] {
            if (scrobbling)
                scrobbling->client().signOut();
        };
        environment->lastFmKeptUntilQuit = [scrobbling] { return scrobbling && scrobbling->client().isSessionKeptInMemoryOnly(); };
    }
    // Asks for the proxy afresh, as the updates callback does, and does nothing without one.
    environment->checkForUpdates = [bridge] {
        if (const auto proxy = bridge ? bridge() : std::nullopt)
            proxy->checkForUpdates();
    };
    return environment;
}

void ProgramSettings::install(const Services& services)
{
    // Made once and captured by the builder, so each tree built from it shares this environment,
    // which is const from here on.
    std::shared_ptr<const SettingsEnvironment> made = environment(services);
    SharedPreferences::shared().install([made] { return SettingsTree::build(made); }, &PreferenceResolver::resolve);
}

// The returned function holds the database weakly and not the library, so it prolongs neither's
// life. The database is fixed when the counter is made: one opened later is not picked up, and the
// counter would go on returning default figures.
SettingsHeader::Count ProgramSettings::figureCounter(const std::weak_ptr<Library>& library)
{
    // The database is taken on the GUI thread; its queries may run on any thread.
    std::weak_ptr<LibraryDatabase> database;
    if (const auto living = library.lock())
        database = living->openedDatabase();
    return [database] {
        LibraryFigures figures;
        // Held until the function returns, so the database cannot be destroyed between the two
        // queries.
        const auto open = database.lock();
        if (!open)
            return figures;
        try {
            // The totals are stored before the playlists are counted. If the totals query throws,
            // the figures keep their defaults; if the playlist count throws, songs, artists,
            // albums, seconds and bytes are kept and only playlists stays at its default.
            const UtilityQueries::Totals totals = open->utility().totals();
            figures.songs = totals.visibleSongs;
            figures.artists = totals.artists;
            figures.albums = totals.albums;
            figures.seconds = totals.visibleSeconds;
            figures.bytes = totals.bytes;
            figures.playlists = open->playlists().userPlaylistCount();
        } catch (const LibraryDatabaseError& error) {
            // The header shows what was counted; the next refresh tries again.
            qCWarning(Log::database) << "The settings figures could not be counted:" << error.what();
        }
        return figures;
    };
}

QWidget* ProgramSettings::makeWindow(const Services& services)
{
    // Makes a new screen at each request, so the section order screen starts from the stored
    // arrangement each time. The screens are created without a parent, and a null result means
    // there is no screen to show.
    const auto makeScreen = [](PreferenceNode::Screen screen, const QString&) -> QWidget* {
        switch (screen) {
        case PreferenceNode::Screen::sectionOrder:
            return new LibraryOrderingScreen;
        case PreferenceNode::Screen::iconChooser:
            return new IconChooserScreen(AppIcons::program());
        default:
            return nullptr; // the other screens belong to features this program does not have yet
        }
    };
    // The counter is made here, on the GUI thread, as taking the database requires; the window
    // receives just the finished function.
    return new SettingsWindow(SharedPreferences::shared().tree(), makeScreen, figureCounter(services.library),
                              Library::eventsOf(services.library), services.nearby);
}

} // namespace Tolva
