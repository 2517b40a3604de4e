/*
 * Defines the logging category once, for every file including the header.
 */
#include "Tolva/Common/DetailLogging.h"

namespace Tolva {
Q_LOGGING_CATEGORY(lcDetail, "tolva.detail")
} // namespace Tolva
