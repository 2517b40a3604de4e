/*
 * Builds the window around a switch between a compact and a wide layout and sends each request to
 * the one in use. Menu commands pass through answers() before perform() acts, and activities are
 * looked up in the background before openEntity() shows the result. Player events are turned into
 * queued refreshes of the player bar. Work that crosses a thread or the main queue holds the
 * window through a QPointer, which is read on the main queue, so it may finish after the window is
 * gone.
 */
#include "Tolva/Window/MainWindow.h"

#include "Tolva/Common/WindowRequests.h"
#include "Tolva/Compact/CompactContentViewController.h"
#include "Tolva/Compact/CompactTolvaController.h"
#include "Tolva/Compact/WindowLayoutSwitch.h"
#include "Tolva/Window/FullScreenArtwork.h"
#include "Tolva/Window/InspectorColumn.h"
#include "Tolva/Window/PlayerBar.h"
#include "Tolva/Window/RegularContentViewController.h"
#include "Tolva/Window/RegularLayoutController.h"
#include "Tolva/Window/SearchPresentation.h"
#include "Tolva/Common/SidebarPeers.h"
#include "Tolva/Window/UpNextColumn.h"

#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Shell/ApplicationConstants.h"
#include "TolvaCore/Playback/Queue/QueueEvents.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Library/LibrarySection.h"
#include "TolvaUI/Theme/ThemePalette.h"
#include "TolvaUI/Views/NoticeStack.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

