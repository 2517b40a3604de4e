#pragma once

#include "TolvaCore/History/ListeningTotals.h"
#include "TolvaKernel/LibraryDatabase/PlayEvent.h"

#include <QByteArray>
#include <QDateTime>

#include <optional>
#include <vector>

namespace Tolva {

// The JSON files of the listening history and the listening statistics. Dates are UTC with whole
// seconds ("2024-05-01T12:00:00Z"); every key is required; any other date form, a missing key, a
// wrong type or a negative time makes the whole file unreadable (none). Pure functions.
namespace ListeningFiles {

QByteArray encodeHistory(const std::vector<PlayEvent>& events, const QDateTime& lastSaved);
std::optional<std::vector<PlayEvent>> decodeHistory(const QByteArray& bytes);

QByteArray encodeTotals(const ListeningTotals& totals);
std::optional<ListeningTotals> decodeTotals(const QByteArray& bytes);

QString dateText(const QDateTime& date);
std::optional<QDateTime> parseDate(const QString& text);

} // namespace ListeningFiles

} // namespace Tolva
