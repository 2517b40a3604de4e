/*
 * Answers the download-related cell roles for a nearby device's songs and collections, and tracks
 * which pressed buttons still wait. A press goes through requested, which records the entity and
 * passes the tap to the download buttons. Later calls to data drop the wait once a download state
 * exists, while a lost device drops all waits at once. Each such change goes out through the
 * changed callback, which makes the views ask data again.
 */
#include "Tolva/Common/RemoteSongRows.h"

#include "Tolva/Common/NearbyLibraryDevice.h"

#include "TolvaKernel/Sync/SongFuzzyIdentity.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Entities/SongCollection.h"
#include "TolvaUI/Cells/CellActionButton.h"
#include "TolvaUI/Cells/CellRoles.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

namespace Tolva {

namespace {
// A row whose song cannot be fetched is drawn this faint.
constexpr double unfetchableOpacity = 0.2;
} // namespace

RemoteSongRows::RemoteSongRows(std::shared_ptr<const ProgressSource> progress, std::function<void(const MediaEntityPtr&)> changed)
    : changed_(std::move(changed)), progress_(std::move(progress)),
      buttons_([this](const MediaEntityPtr& entity) { buttonChanged(entity); })
{
    buttons_.setProgressSource(progress_);
    // A lost device ends every wait: nothing more will come from it.
    std::weak_ptr<bool> alive = alive_;
    if (progress_)
        progress_->followDeviceLost(peerLost_, [this, alive] {
            // The main queue may run this after the object is destroyed, so `this` is used only if
            // alive_ still exists. The check sits in the queued step because that is the one
            // running on the GUI thread.
            VeskKitCore::onMainQueue([this, alive] {
                if (alive.lock())
                    peerLost();
            });
        });
}

RemoteSongRows::~RemoteSongRows() = default;

void RemoteSongRows::peerLost()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The set is emptied before changed_ is called, so a repaint triggered by it already finds no
    // button waiting. With nothing waiting, no repaint is asked for.
    const QSet<const MediaEntity*> ended = std::exchange(waiting_, {});
    if (!ended.isEmpty() && changed_)
        changed_(nullptr);
}

SongList RemoteSongRows::fetchableSongs(const MediaEntityPtr& entity)
{
    SongList songs;
    if (const auto song = std::dynamic_pointer_cast<Song>(entity)) {
        if (NearbyLibraryDevice::canSend(*song))
            songs.push_back(song);
    } else if (const auto* collection = dynamic_cast<const SongCollection*>(entity.get())) {
        for (const SongPtr& each : collection->songs())
            if (each && NearbyLibraryDevice::canSend(*each))
                songs.push_back(each);
    }
    return songs;
}

QString RemoteSongRows::fingerprint(const Song& song)
{
    // The artist is used only when the album artist is absent. One that is present but empty still
    // counts, since the optional is tested and not its text.
    const std::optional<QString> albumArtist = song.albumArtistName();
    return SongFuzzyIdentity(song.title(), albumArtist ? albumArtist : song.artistName(), song.albumTitle(), 0, 0).fuzzyKey();
}

QVariant RemoteSongRows::data(const MediaEntityPtr& entity, int role)
{
    if (!entity)
        return {};
    const auto song = std::dynamic_pointer_cast<Song>(entity);
    switch (role) {
    case CellRoles::actionButtonKind:
        return static_cast<int>(CellActionButton::Kind::download);
    case CellRoles::isActionButtonEnabled:
        return song ? NearbyLibraryDevice::canSend(*song) : !fetchableSongs(entity).empty();
    case CellRoles::contentOpacity:
        // Only songs are faded. An album with no song to send keeps opacity 1.0, though its button
        // is disabled.
        return song && !NearbyLibraryDevice::canSend(*song) ? unfetchableOpacity : 1.0;
    case CellRoles::isActionButtonWaiting:
        // Once its transfer shows, the button shows that instead of waiting.
        if (waiting_.contains(entity.get()) && buttons_.downloadState(entity).isValid())
            waiting_.remove(entity.get());
        return isWaiting(entity);
    case CellRoles::downloadState:
        return buttons_.downloadState(entity);
    case CellRoles::downloadProgress:
        return buttons_.downloadProgress(entity);
    default:
        return {};
    }
}

void RemoteSongRows::requested(const MediaEntityPtr& entity)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!entity || buttons_.downloadState(entity).isValid())
        return;
    // Recorded before the tap is passed on, because didTap may report a change and the repaint
    // must already find the button waiting.
    waiting_.insert(entity.get());
    buttons_.didTap(entity);
    if (changed_)
        changed_(entity);
}

void RemoteSongRows::clear()
{
    // The set holds bare addresses that own nothing. Left in place, an old one could match a new
    // entity allocated at the same address.
    waiting_.clear();
    buttons_ = DownloadButtons([this](const MediaEntityPtr& entity) { buttonChanged(entity); });
    buttons_.setProgressSource(progress_);
}

void RemoteSongRows::buttonChanged(const MediaEntityPtr& entity)
{
    // Called while a button is being made too: the button is not looked up here, only its row repainted.
    if (entity && changed_)
        changed_(entity);
}

} // namespace Tolva
