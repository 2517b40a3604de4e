#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QList>
#include <QUrl>

#include <memory>

namespace Tolva {

class AlertPresenting;
class ArtworkProvider;
class ProgressSource;
class Song;

// What a page showing a nearby device's library reaches of that device: it asks for the device's files
// by their addresses there, reads how their transfers come along, and asks the device for artwork.
// GUI thread.
class NearbyLibraryDevice {
public:
    virtual ~NearbyLibraryDevice() = default;
    // Asks the device being browsed for these files; false when none is browsed now, so nothing was asked.
    virtual bool requestFiles(const QList<QUrl>& files) = 0;
    virtual std::shared_ptr<const ProgressSource> progress() const = 0;
    virtual std::shared_ptr<ArtworkProvider> artwork() const = 0;

    // A song whose file the device can send: one it names by a file address.
    static bool canSend(const Song& song);
    // Asks for the files of the songs the device can send, in order; answers whether any was asked for.
    // A device no longer browsed is reported to the user through `alerts` (none: not reported).
    bool requestSongs(const SongList& songs, AlertPresenting* alerts);
};

} // namespace Tolva
