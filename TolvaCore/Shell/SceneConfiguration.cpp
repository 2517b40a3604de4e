/*
 * Finds the window configuration for an activity type by comparing it with the reverse-domain
 * prefix joined to each suffix of a small table.
 */
#include "TolvaCore/Shell/SceneConfiguration.h"

#include "TolvaCore/Foundation/CoreLabels.h"

#include <array>

namespace Tolva::SceneConfiguration {

QString configurationNameFor(const QString& activityType)
{
    struct Row {
        const char* suffix;
        const char* name;
    };
    static constexpr std::array<Row, 6> rows = {{{".settings", "Settings"},
                                                 {".diagnostics", "Diagnostics"},
                                                 {".about", "About"},
                                                 {".equalizer", "Equalizer"},
                                                 {".getinfo", "GetInfo"},
                                                 {".helpweb", "HelpWeb"}}};
    // The whole string has to match: the prefix plus ".about" gives "About", while the prefix plus
    // ".about.x" or ".About" falls through to the default.
    for (const Row& row : rows)
        if (activityType == CoreLabels::reverseDomainPrefix() + QLatin1String(row.suffix))
            return QString::fromLatin1(row.name);
    return QString::fromLatin1(defaultConfiguration);
}

} // namespace Tolva::SceneConfiguration
