#pragma once

#include <QString>
#include <QStringList>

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

    friend bool operator==(const Notice&, const Notice&) = default;
};

class NoticeEvents;

namespace Notices {

// Any thread: logs the notice as a warning and, a turn later on the main thread, emits it on the events
// installed then (none: it is only logged). Posts made while the window is built reach it that way.
void post(Notice notice);

// Any thread: posts a notice whose sentence is the text of `key` in the "Localizable" table. Keys stay
// literals at the call, where the check of the tables' keys reads them.
void post(Notice::Kind kind, const char* key, QString detail = {});
// The same for a text with placeholders: each argument fills the lowest one left, as chained
// QString::arg does.
void post(Notice::Kind kind, const char* key, const QStringList& arguments, QString detail);

// Main thread: the events that carry every later notice; held weakly, so that its end uninstalls it.
void install(NoticeEvents* events);

} // namespace Notices

} // namespace Tolva
