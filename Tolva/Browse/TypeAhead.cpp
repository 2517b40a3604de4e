/*
 * Collects typed keys into a prefix, which starts afresh after a pause longer than the
 * application's keyboard input interval, and finds the row whose folded text begins with it.
 */
#include "Tolva/Browse/TypeAhead.h"

#include "TolvaModel/Library/SearchFolding.h"

#include <QApplication>

namespace Tolva {

int TypeAhead::match(int rowCount, const std::function<QString(int)>& textOf, const QString& prefix, int from)
{
    const QString folded = foldedForSearch(prefix);
    if (folded.isEmpty() || rowCount <= 0)
        return -1;
    from = from < 0 || from >= rowCount ? 0 : from;
    for (int step = 0; step < rowCount; ++step) {
        // Wraps round: with 5 rows and from 3, rows 3, 4, 0, 1, 2 are tried.
        const int row = (from + step) % rowCount;
        const QString text = textOf(row);
        if (!text.isEmpty() && foldedForSearch(text).startsWith(folded))
            return row;
    }
    return -1;
}

QString TypeAhead::type(const QString& text)
{
    if (!sinceLastKey_.isValid() || sinceLastKey_.elapsed() > QApplication::keyboardInputInterval())
        prefix_.clear();
    sinceLastKey_.restart();
    prefix_ += text;
    return prefix_;
}

} // namespace Tolva
