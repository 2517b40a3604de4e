/*
 * Defines the category behind lcBrowse; logging rules address it as tolva.browse.
 */
#include "Tolva/Browse/BrowseLogging.h"

namespace Tolva {
Q_LOGGING_CATEGORY(lcBrowse, "tolva.browse")
} // namespace Tolva
