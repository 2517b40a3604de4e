/*
 * Builds the settings sections for connections, sync, services and software updates from the
 * shared node makers. Host data and operations come through the environment, which must not be
 * null but whose callbacks may be unset: they are tested before a call or wrapped by orNothing.
 * Parts that depend on changing state sit in conditional nodes, whose getters read the settings
 * and the environment when they run and may return nullptr. The lambdas copy the shared pointer,
 * so the environment outlives the call that built the node. The software update section differs:
 * it takes its state once, while it is being built.
 */
#include "TolvaCore/Shell/SettingsTree.h"
#include "TolvaCore/Shell/SettingsTreeNodes.h"

namespace Tolva::SettingsTreeNodes {

namespace {

using Screen = PreferenceNode::Screen;

// An unset getter counts as level 5, which passes both thresholds used below (3 and 5), so a host
// that gives no level gets the rows of all levels.
int level(const Environment& environment)
{
    return environment->featureLevel ? environment->featureLevel() : 5;
}

// An unset getter counts as an empty list, so callers loop without a test. The vector is returned
// by value; in a range-for it lives until the loop ends, and references to its elements must not
// be kept longer.
template <typename T>
std::vector<T> listOf(const std::function<std::vector<T>()>& getter)
{
    return getter ? getter() : std::vector<T>{};
}

// Remote folders and paired peers share this kind of row. Its value field carries the title of the
// removal command, not a state, and its action carries out the removal.
PreferenceNodePtr deviceRow(const QString& title, const QString& id, const QString& symbol, const QString& removeTitle,
                            std::function<void()> remove)
{
    auto made = node(Kind::syncedPeer, title);
    made->peerId = id;
    made->deviceSymbolName = symbol;
    made->value = removeTitle;
    made->action = orNothing(std::move(remove));
    return made;
}

// Asks for the sources anew on each call. The row that adds a folder is appended last, so the
// group has a row even when there are no sources.
PreferenceNodePtr folders(const Environment& environment)
{
    std::vector<PreferenceNodePtr> rows;
    for (const SettingsEnvironment::FolderSource& source : listOf(environment->folderSources)) {
        // The lambda owns a copy of the id because the source belongs to a temporary list that is
        // gone when the action runs. The removal callback is tested at that moment, so the row is
        // made even without one.
        auto row = deviceRow(source.name, source.id, QStringLiteral("folder"), text("Connections.RemoveFolder", "Multipeer"),
                             [environment, id = source.id] {
                                 if (environment->removeFolderSource)
                                     environment->removeFolderSource(id);
                             });
        // A source with no recorded download keeps the row's default second line.
        if (source.lastAbsorbedAt)
            row->secondLine = text("Connections.LastDownloaded", "Multipeer").arg(shortDateTime(*source.lastAbsorbedAt));
        rows.push_back(std::move(row));
    }
    QString addTitle = text("Connections.AddRemoteFolder", "Multipeer");
    // An unset getter counts as desktop, where the title stays as translated. Elsewhere the
    // ellipsis character is taken out wherever it occurs in the title.
    if (!(environment->isDesktop ? environment->isDesktop() : true))
        addTitle.remove(QChar(0x2026));
    rows.push_back(action(addTitle, environment->addFolderSource));
    return group(text("Connections.RemoteFolders", "Multipeer"), std::move(rows), text("Import.Info.RemoteFolder.Paragraph", "Import"));
}

PreferenceNodePtr info(const char* symbol, const char* title, const char* paragraph)
{
    auto made = node(Kind::info, text(title, "Multipeer"));
    made->symbolName = QString::fromLatin1(symbol);
    made->paragraph = text(paragraph, "Multipeer");
    return made;
}

// The order of the tests is the rule: a reachable watch reads as connected even when it also has a
// last contact, the date is used only for an unreachable one, and "never" is left for a watch with
// neither.
QString watchConnectionText(const SettingsEnvironment::Watch& watch)
{
    if (watch.reachable)
        return text("Settings.WatchSync.Connected", "Settings");
    if (watch.lastContact)
        return text("Settings.WatchSync.LastSeen", "Settings").arg(shortDateTime(*watch.lastContact));
    return text("Settings.WatchSync.NeverConnected", "Settings");
}

} // namespace

// The remote folders and the subscriptions are gated by level and may yield nothing; the nearby
// group and the explanation are there at any level.
PreferenceNodePtr connectionsSection(const Environment& environment)
{
    auto remoteFolders = conditional([environment]() -> PreferenceNodePtr {
        return level(environment) >= 3 ? folders(environment) : nullptr;
    });
    auto nearby = group(text("Multipeer", "Multipeer"),
                        {toggle(text("Multipeer.Enable", "Multipeer"), "Enable Multipeer"),
                         conditional([environment]() -> PreferenceNodePtr {
                             // The key must be spelled exactly as in the toggle above, since the
                             // string is the only link between the switch and the rows that depend
                             // on it.
                             if (!isOn("Enable Multipeer"))
                                 return nullptr;
                             auto made = node(Kind::naming, text("Multipeer.PeerName", "Multipeer"));
                             made->value = environment->peerName ? environment->peerName() : QString();
                             made->action = orNothing(environment->renamePeer);
                             return made;
                         }),
                         toggle(text("Settings.FileServer", "Settings"), "fileServerEnabled",
                                text("Settings.FileServer.Footer", "Settings"))});
    // Needs the switch as well as level 5. At level 4 the remote folders appear, as they ask for
    // 3, but this group does not.
    auto subscriptions = conditional([environment]() -> PreferenceNodePtr {
        if (!isOn("Enable Multipeer") || level(environment) < 5)
            return nullptr;
        std::vector<PreferenceNodePtr> rows;
        for (const SettingsEnvironment::Subscription& subscription : listOf(environment->subscriptions))
            rows.push_back(screen(subscription.name, Screen::subscription, subscription.id));
        // Without subscriptions the getter gives nullptr rather than a header with no rows under
        // it.
        return rows.empty() ? nullptr : group(text("Subscribe.Settings.Header", "Multipeer"), std::move(rows));
    });
    auto explanation = group({},
                             {info("wifi", "Multipeer.Onboarding.Item1.Title", "Multipeer.Onboarding.Item1.Paragraph"),
                              info("square.stack", "Multipeer.Onboarding.Item2.Title", "Multipeer.Onboarding.Item2.Paragraph"),
                              info("arrow.down.circle", "Multipeer.Onboarding.Item3.Title", "Multipeer.Onboarding.Item3.Paragraph")},
                             text("Multipeer.Enable.Paragraph", "Multipeer"));
    return section(text("Settings.Connections", "Settings"), "antenna.radiowaves.left.and.right", orange(),
                   {remoteFolders, nearby, subscriptions, explanation});
}

// Each part has its own condition: the cloud group needs level 3, the paired devices need level 5
// and the multipeer switch, and the watch group depends only on the state the host reports.
PreferenceNodePtr syncSection(const Environment& environment)
{
    auto cloud = conditional([environment]() -> PreferenceNodePtr {
        if (level(environment) < 3)
            return nullptr;
        return group(text("Settings.iCloud", "Settings"), {toggle(text("Settings.iCloud.LikesAndSettings", "Settings"), "syncLikesAndSettings")},
                     text("Settings.iCloud.LikesAndSettings.Paragraph", "Settings"));
    });
    auto devices = conditional([environment]() -> PreferenceNodePtr {
        if (!isOn("Enable Multipeer") || level(environment) < 5)
            return nullptr;
        std::vector<PreferenceNodePtr> rows;
        // As with the folders, the uuid is copied into the lambda because the peer list does not
        // outlive this getter.
        for (const SettingsEnvironment::Peer& peer : listOf(environment->pairedPeers))
            rows.push_back(deviceRow(peer.name, peer.uuid, SettingsTree::symbolNameForDeviceType(peer.deviceType),
                                     text("SetUpSync.Menu.StopSyncing", "Multipeer"), [environment, uuid = peer.uuid] {
                                         if (environment->unpairPeer)
                                             environment->unpairPeer(uuid);
                                     }));
        return rows.empty() ? nullptr : group(text("Multipeer.SyncedTolvas.Header", "Multipeer"), std::move(rows));
    });
    auto watch = conditional([environment]() -> PreferenceNodePtr {
        // An unset callback and a callback that reports no watch end the same way, with no group.
        // The state is read once per call, so the installed and connection rows describe the same
        // moment.
        const auto state = environment->watch ? environment->watch() : std::nullopt;
        if (!state)
            return nullptr;
        return group(text("Settings.AppleWatch", "Settings"),
                     {value(text("Settings.WatchSync.WatchApp", "Settings"),
                            state->appInstalled ? text("Settings.WatchSync.Installed", "Settings") : text("Settings.WatchSync.NotInstalled", "Settings")),
                      value(text("Settings.WatchSync.Connection", "Settings"), watchConnectionText(*state)),
                      screen(text("Settings.WatchSync.Music", "Settings"), Screen::watchSync)});
    });
    return section(text("Settings.Sync", "Settings"), "arrow.triangle.2.circlepath", yellow(), {cloud, devices, watch});
}

// The sign-in callback is tested inside the getter, so the answer is worked out each time the row
// is asked for and not fixed when the section is built.
PreferenceNodePtr servicesSection(const Environment& environment)
{
    // Without a sign-in flow the row could do nothing: the section is left out.
    auto row = conditional([environment]() -> PreferenceNodePtr { return environment->lastFmSignIn ? lastFmRow(environment) : nullptr; });
    return section(text("Settings.Services", "Settings"), "link", leafGreen(), {group({}, {row})});
}

// Status, subtitle and manage are closures that query the environment when called, so the same
// node stays right across sign-in and sign-out. Only the icon is copied while building.
PreferenceNodePtr lastFmRow(const Environment& environment)
{
    auto lastFm = node(Kind::connection, QStringLiteral("Last.fm"));
    lastFm->status = [environment] { return environment->lastFmSignedIn ? environment->lastFmSignedIn() : false; };
    lastFm->subtitle = [environment] {
        if (!(environment->lastFmSignedIn && environment->lastFmSignedIn()))
            return text("Connection.LastFM.Connect", "Settings");
        const QString name = environment->lastFmUserName ? environment->lastFmUserName() : QString();
        // A signed-in account without a name still gets a complete line, with the placeholder
        // where the name would be.
        QString line = text("Connection.LastFM.ScrobblingAs", "Settings") + QLatin1Char(' ') + (name.isEmpty() ? QStringLiteral("(not connected)") : name);
        if (environment->lastFmKeptUntilQuit && environment->lastFmKeptUntilQuit())
            line += QStringLiteral(" \u2014 ") + text("Connection.LastFM.KeptUntilQuit", "Settings");
        return line;
    };
    if (!environment->lastFmIcon.isNull())
        lastFm->icon = environment->lastFmIcon;
    // Connecting runs the sign-in flow; disconnecting is confirmed by the screen that shows the row.
    std::weak_ptr<PreferenceNode> weak = lastFm;
    // The node stores this closure, so holding the node strongly here would form a cycle and it
    // would never be freed; hence the weak pointer.
    lastFm->manage = [environment, weak] {
        // Sign-in may finish after the tree was dropped. The lock then fails and the refresh does
        // nothing, as it also does when no one has set an update callback.
        const auto refresh = [weak] {
            if (const auto row = weak.lock(); row && row->update)
                row->update();
        };
        if (environment->lastFmSignedIn && environment->lastFmSignedIn()) {
            if (environment->lastFmSignOut)
                environment->lastFmSignOut();
            refresh();
        } else if (environment->lastFmSignIn) {
            // The refresh waits for the sign-in callback, unlike sign-out, where it follows the
            // call directly. The result is ignored because the row asks for the status again
            // anyway.
            environment->lastFmSignIn([refresh](bool) { refresh(); });
        }
    };
    return lastFm;
}

// The rows hold plain texts computed here, so the outcome of a later check shows only after the
// section has been built again.
PreferenceNodePtr softwareUpdateSection(const Environment& environment)
{
    const auto state = environment->updates ? environment->updates() : std::nullopt;
    // No updater (no plug-in, or no signed feed to check): no section offering one.
    if (!state)
        return nullptr;
    const QString lastChecked = state && state->lastCheck ? shortDateTime(*state->lastCheck) : text("Settings.Update.Never", "Settings");
    const bool available = state && state->available;
    // A version is shown when an available update names one. Otherwise "up to date" is claimed
    // only once a check has been recorded, and a dash stands for no check so far.
    QString latest;
    if (available && state->latestVersion)
        latest = *state->latestVersion;
    else
        latest = state && state->lastCheck ? text("Settings.Update.UpToDate", "Settings") : QStringLiteral("\u2014");
    // Asks for the updater state again when run, since an updater present while building may be
    // gone by then. Both buttons share this closure; only the second depends on an update being
    // available.
    const auto check = [environment] {
        if (environment->checkForUpdates && environment->updates && environment->updates())
            environment->checkForUpdates();
    };
    auto pair = node(Kind::actionPair, {});
    pair->children = {action(text("Check for Updates\u2026", "Localizable"), check),
                      action(text("Settings.Update.UpdateNow", "Settings"), check, available)};
    auto versions = group({}, {value(text("Settings.Update.CurrentVersion", "Settings"), environment->versionText),
                               value(text("Settings.Update.LatestVersion", "Settings"), latest),
                               value(text("Settings.Update.LastChecked", "Settings"), lastChecked), pair});
    auto channel = group({}, {choice(text("Settings.UpdateChannel", "Settings"), "macUpdateChannel",
                                     {text("Settings.UpdateChannel.Stable", "Settings"), text("Settings.UpdateChannel.Beta", "Settings")})},
                         text("Settings.UpdateChannel.Footer", "Settings"));
    return section(text("Settings.SoftwareUpdate", "Settings"), "arrow.down.circle", systemBlue(), {versions, channel});
}

} // namespace Tolva::SettingsTreeNodes
