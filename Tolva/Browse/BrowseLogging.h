#pragma once

#include <QLoggingCategory>

namespace Tolva {
// The library lists, grids and search results.
Q_DECLARE_LOGGING_CATEGORY(lcBrowse)
} // namespace Tolva
