/*
 * Checks, loads and binds the desktop plug-in, then hands it the callbacks and descriptions it
 * works with. Control runs from setup, which vets the file and its interface id, to bind, which
 * tests the object, keeps a proxy to it and sends the first messages in a fixed order. A filled
 * bridge_ marks the plug-in as bound, and setup then does nothing more. The dock functions at the
 * end only build maps and need no bound plug-in.
 */
#include "Tolva/Plugin/InspectorManager.h"

#include "Tolva/Plugin/BridgeCallables.h"
#include "Tolva/Plugin/PluginLocation.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Text/LocalizedStrings.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QJsonObject>
#include <QPluginLoader>
#include <QPointer>
#include <QTimer>

namespace Tolva {

InspectorManager::InspectorManager(Panels panels) : panels_(std::move(panels)) {}

// The plug-in stays loaded for the life of the process, but its object (and the windows it made) goes
// now, while the application is there: left to the library's cleanup at exit, the windows would be
// destroyed after the application and crash the quit.
InspectorManager::~InspectorManager()
{
    // This runs before the members are destroyed, so the panels still exist while the plug-in's
    // object goes. An object passed straight to bind has no loader here and is not deleted.
    if (loader_ && loader_->isLoaded())
        delete loader_->instance();
}

InspectorManager::Outcome InspectorManager::setup(const DockMenuSource& dock, const QString& folder)
{
    // A later call keeps the first binding and ignores the dock source it was given.
    if (bridge_)
        return Outcome::bound;
    const PluginLocation::Checked located = PluginLocation::check(folder.isEmpty() ? PluginLocation::builtInFolder() : folder);
    if (located.refusal) {
        // A missing plug-in is an ordinary way to run and is not logged; the other refusals leave
        // a warning with the path.
        if (*located.refusal == PluginLocation::Refusal::missing)
            return Outcome::absent;
        qCWarning(Log::app).noquote() << QStringLiteral("InspectorManager: plug-in refused: ") + located.path;
        return Outcome::refused;
    }
    auto loader = std::make_unique<QPluginLoader>(located.path);
    // The metadata is read from the file without running the plug-in's code, so a wrong interface
    // id is turned away before instance() loads the library.
    if (loader->metaData().value(QStringLiteral("IID")).toString() != QLatin1String(PluginLocation::interfaceId)) {
        qCWarning(Log::app).noquote() << QStringLiteral("InspectorManager: bundle.load() failed: ") + QStringLiteral("not a plug-in of this version");
        return Outcome::loadFailed;
    }
    QObject* instance = loader->instance();
    if (!instance) {
        qCWarning(Log::app).noquote() << QStringLiteral("InspectorManager: bundle.load() failed: ") + loader->errorString();
        return Outcome::loadFailed;
    }
    const Outcome outcome = bind(instance, dock);
    // The loader is kept only after a binding, as the destructor uses it to reach the object it
    // must delete.
    if (outcome == Outcome::bound)
        loader_ = std::move(loader);
    return outcome;
}

InspectorManager::Outcome InspectorManager::bind(QObject* instance, const DockMenuSource& dock)
{
    AppKitBridgeProxy proxy(instance);
    // Nothing is stored or sent before this test, so an object that fails it leaves the manager as
    // it was.
    if (!proxy.answers(QStringLiteral("configureMainWindowEffectForSceneIdentifier:")))
        return Outcome::notAdmitted;
    bridge_ = proxy;
    // This comes before isUpdaterAvailable is read and startUpdater is sent, so the object already
    // has the update check, when there is one, by the time it answers and starts.
    offerUpdateCheck();
    if (proxy.isUpdaterAvailable()) {
        proxy.send(QStringLiteral("startUpdater"));
        const qint64 channel = VeskKitCore::Defaults::integerFor(VeskKitCore::Defaults::Key(QStringLiteral("macUpdateChannel")));
        // A stored 1 selects "beta"; other numbers give an empty channel name. SettingsManager
        // applies the same rule when the setting changes.
        proxy.setUpdateChannel(channel == 1 ? QStringLiteral("beta") : QString());
    }
    if (panels_.settings)
        panels_.settings->setup(instance);
    if (panels_.upNext)
        panels_.upNext->setup(instance);
    proxy.configureDockMenu(dockMenuDescription(dock));
    proxy.configureMainWindowEffect(QString::fromLatin1(mainSceneIdentifier));
    QPointer<InspectorManager> self(this);
    // The zero timer puts this message off until control is back in the event loop, after the rest
    // of bind has run.
    QTimer::singleShot(0, this, [self] {
        if (self && self->bridge_)
            self->bridge_->send(QStringLiteral("configureMenuAlternates"));
    });
    return Outcome::bound;
}

void InspectorManager::offerUpdateCheck()
{
    if (!panels_.updateFeed || !panels_.updateFeed->isUsable())
        return;
    // The feed is a child of the manager and is deleted with it. The plug-in may hold the handler
    // for longer, so the handler captures guarded pointers instead of this.
    updateFeed_ = new UpdateFeed(*panels_.updateFeed, this);
    QPointer<UpdateFeed> feed(updateFeed_);
    QPointer<InspectorManager> self(this);
    bridge_->send(QStringLiteral("setUpdateCheckHandler:"),
                  {QVariant::fromValue(BridgeUpdateCheck{[feed, self](const QString& channel, std::function<void(const QVariantMap&)> done) {
                      // With the feed gone the plug-in still gets an answer, made from a default
                      // outcome, so its completion is not left waiting.
                      if (!feed)
                          return done(UpdateFeed::toMap({}));
                      feed->check(channel, [self, done = std::move(done)](const UpdateFeed::Outcome& outcome) {
                          // The plug-in takes the outcome first, so the settings read the new state.
                          done(UpdateFeed::toMap(outcome));
                          if (self && self->panels_.settings)
                              self->panels_.settings->refreshIfVisible();
                      });
                  }})});
}

void InspectorManager::openSettings()
{
    if (panels_.settings)
        panels_.settings->openSettingsWindow();
}

QVariantMap InspectorManager::dockMenuDescription(const DockMenuSource& dock)
{
    // Calling an empty std::function throws, so a handler the program left unset is replaced by
    // one that does nothing.
    auto action = [](const std::function<void()>& run) { return QVariant::fromValue(BridgeAction{run ? run : [] {}}); };
    // The titles are translated once, here, while the state is asked for each time the plug-in
    // runs the provider. Without a state source the provider reports no song and the title for
    // "Play".
    return {
        {QStringLiteral("stateProvider"), QVariant::fromValue(BridgeStateProvider{dock.state ? dock.state : [] { return dockState({}); }})},
        {QStringLiteral("previousTitle"), VeskKitCore::localizedString(QStringLiteral("Previous"), QStringLiteral("PlayerView"))},
        {QStringLiteral("nextTitle"), VeskKitCore::localizedString(QStringLiteral("Next"), QStringLiteral("PlayerView"))},
        {QStringLiteral("shuffleAllTitle"), VeskKitCore::localizedString(QStringLiteral("Shuffle All"), QStringLiteral("PlayerView"))},
        {QStringLiteral("searchTitle"), VeskKitCore::localizedString(QStringLiteral("Search"), QStringLiteral("Library"))},
        {QStringLiteral("playPauseHandler"), action(dock.playPause)},
        {QStringLiteral("previousHandler"), action(dock.previous)},
        {QStringLiteral("nextHandler"), action(dock.next)},
        {QStringLiteral("shuffleAllHandler"), action(dock.shuffleAll)},
        {QStringLiteral("searchHandler"), action(dock.search)},
    };
}

QVariantMap InspectorManager::dockState(const NowPlaying& nowPlaying)
{
    // The title names what a press will do, not the current state: while playing it is "Pause".
    QVariantMap state{{QStringLiteral("hasSong"), nowPlaying.hasSong},
                      {QStringLiteral("playPauseTitle"),
                       VeskKitCore::localizedString(nowPlaying.playing ? QStringLiteral("Pause") : QStringLiteral("Play"),
                                                    QStringLiteral("PlayerView"))}};
    // Without a song both keys are left out rather than sent empty. With one, the album artist
    // goes first and the track's artist stands in only when that is empty.
    if (nowPlaying.hasSong) {
        state.insert(QStringLiteral("songTitle"), nowPlaying.title);
        state.insert(QStringLiteral("artistName"), !nowPlaying.albumArtist.isEmpty() ? nowPlaying.albumArtist : nowPlaying.artist);
    }
    return state;
}

} // namespace Tolva
