#include "Tolva/Browse/Lists/TypeAhead.h"

#include "TolvaModel/Library/SearchFolding.h"

#include "VeskKitCore/Text/LocalizedPrefixes.h"

#include <QApplication>

namespace Tolva {

namespace {

// The first row from `from` on, wrapping, whose folded text begins with the folded prefix, the text
// also taken without its leading article when asked; -1 for none or an empty prefix.
int firstMatching(int rowCount, const std::function<QString(int)>& textOf, const QString& prefix, int from, bool withoutArticle)
{
    const QString folded = foldedForSearch(prefix);
    if (folded.isEmpty() || rowCount <= 0)
        return -1;
    from = from < 0 || from >= rowCount ? 0 : from;
    for (int step = 0; step < rowCount; ++step) {
        const int row = (from + step) % rowCount;
        const QString text = textOf(row);
        if (!text.isEmpty() && (foldedForSearch(text).startsWith(folded)
                                || (withoutArticle && foldedForSearch(VeskKitCore::LocalizedPrefixes::strippingPrefix(text)).startsWith(folded))))
            return row;
    }
    return -1;
}

} // namespace

int TypeAhead::match(int rowCount, const std::function<QString(int)>& textOf, const QString& prefix, int from)
{
    return firstMatching(rowCount, textOf, prefix, from, false);
}

int TypeAhead::matchName(int rowCount, const std::function<QString(int)>& nameOf, const QString& prefix, int from)
{
    return firstMatching(rowCount, nameOf, prefix, from, true);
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