namespace Tolva {

MainWindow::MainWindow(WindowServices services, std::weak_ptr<HybridPlayer> player, QWidget* parent)
    : QMainWindow(parent), player_(std::move(player)), services_(services)
{
    // Calling an empty std::function throws, so the default is filled in once and
    // continueActivity() can call it unchecked.
    if (!services_.inBackground)
        services_.inBackground = &VeskKitCore::inBackground;
    setMinimumSize(minimumWindowSize);
    // The hooks go in before services_ is given to the compact side and the search. They can be
    // made this early because they look the search up when called.
    services_.searchPull = searchPull();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    notices_ = new NoticeStack(content);
    column->addWidget(notices_);
    regular_ = new RegularLayoutController(std::move(services));
    layouts_ = new WindowLayoutSwitch(regular_, content);
    layouts_->setCompactServices(services_);
    // With no peers service the answer is false.
    layouts_->hasNearbyDevices = [peers = services_.peers] { return peers && !peers->listedPeers().empty(); };
    column->addWidget(layouts_, 1);
    setCentralWidget(content);
    // Comes after the layouts because it takes the routes from the wide layout's content.
    installSearch(content);

    QPointer<MainWindow> self(this);
    // Queued, so the bar is refreshed after the signal's other handlers have run and reads the
    // player's state at that moment. The connection ends with the window but a queued block does
    // not, hence the guarded pointer.
    const auto showLater = [self] {
        VeskKitCore::onMainQueue([self] {
            if (self)
                self->showNowPlaying();
        });
    };
    if (const auto player = player_.lock()) {
        connect(&player->events(), &PlayerEvents::stateChanged, this, showLater);
        connect(&player->queue().events(), &QueueEvents::currentItemChanged, this, showLater);
    }
    // Fills the bar for a song that was already current before the signals were connected.
    showNowPlaying();
    themeDidChange();
}

void MainWindow::installSearch(QWidget* over)
{
    // Without a results page there is no overlay, and presentSearch is left as it was.
    const PageFactories* pages = services_.pages.get();
    if (!pages || !pages->searchResults)
        return;
    // Results open their pages on the stack shown, as the panes' own do.
    WindowServices services = services_;
    services.routes = regular_->content()->routes();
    search_ = new SearchPresentation(pages->searchResults, std::move(services), over);
    // The hook is stored in the content and may outlive the overlay; it then returns false to tell
    // the caller that nothing was presented.
    QPointer<SearchPresentation> search(search_);
    regular_->content()->presentSearch = [search] {
        if (!search)
            return false;
        search->present();
        return true;
    };
}

// The search exists once the layouts do; the compact lists ask for it when pulled.
SearchPull MainWindow::searchPull()
{
    QPointer<MainWindow> self(this);
    // Goes through the window on each call, so the hooks work for a search created later. With the
    // window gone, isPresented says false and the other three do nothing.
    const auto search = [self]() -> SearchPresentation* { return self ? self->search_ : nullptr; };
    SearchPull pull;
    pull.isPresented = [search] { return search() && search()->isPresented(); };
    pull.setProgress = [search](double progress) {
        if (SearchPresentation* overlay = search())
            overlay->setPullProgress(progress);
    };
    pull.commit = [search] {
        if (SearchPresentation* overlay = search())
            overlay->present();
    };
    pull.cancel = [search] {
        if (SearchPresentation* overlay = search())
            overlay->cancelPull();
    };
    return pull;
}

void MainWindow::openPlayer()
{
    if (layouts_->sizeClass() == LibraryUI::SizeClass::compact) {
        // A compact layout without its controller ignores the request; it does not fall back to
        // the wide layout's artwork, which would be hidden.
        if (CompactTolvaController* compact = layouts_->compactController())
            compact->showPlayer();
        return;
    }
    regular_->fullScreenArtwork()->enter();
}

// Resolves the activity in three steps: the type is checked here, the entity is found in the
// background and the page is opened on the main queue. An unknown type, a library that is gone or
// an entity that is not found ends it silently.
void MainWindow::continueActivity(const QString& type, const QVariantMap& userInfo)
{
    const std::optional<WindowRequests::ActivityKind> kind = WindowRequests::activityKind(type);
    if (!kind)
        return;
    QPointer<MainWindow> self(this);
    services_.inBackground([self, kind = *kind, userInfo, library = services_.library] {
        // The strong reference keeps the library alive for the length of the lookup and no longer.
        const auto living = library.lock();
        MediaEntityPtr entity = living ? WindowRequests::find(*living, kind, userInfo) : nullptr;
        if (!entity)
            return;
        VeskKitCore::onMainQueue([self, entity = std::move(entity)] {
            if (self)
                self->openEntity(entity);
        });
    });
}

void MainWindow::openEntity(const MediaEntityPtr& entity)
{
    // At most one of the casts succeeds in practice, and a null entity gives three nulls, so the
    // branches below then open nothing.
    const auto album = std::dynamic_pointer_cast<Album>(entity);
    const auto artist = std::dynamic_pointer_cast<Artist>(entity);
    const auto playlist = std::dynamic_pointer_cast<Playlist>(entity);
    if (layouts_->sizeClass() == LibraryUI::SizeClass::compact) {
        CompactTolvaController* compact = layouts_->compactController();
        CompactContentViewController* root = compact ? compact->libraryRootController() : nullptr;
        if (!root)
            return;
        if (album)
            root->showAlbum(album);
        else if (artist)
            root->showArtist(artist);
        else if (playlist)
            root->showCollection(playlist);
        return;
    }
    // The artwork covers the content, so a page opened beneath it would not be seen.
    regular_->fullScreenArtwork()->leave();
    RegularContentViewController* content = regular_->content();
    if (album && content->routes().openAlbum)
        content->routes().openAlbum(album);
    else if (artist && content->routes().openArtist)
        content->routes().openArtist(artist);
    else if (playlist)
        content->select(WindowRequests::playlistKey(*playlist));
}

namespace {

// Shared by answers() and perform(), so a section command is enabled and carried out from the same
// list. A command outside the list gives no value.
std::optional<LibrarySection> sectionOf(MenuCommand command)
{
    switch (command) {
    case MenuCommand::goToArtists: return LibrarySection::artists;
    case MenuCommand::goToAlbums: return LibrarySection::albums;
    case MenuCommand::goToSongs: return LibrarySection::songs;
    case MenuCommand::goToGenres: return LibrarySection::genres;
    case MenuCommand::goToComposers: return LibrarySection::composers;
    case MenuCommand::goToYears: return LibrarySection::years;
    default: return std::nullopt;
    }
}

} // namespace

// Tells whether a command can act now, without changing anything. For the album and artist
// commands the first song decides: if it has no album, goToAlbum is refused even when the second
// song has one.
bool MainWindow::answers(MenuCommand command, const SongList& songs) const
{
    const SongPtr first = songs.empty() ? nullptr : songs.front();
    // The columns and the list stepping belong to the wide layout: hidden behind the compact one, they
    // would change what cannot be seen.
    const bool wide = layouts_->sizeClass() != LibraryUI::SizeClass::compact;
    switch (command) {
    case MenuCommand::goToAlbum: return first && first->album();
    case MenuCommand::goToArtist: return first && first->albumArtist();
    case MenuCommand::addToPlaylist: return first != nullptr;
    case MenuCommand::showUpNext:
    case MenuCommand::toggleInspector:
    case MenuCommand::goToNextItem:
    case MenuCommand::goToPreviousItem: return wide;
    case MenuCommand::goToNowPlaying:
    case MenuCommand::openSearch:
    case MenuCommand::showImportHelp:
    case MenuCommand::showTransfers: return true;
    // The Go menu's sections; none of the menu's own commands or another window's.
    default: return sectionOf(command).has_value();
    }
}

void MainWindow::perform(MenuCommand command, const SongList& songs)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Besides skipping refused commands, this is what lets the cases below use songs.front() and
    // its album or artist unchecked: answers() has already required them.
    if (!answers(command, songs))
        return;
    RegularContentViewController* content = regular_->content();
    // Sections are handled before the switch. The wide layout finds its row by localized title, so
    // the string looked up here has to match the one its list shows; the compact layout takes the
    // section value itself.
    if (const std::optional<LibrarySection> section = sectionOf(command)) {
        CompactTolvaController* compact = layouts_->compactController();
        if (layouts_->sizeClass() == LibraryUI::SizeClass::compact && compact)
            compact->libraryRootController()->selectSection(*section);
        else
            content->selectSectionTitled(VeskKitCore::localizedString(rawValue(*section), QStringLiteral("Library")));
        return;
    }
    switch (command) {
    case MenuCommand::goToNowPlaying: return openPlayer();
    case MenuCommand::showUpNext: return content->upNext()->toggle();
    case MenuCommand::toggleInspector: return content->toggleInspector();
    case MenuCommand::openSearch: return content->openSearch();
    // The sign gives the direction: 1 for the next item, -1 for the previous one.
    case MenuCommand::goToNextItem: return content->stepItem(1);
    case MenuCommand::goToPreviousItem: return content->stepItem(-1);
    case MenuCommand::addToPlaylist: regular_->presentAddToPlaylist(songs); return;
    case MenuCommand::goToAlbum: return openEntity(songs.front()->album());
    case MenuCommand::goToArtist: return openEntity(songs.front()->albumArtist());
    case MenuCommand::showImportHelp: regular_->presentImportHelp(); return;
    case MenuCommand::showTransfers: regular_->presentTransfers(); return;
    default: return;
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Hiding or closing the window does not send the page a close event of its own, so the edits
    // are committed here, before the base class handles the close.
    regular_->content()->inspector()->commitEdits();
    QMainWindow::closeEvent(event);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore from the minimized
    // state, and do not count as a launch. Showing the window again from the program writes the
    // same flags once more, which changes nothing.
    if (!event->spontaneous())
        recordLaunch();
}

void MainWindow::recordLaunch()
{
    using VeskKitCore::Defaults;
    // Version and build each get a key: version 2.1 with build 345 sets didLaunch2.1 and
    // didLaunch345.
    const QString prefix = QStringLiteral("didLaunch");
    Defaults::setBool(true, Defaults::Key(prefix + ApplicationConstants::appShortVersion()));
    Defaults::setBool(true, Defaults::Key(prefix + ApplicationConstants::appBuildNumber()));
}

MainWindow::~MainWindow() = default;

// Starts from the base palette and replaces the roles listed, so a role not named here keeps the
// base colour. The current theme is not consulted, which makes the result depend on the two
// arguments alone.
QPalette MainWindow::paletteFor(const Theme& theme, const QPalette& base)
{
    const Theme::Color& colors = theme.colors;
    QPalette palette = base;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, colors.contentBackground);
        palette.setColor(group, QPalette::Base, colors.contentBackground);
        palette.setColor(group, QPalette::AlternateBase, colors.softBackground());
        palette.setColor(group, QPalette::Button, colors.softBackground());
        // Selected text keeps the primary colour because the highlight behind it is the theme's
        // selection tint.
        for (QPalette::ColorRole text : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
            palette.setColor(group, text, colors.text.primary);
        palette.setColor(group, QPalette::PlaceholderText, colors.text.tertiary);
        palette.setColor(group, QPalette::Highlight, colors.selectionTint());
        palette.setColor(group, QPalette::Mid, colors.separator);
    }
    // The loop above leaves the disabled group out; it gets the dimmer tertiary text here and
    // otherwise stays as in the base.
    palette.setColor(QPalette::Disabled, QPalette::Text, colors.text.tertiary);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, colors.text.tertiary);
    return palette;
}

void MainWindow::themeDidChange()
{
    // Dialogs, sheets and menus are windows of their own and take the theme from the application.
    applyThemeToApplication();
    // Read after the application has taken the theme, so the window's palette builds on the
    // updated one.
    setPalette(paletteFor(Theme::current(), QApplication::palette()));
}

void MainWindow::showNowPlaying()
{
    const auto player = player_.lock();
    // With no player or no current song, the bar is given empty texts and a stopped state, which
    // clears the previous song. A song without a title or artist gives an empty text for that
    // part.
    const SongPtr song = player ? player->currentSong() : nullptr;
    const bool playing = player && player->state() == PlaybackState::playing;
    if (PlayerBar* bar = regular_->playerBar())
        bar->setNowPlaying(song ? song->title().value_or(QString()) : QString(),
                           song ? song->artistName().value_or(QString()) : QString(), playing);
}

} // namespace Tolva
