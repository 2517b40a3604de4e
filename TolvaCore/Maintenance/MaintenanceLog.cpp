#include "TolvaCore/Maintenance/MaintenanceLog.h"

#include "VeskKitCore/Logging/Logging.h"

namespace Tolva::Maintenance {

void debugLine(const QString& name, const QString& line)
{
    auto& logger = VeskKitCore::DLogger::shared();
    if (logger.hasSink())
        logger.log(name, VeskKitCore::LoggingLevel::all, line, VeskKitCore::LogType::debug);
}

} // namespace Tolva::Maintenance
