/*
 * Turns a drag of table rows in the queue list into a move of queue positions. A dragged row
 * travels as decimal text, written by rowData and read back by parseRow; acceptsDropAbove judges
 * the proposed place, and perform has moveFor work out the move before calling the model's
 * handler. Table rows include headers, so they differ from queue positions and are translated
 * through the model.
 */
#include "TolvaAppKitBridge/UpNextDrag.h"

#include <algorithm>

namespace TolvaBridge::UpNextDrag {

std::optional<QByteArray> rowData(const UpNextModel& model, qint64 row)
{
    if (!model.songAt(row))
        return std::nullopt;
    return QByteArray::number(row);
}

std::optional<qint64> parseRow(const QByteArray& text)
{
    if (text.isEmpty())
        return std::nullopt;
    // The digits are checked by hand because toLongLong would also take surrounding spaces. "-3"
    // gives -3, while "+", " 7" and "12a" give none, as does 9223372036854775808, which overflows.
    const qsizetype start = (text.front() == '+' || text.front() == '-') ? 1 : 0;
    if (start == text.size() || !std::all_of(text.begin() + start, text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

bool acceptsDropAbove(const UpNextModel& model, qint64 row)
{
    const auto& rows = model.rows();
    const qint64 last = qint64(rows.size()) - 1;
    // A drop below the last row is judged by the last row.
    const qint64 examined = std::min(row, last);
    if (examined < 0 || rows[std::size_t(examined)].isHeader())
        return true;
    const int section = rows[std::size_t(examined)].sectionIndex;
    const auto count = model.sections().size();
    // With three or more sections, the songs of the last one refuse drops. Of three sections with
    // one song each, row 5 is the last song: rows 5 and 6 are refused, row 4, its header, is
    // accepted. Sections without songs count too, as sectionIndex does.
    return !(count >= 3 && std::size_t(section) == count - 1);
}

std::optional<Move> moveFor(const UpNextModel& model, const std::vector<qint64>& draggedRows, qint64 row)
{
    Move move;
    for (qint64 dragged : draggedRows)
        if (const auto* song = model.songAt(dragged); song && song->queueIndex != UpNextModel::notFound)
            move.sources.push_back(song->queueIndex);
    if (move.sources.empty() || row < 0)
        return std::nullopt;
    const auto& rows = model.rows();
    const UpNextModel::SongItem* target = nullptr;
    if (row < qint64(rows.size())) {
        target = rows[std::size_t(row)].song;
        // A header stands for the first song beneath it: above a header in row 2, the drop takes
        // the queue position of the song in row 3.
        if (!target)
            target = model.songAt(row + 1);
        if (!target || target->queueIndex == UpNextModel::notFound)
            return std::nullopt;
        move.destination = target->queueIndex;
        return move;
    }
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (it->song) {
            target = it->song;
            break;
        }
    // A last song without a usable position cannot be stepped past.
    if (!target || target->queueIndex == UpNextModel::notFound)
        return std::nullopt;
    // Past the end, the songs go behind the last one: position 9 gives destination 10.
    // Destinations count positions before the move, with no allowance for sources ahead of them.
    move.destination = target->queueIndex + 1;
    return move;
}

bool perform(const UpNextModel& model, const std::vector<qint64>& draggedRows, qint64 row)
{
    const auto move = moveFor(model, draggedRows, row);
    if (!move)
        return false;
    if (move->sources.size() == 1) {
        if (model.moveHandler)
            model.moveHandler->run(move->sources.front(), move->destination);
    } else if (model.moveMultipleHandler) {
        QVariantList sources;
        for (qint64 source : move->sources)
            sources.append(source);
        model.moveMultipleHandler->run(sources, move->destination);
    }
    return true;
}

} // namespace TolvaBridge::UpNextDrag
