#pragma once

#include <QLoggingCategory>

// "tolva.watch": the watch link, transfers, the coordinator and the watch program's receiver.
Q_DECLARE_LOGGING_CATEGORY(watchLog)
