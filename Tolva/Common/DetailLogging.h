#pragma once

#include <QLoggingCategory>

namespace Tolva {
// The detail pages, their menus and the home screen.
Q_DECLARE_LOGGING_CATEGORY(lcDetail)
} // namespace Tolva
