#pragma once

#include "TolvaCore/Metadata/MetadataWriter.h"
#include "TolvaCore/Playback/Tracking/SongMetaType.h"

#include <QObject>
#include <QString>

namespace Tolva {

enum class PlaybackState { playing, paused, stopped, interrupted, seekingForward, seekingBackward };

// What the player tells the rest of the program, each emitted once where the player stores the change.
// It lives on the main thread with its player and emits there, so a receiver's slot runs inside the
// player's call; one that must not defers its work to the next turn. A receiver connects with a context
// object of its own, so the connection ends with it; one living on another thread connects queued, and
// that connection is its one hop.
class PlayerEvents final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void stateChanged(Tolva::PlaybackState state);
    // A song that could not be played, with the decoder's reason.
    void itemFailed(Tolva::SongPtr song, QString error);
    void itemPlayedToEnd(Tolva::SongPtr song);
    // The device went away; the error is set when no other device could take over.
    void outputLost(QString error);
    // The measured loudness could not be written into the song's file.
    void gainWriteFailed(Tolva::SongPtr song, Tolva::MetadataWriteErrorCode error);
    // Devices came or went, or another was chosen.
    void outputDevicesChanged();
    // The volume was set to another level (the menu's commands, the bar, the remote controls).
    void volumeChanged(float volume);
};

} // namespace Tolva
