#pragma once

#include <QString>

namespace Tolva::WatchFileNames {

// One plain component: not empty, no separator, no NUL, neither "." nor "..".
bool isSafe(const QString& name);

} // namespace Tolva::WatchFileNames
