/*
 * Passes maintenance messages to the kit's debug logger when it has a sink; warnings go to the
 * tolva.maintenance category first, whether or not there is one.
 */
#include "TolvaCore/Maintenance/MaintenanceLog.h"

#include "VeskKitCore/Logging/LogCategories.h"
#include "VeskKitCore/Logging/Logging.h"

namespace Tolva::Maintenance {

void debugLine(const QString& name, const QString& line)
{
    auto& logger = VeskKitCore::DLogger::shared();
    if (logger.hasSink())
        logger.log(name, VeskKitCore::LoggingLevel::all, line, VeskKitCore::LogType::debug);
}

void warningLine(const QString& name, const QString& line)
{
    qCWarning(Log::maintenance).noquote() << line;
    debugLine(name, line);
}

} // namespace Tolva::Maintenance
