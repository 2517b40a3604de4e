#pragma once

#include <QLoggingCategory>

// One category per module. Warnings and errors reach stderr (and so the journal) by default; debug and
// info lines are switched on with QT_LOGGING_RULES, e.g. QT_LOGGING_RULES="tolva.import.debug=true" or
// "tolva.*.debug=true".
namespace Log {
Q_DECLARE_LOGGING_CATEGORY(kit)         // "tolva.kit": executors, settings, stores
Q_DECLARE_LOGGING_CATEGORY(database)    // "tolva.database"
Q_DECLARE_LOGGING_CATEGORY(library)     // "tolva.library"
Q_DECLARE_LOGGING_CATEGORY(import)      // "tolva.import": import, folder sources, the library folder
Q_DECLARE_LOGGING_CATEGORY(metadata)    // "tolva.metadata": tag reads and writes, lyrics
Q_DECLARE_LOGGING_CATEGORY(artwork)     // "tolva.artwork"
Q_DECLARE_LOGGING_CATEGORY(playback)    // "tolva.playback"
Q_DECLARE_LOGGING_CATEGORY(lists)       // "tolva.lists": ready-made lists, playlists, statistics
Q_DECLARE_LOGGING_CATEGORY(history)     // "tolva.history"
Q_DECLARE_LOGGING_CATEGORY(scrobbling)  // "tolva.scrobbling": the Last.fm client and its queue
Q_DECLARE_LOGGING_CATEGORY(maintenance) // "tolva.maintenance": backups, validation, folder changes
Q_DECLARE_LOGGING_CATEGORY(shell)       // "tolva.shell": command line, D-Bus, URLs
Q_DECLARE_LOGGING_CATEGORY(sync)        // "tolva.sync": nearby devices and the watch
Q_DECLARE_LOGGING_CATEGORY(platform)    // "tolva.platform": sound output, MPRIS
Q_DECLARE_LOGGING_CATEGORY(ui)          // "tolva.ui"
Q_DECLARE_LOGGING_CATEGORY(app)         // "tolva.app": launch and windows
} // namespace Log
