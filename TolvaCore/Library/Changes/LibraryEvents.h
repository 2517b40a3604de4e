#pragma once

#include "TolvaCore/Foundation/LibraryChangePayload.h"

#include <QObject>
#include <QString>
#include <QVariantList>

namespace Tolva {

// What the library tells the rest of the program, handed out by it (`library.events()`). Every signal is
// emitted on the main thread, on a turn after the change was stored, whichever thread stored it. The
// changes of songs waiting for one turn come as one `changed` with their payloads merged; a start of an
// update and a change of the playlists waiting for one turn come once, with the latest value; every
// failed write comes on its own. A receiver connects with a context object of its own, so the connection
// ends with it.
class LibraryEvents final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void changed(Tolva::LibraryChangePayload payload);
    // A change the user made could not be stored; the text says what and why.
    void writeFailed(QString message);
    // An update pass started; `userRequested` when the user asked for a rescan.
    void updateStarted(bool userRequested);
    // The playlists or their groups changed; `fromSmartPlaylists` when the smart lists' answers did.
    void playlistsChanged(bool fromSmartPlaylists);
    // A flag the user set on a song was stamped, for the mirror of flags to publish it.
    void flagsEdited();
    // The library file could not be read at launch and was set aside; once per library.
    void fileUnreadable();
    // The launch check found counts lower than those of the last save: each discrepancy in the form
    // `ValidationDiscrepancy::toVariant` writes.
    void recoveryNeeded(QVariantList discrepancies);
};

} // namespace Tolva
