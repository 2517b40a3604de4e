/*
 * Forwards both tag operations unchanged to TagLibWrapper's static functions and keeps no state,
 * so results pass through as given.
 */
#include "TagBridge/TagLibTagReader.h"

#include "TagBridge/TagLibWrapper.h"

namespace Tolva {

std::optional<QVariantMap> TagLibTagReader::metadata(const QString& path)
{
    return TagLibWrapper::getMetadata(path);
}

bool TagLibTagReader::removeProperties(const QString& path, const QStringList& keys)
{
    return TagLibWrapper::removeProperties(path, keys);
}

} // namespace Tolva
