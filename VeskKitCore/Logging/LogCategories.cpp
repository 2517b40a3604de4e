/*
 * Defines the accessor function behind each logging category; the QtWarningMsg argument leaves
 * debug and info lines off until a logging rule switches them on.
 */
#include "VeskKitCore/Logging/LogCategories.h"

namespace Log {
// Logging rules match the quoted string while code calls the function, so changing a string
// silently disables the rules already written for it.
Q_LOGGING_CATEGORY(kit, "tolva.kit", QtWarningMsg)
Q_LOGGING_CATEGORY(database, "tolva.database", QtWarningMsg)
Q_LOGGING_CATEGORY(library, "tolva.library", QtWarningMsg)
Q_LOGGING_CATEGORY(import, "tolva.import", QtWarningMsg)
Q_LOGGING_CATEGORY(metadata, "tolva.metadata", QtWarningMsg)
Q_LOGGING_CATEGORY(artwork, "tolva.artwork", QtWarningMsg)
Q_LOGGING_CATEGORY(playback, "tolva.playback", QtWarningMsg)
Q_LOGGING_CATEGORY(lists, "tolva.lists", QtWarningMsg)
Q_LOGGING_CATEGORY(history, "tolva.history", QtWarningMsg)
Q_LOGGING_CATEGORY(scrobbling, "tolva.scrobbling", QtWarningMsg)
Q_LOGGING_CATEGORY(maintenance, "tolva.maintenance", QtWarningMsg)
Q_LOGGING_CATEGORY(shell, "tolva.shell", QtWarningMsg)
Q_LOGGING_CATEGORY(sync, "tolva.sync", QtWarningMsg)
Q_LOGGING_CATEGORY(platform, "tolva.platform", QtWarningMsg)
Q_LOGGING_CATEGORY(ui, "tolva.ui", QtWarningMsg)
Q_LOGGING_CATEGORY(app, "tolva.app", QtWarningMsg)
} // namespace Log
