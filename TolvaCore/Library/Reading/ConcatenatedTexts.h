#pragma once

#include <QStringView>

#include <cstddef>

namespace Tolva {

// Calls `found(at)`, in ascending order, for each text of `texts` (stored end to end, the i-th ending
// at ends[i]) that contains `needle`, a non-empty text. Qt's own find is vectorised (a one-letter query
// is a character scan); a matcher object's skip table costs more than it saves on texts this short.
template <class Ends, class Found>
void forEachTextContaining(QStringView texts, const Ends& ends, QStringView needle, Found found)
{
    std::size_t at = 0;
    qsizetype from = 0;
    qsizetype hit;
    while (at < std::size_t(ends.size()) && (hit = texts.indexOf(needle, from)) >= 0) {
        while (ends[at] <= hit)
            ++at;
        // A hit that runs into the next text is no hit; nor is any later one starting in this text.
        if (hit + needle.size() <= ends[at])
            found(at);
        from = ends[at];
        ++at;
    }
}

} // namespace Tolva
