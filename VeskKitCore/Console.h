#pragma once

#include <QString>

namespace VeskKitCore {

// The program's console lines ("Startup complete at ", "SAFEGUARD: ") are plain prints, one line each.
void printLine(const QString& line);

} // namespace VeskKitCore
