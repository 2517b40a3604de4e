/*
 * Rejects names that, joined to a folder path, would mean the folder itself, its parent or
 * something deeper.
 */
#include "WatchTransfer/Watch/WatchFileNames.h"

namespace Tolva::WatchFileNames {

bool isSafe(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}

} // namespace Tolva::WatchFileNames
