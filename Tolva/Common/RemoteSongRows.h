#pragma once

#include "TolvaModel/Entities/EntityPointers.h"
#include "TolvaUI/Cells/DownloadButtons.h"

#include <QObject>
#include <QSet>
#include <QVariant>

#include <functional>
#include <memory>

namespace Tolva {

class ProgressSource;
class MediaEntity;
class Song;

// What song rows and album tiles answer while they show a nearby device's library: every one offers a
// download, which only a song the device holds as a file can give (a song row without one is drawn
// faint; a button with nothing to fetch is off), and a pressed button waits, alone, from the press until
// its transfer shows or the device is lost. GUI thread only.
class RemoteSongRows {
public:
    // `changed`: the row of this entity must be painted again (none: every row).
    RemoteSongRows(std::shared_ptr<const ProgressSource> progress, std::function<void(const MediaEntityPtr&)> changed);
    ~RemoteSongRows();
    RemoteSongRows(const RemoteSongRows&) = delete;
    RemoteSongRows& operator=(const RemoteSongRows&) = delete;

    // The songs of a song, album or other collection whose files can be asked for, in order.
    static SongList fetchableSongs(const MediaEntityPtr& entity);
    // The song's key among this library's songs: its title, album artist (else artist) and album.
    static QString fingerprint(const Song& song);

    // The role's answer for the song's row; invalid for the roles left to the plain rows.
    QVariant data(const MediaEntityPtr& entity, int role);
    // The user asked for the entity's files: its button waits.
    void requested(const MediaEntityPtr& entity);
    bool isWaiting(const MediaEntityPtr& entity) const { return waiting_.contains(entity.get()); }
    // The rows are replaced: tracking of the old ones ends.
    void clear();

private:
    void buttonChanged(const MediaEntityPtr& entity);
    void peerLost();

    std::function<void(const MediaEntityPtr&)> changed_;
    std::shared_ptr<const ProgressSource> progress_;
    DownloadButtons buttons_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QSet<const MediaEntity*> waiting_;
    QObject peerLost_; // the context of the following of the device
};

} // namespace Tolva
