#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace Tolva::BusArgumentLimits {

// What another program may hand over one call: a path is at most what the system accepts as one, a
// name or search text what a person could type, a list what a person could mean. Anything larger is
// refused before any work, so that no call can hold the program up.
constexpr qsizetype pathBytes = 4096;   // PATH_MAX
constexpr qsizetype textCharacters = 1024;
constexpr qsizetype openedItems = 10000;
constexpr qsizetype namedItems = 1000;

// The refusal's message, or none when the values are within the limits. The message quotes at most
// the start of an oversized value.
std::optional<QString> refusalForPaths(const QStringList& paths, qsizetype maxItems);
std::optional<QString> refusalForTexts(const QStringList& texts, qsizetype maxItems);

// At most the first few characters of a value, marked when cut.
QString quoted(const QString& value);

} // namespace Tolva::BusArgumentLimits
