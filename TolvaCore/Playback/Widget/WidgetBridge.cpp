/*
 * Connects a player to a widget in another process through a shared store. update() writes what is
 * playing and skips repeats, while a timer and update() both refresh a heartbeat entry. In the
 * other direction a D-Bus signal starts executePendingCommands(), which empties the stored queue,
 * drops expired presses and turns the rest into player actions. The player is held weakly, so the
 * bridge does not keep it alive.
 */
#include "TolvaCore/Playback/Widget/WidgetBridge.h"

#include "TolvaCore/Playback/Actions/PlayActions.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Defaults/DefaultsStore.h"
#include "VeskKitCore/Storage/AtomicFile.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QDBusConnection>
#include <QTimer>

namespace Tolva {

using VeskKitCore::DefaultsStore;

namespace {
const QString& queueKey()
{
    static const QString key = QStringLiteral("WidgetCommandQueue");
    return key;
}
} // namespace

WidgetBridge::WidgetBridge(std::weak_ptr<HybridPlayer> player) : player_(std::move(player))
{
    heartbeat_ = new QTimer(this);
    heartbeat_->setInterval(30000);
    connect(heartbeat_, &QTimer::timeout, this, &WidgetBridge::beat);
    heartbeat_->start();
    // The empty service name lets the signal in whichever bus name emits it; the destructor has to
    // repeat the same arguments for the disconnect to match.
    QDBusConnection::sessionBus().connect(QString(), QStringLiteral("/org/tolva/Widget"), QStringLiteral("org.tolva.Widget"),
                                          QStringLiteral("widgetAction"), this, SLOT(executePendingCommands()));
}

WidgetBridge::~WidgetBridge()
{
    QDBusConnection::sessionBus().disconnect(QString(), QStringLiteral("/org/tolva/Widget"), QStringLiteral("org.tolva.Widget"),
                                             QStringLiteral("widgetAction"), this, SLOT(executePendingCommands()));
}

void WidgetBridge::beat()
{
    DefaultsStore::appGroup().setObject(QStringLiteral("AppHeartbeat"), VeskKitCore::Clock::current().now());
}

void WidgetBridge::update(const SongPtr& song, bool isPlaying)
{
    // Beats before the early return below, so an unchanged state still refreshes the heartbeat.
    beat();
    const bool sameSong = (!song && !lastSong_) || (song && lastSong_ && song == lastSong_);
    // hasWritten_ lets the first call through: no song and not playing equals the initial field
    // values, and without the flag a record from an earlier run would stay in the store.
    if (hasWritten_ && sameSong && lastIsPlaying_ == isPlaying)
        return;
    hasWritten_ = true;
    lastSong_ = song;
    lastIsPlaying_ = isPlaying;
    NowPlayingWidgetInfo info;
    if (song) {
        info.songTitle = song->title();
        info.artistName = song->artistName() ? song->artistName() : song->albumArtistName();
        info.albumTitle = song->albumTitle();
    }
    info.isPlaying = isPlaying;
    info.lastUpdated = VeskKitCore::Clock::current().now();
    info.save();
}

std::optional<QByteArray> WidgetBridge::storedQueue() const
{
    // The widget writes the shared file from its own process: read what is on disk now.
    try {
        // An empty read, a failed decode or a missing key falls through to the in-process copy
        // below, as a read error does.
        if (auto bytes = VeskKitCore::AtomicFile::read(DefaultsStore::appGroup().filePath()))
            if (auto values = DefaultsStore::decode(*bytes); values && values->contains(queueKey()))
                return values->value(queueKey()).toByteArray();
    } catch (const VeskKitCore::StorageError& error) {
        // The copy this process holds still answers.
        qCWarning(Log::playback).noquote() << "The widget's shared file could not be read:" << error.message();
    }
    if (auto value = DefaultsStore::appGroup().object(queueKey()))
        return value->toByteArray();
    return std::nullopt;
}

std::vector<WidgetCommand> WidgetBridge::dequeueAll()
{
    // Read before the removal, which would otherwise take the commands with it; the removal then
    // runs even when nothing was found.
    const auto stored = storedQueue();
    DefaultsStore::appGroup().removeObject(queueKey());
    try {
        DefaultsStore::appGroup().flush(); // on disk too, so no command runs twice
    } catch (const VeskKitCore::StorageError& error) {
        qCWarning(Log::playback).noquote() << "The widget's commands could not be removed from its shared file:" << error.message();
    }
    if (!stored)
        return {};
    const QDateTime now = VeskKitCore::Clock::current().now();
    std::vector<WidgetCommand> fresh;
    // Presses aged 7, 4 and 1 seconds leave the last two, in their stored order; the first is past
    // maxAge.
    for (const auto& command : WidgetCommand::readAll(*stored))
        if (!command.isExpired(now))
            fresh.push_back(command);
    return fresh;
}

bool WidgetBridge::hasPendingCommands() const
{
    // Applies the same expiry test as dequeueAll() but leaves the queue in place, so a true answer
    // can turn false just by waiting.
    const auto stored = storedQueue();
    if (!stored)
        return false;
    const QDateTime now = VeskKitCore::Clock::current().now();
    const auto commands = WidgetCommand::readAll(*stored);
    return std::any_of(commands.begin(), commands.end(), [&](const WidgetCommand& c) { return !c.isExpired(now); });
}

int WidgetBridge::executePendingCommands()
{
    // The queue is drained before the player is checked, so without a player the presses are
    // dropped and the answer is 0.
    const auto commands = dequeueAll();
    auto player = player_.lock();
    if (commands.empty() || !player)
        return 0;
    PlayActions actions(player);
    for (const auto& command : commands) {
        switch (command.type) {
        case WidgetCommandType::playPause: actions.playPauseToggle(); break;
        case WidgetCommandType::previous: actions.previous(); break;
        case WidgetCommandType::next: player->skipToNext(false); break;
        }
    }
    return static_cast<int>(commands.size());
}

} // namespace Tolva
