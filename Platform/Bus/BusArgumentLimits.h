#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace Tolva::BusArgumentLimits {

// What another program may hand over one call: a path is at most what the system accepts as one, a
// name or search text what a person could type, a list what a person could mean. Anything larger is
// refused before any work, so that no call can hold the program up. One bound per kind of argument,
// whichever interface takes it (the program's own, MPRIS):
// - a path, or an address naming one ("file:" URIs, song identifiers);
constexpr qsizetype pathBytes = 4096; // PATH_MAX
// - a name or a search text;
constexpr qsizetype textCharacters = 1024;
// - the paths of one Open;
constexpr qsizetype openedItems = 10000;
// - a list of names or identifiers to look up or show (the look-ups, Get Info).
constexpr qsizetype namedItems = 1000;

// The refusal's message, or none when the values are within the limits. The message quotes at most
// the start of an oversized value.
std::optional<QString> refusalForPaths(const QStringList& paths, qsizetype maxItems);
std::optional<QString> refusalForTexts(const QStringList& texts, qsizetype maxItems);

// At most the first few characters of a value, marked when cut.
QString quoted(const QString& value);

} // namespace Tolva::BusArgumentLimits
