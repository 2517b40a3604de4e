#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace Tolva {

// A failure the user caused or must know about, or the end of a sync that changed the library. The window shows each as a banner until it is
// dismissed; without a window it is only logged.
struct Notice {
    enum class Kind {
        writeFailed,       // a change could not be stored (library, tags, a setting)
        playbackFailed,    // a song could not be played
        gainWriteFailed,   // a measured loudness could not be written into the file
        importIncomplete,  // an import skipped files or stopped
        folderUnavailable, // the library folder or a folder source cannot be reached
        requestRefused,    // something asked of the program (an address, a command) that it cannot do
        readFailed,        // something the program keeps could not be read back (a list, a record)
        syncReport,        // how a sync with a nearby device the user started or allowed ended
    };
    Kind kind = Kind::writeFailed;
    QString text;   // one sentence, plain text
    QString detail; // the file or song and the cause, plain text; may be empty

    QVariantMap toUserInfo() const;
    static std::optional<Notice> fromUserInfo(const QVariantMap& userInfo);
    friend bool operator==(const Notice&, const Notice&) = default;
};

namespace Notices {

// "Tolva notice posted.", posted on the main thread with the notice as user info.
const QString& posted();

// Any thread: logs the notice as a warning and announces it once on the main thread.
void post(Notice notice);

} // namespace Notices

} // namespace Tolva
