/*
 * Builds label strings from fixed prefixes; a suffix brings its own leading dot, so
 * ".library.database" gives "tolva.library.database".
 */
#include "TolvaCore/Foundation/CoreLabels.h"

namespace Tolva::CoreLabels {

const QString& reverseDomainPrefix()
{
    static const QString prefix = QStringLiteral("org.tolva");
    return prefix;
}

QString queueLabel(const QString& suffix)
{
    return QStringLiteral("tolva") + suffix;
}

} // namespace Tolva::CoreLabels
