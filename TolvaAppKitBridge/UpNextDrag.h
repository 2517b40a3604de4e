#pragma once

#include "TolvaAppKitBridge/UpNextModel.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace TolvaBridge::UpNextDrag {

// The private type of a dragged row: its table row number as decimal text, never leaving the program.
inline const QString mimeType = QStringLiteral("application/x-org.tolva.upnext.row");

// The pasteboard text of a row, none for a header or a row outside the list.
std::optional<QByteArray> rowData(const UpNextModel& model, qint64 row);
// A decimal row number ("+"/"-" then digits, within 64 bits), or none.
std::optional<qint64> parseRow(const QByteArray& text);

// Whether a drop proposed between rows, above `row`, may land there.
bool acceptsDropAbove(const UpNextModel& model, qint64 row);

struct Move {
    std::vector<qint64> sources; // queue positions, in the dragged rows' order
    qint64 destination = 0;      // the queue position the songs land in front of
};
// What a drop above table row `row` of the dragged row numbers asks for, or none when it is refused.
std::optional<Move> moveFor(const UpNextModel& model, const std::vector<qint64>& draggedRows, qint64 row);
// Calls the move handler (one song) or the move-many handler (several); false when refused.
bool perform(const UpNextModel& model, const std::vector<qint64>& draggedRows, qint64 row);

} // namespace TolvaBridge::UpNextDrag
