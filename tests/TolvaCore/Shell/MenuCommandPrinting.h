#pragma once

#include "TolvaCore/Shell/MenuCommand.h"

#include <ostream>

namespace Tolva {

// A failed expectation names the command rather than its bytes.
inline void PrintTo(MenuCommand command, std::ostream* out) { *out << menuCommandKey(command).toStdString(); }

} // namespace Tolva
