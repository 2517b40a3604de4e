/*
 * Defines the one logging category that the watch code shares.
 */
#include "WatchTransfer/WatchLog.h"

Q_LOGGING_CATEGORY(watchLog, "tolva.watch")
