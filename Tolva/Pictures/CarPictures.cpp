/*
 * Opens a car screen over the given library and steps it through its tabs, an album, an artist and
 * the now-playing page, handing the window to `save` at each stop. Content arrives some time after
 * a template is shown, so navigation is followed by a wait that pumps the event loop, until a
 * condition holds or for a fixed time. The album and the artist are pushed on the first tab and
 * popped again, so the next stop starts from there. Without a library or songs nothing is saved.
 */
#include "Tolva/Pictures/CarPictures.h"

#include "Tolva/Car/CarIdlePlayback.h"
#include "Tolva/Car/CarLibraryUI.h"
#include "Tolva/Car/CarListView.h"
#include "Tolva/Car/CarNowPlaying.h"
#include "Tolva/Car/CarScreenWindow.h"
#include "Tolva/Car/CarServices.h"
#include "Tolva/Car/CarTemplateManager.h"
#include "Tolva/Car/CarTemplates.h"
#include "Tolva/Car/CarUI.h"

#include "TolvaCore/Library/Library.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>

namespace Pictures {
namespace {

using namespace Tolva;
using namespace Tolva::Car;

// Runs the event loop for the time given, or until `done` holds (at most five seconds).
void settleFor(int milliseconds, const std::function<bool()>& done = {})
{
    QElapsedTimer timer;
    timer.start();
    // With a condition `milliseconds` is ignored: settleFor(0, shownRows) returns as soon as rows
    // exist and after five seconds gives up silently, so a picture is taken either way.
    while (done ? !done() && timer.elapsed() < 5000 : timer.elapsed() < milliseconds) {
        VeskKitCore::waitForBackgroundWork();
        QApplication::processEvents();
    }
    if (done) // what arrived is drawn too
        QApplication::processEvents();
}

} // namespace

void saveCarPictures(const QString& prefix, const std::shared_ptr<Library>& library,
                     const std::function<void(QWidget*, const QString&)>& save)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const SongList songs = library ? library->songs() : SongList{};
    if (songs.empty())
        return;
    CarServices services;
    services.library = library;
    // The fifth song, or the last one of a shorter library: three songs give index 2. The early
    // return for an empty list keeps `size() - 1` from wrapping.
    services.playback = std::make_shared<CarIdlePlayback>(songs[std::min<std::size_t>(4, songs.size() - 1)]);
    CarScreenWindow window(services);
    window.show();
    const auto shownRows = [&window] {
        const auto list = window.listView().listTemplate();
        return list && list->totalRowCount() > 0;
    };
    settleFor(0, shownRows);
    save(&window, prefix + QStringLiteral("car-home.png"));
    // Null if the root is no tab bar; `tabs` is then 0 and the loop, which dereferences `bar`,
    // does not run.
    auto* bar = qobject_cast<CarTabBarTemplate*>(window.interfaceController().rootTemplate().get());
    const int tabs = bar ? int(bar->templates().size()) : 0;
    for (int index = 1; index < tabs; ++index) {
        window.selectTab(index);
        // shownRows() comes first because it also checks that there is a list template, which
        // isPlaceholder() then dereferences.
        settleFor(0, [&] { return shownRows() && !CarUI::isPlaceholder(*window.listView().listTemplate()); });
        QString name = bar->templates()[std::size_t(index)]->title().toLower();
        save(&window, prefix + QStringLiteral("car-tab-%1.png").arg(name));
    }
    window.selectTab(0);
    settleFor(100);
    CarTemplateManager* manager = window.templateManager();
    const SongPtr current = services.playback->currentSong();
    if (AlbumPtr album = current->album()) {
        CarUI::push(manager->libraryUI().albumTemplate(album), &window.interfaceController());
        settleFor(200);
        save(&window, prefix + QStringLiteral("car-album.png"));
        window.goBack();
    }
    // The first artist with more than one album is enough; if there is none, this picture is left
    // out.
    for (const ArtistPtr& artist : library->artists())
        if (artist->albums().size() > 1) {
            CarUI::push(manager->libraryUI().artistTemplate(artist), &window.interfaceController());
            settleFor(2300); // the covers wait two seconds
            save(&window, prefix + QStringLiteral("car-artist.png"));
            window.goBack();
            break;
        }
    manager->nowPlaying().showNowPlaying();
    settleFor(200);
    save(&window, prefix + QStringLiteral("car-now-playing.png"));
    window.close();
}

} // namespace Pictures
