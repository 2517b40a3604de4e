#pragma once

#include <QString>

namespace Tolva::Maintenance {

// The debug log of the maintenance services: written only where the kit's logger has a sink.
void debugLine(const QString& name, const QString& line);
// A failure a maintenance service handled: a tolva.maintenance warning, and the debug log.
void warningLine(const QString& name, const QString& line);

} // namespace Tolva::Maintenance
