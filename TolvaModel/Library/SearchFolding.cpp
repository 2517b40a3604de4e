#include "TolvaModel/Library/SearchFolding.h"

#include <QList>

#include <algorithm>

namespace Tolva {

QString foldedForSearch(const QString& text)
{
    // Plain ASCII has no marks and folds to lower case: a search over a large library folds mostly such
    // names, and the full road below costs six copies of each.
    const bool isAscii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (isAscii)
        return text.toLower();
    // Fold case, decompose so accents become separate marks, drop the marks, then recompose what is
    // left (Hangul and other letters that decompose without marks come back as they were).
    const QList<uint> decomposed = text.toCaseFolded().normalized(QString::NormalizationForm_D).toUcs4();
    QList<char32_t> kept;
    kept.reserve(decomposed.size());
    for (const uint codePoint : decomposed) {
        if (QChar::category(codePoint) != QChar::Mark_NonSpacing)
            kept.append(char32_t(codePoint));
    }
    return QString::fromUcs4(kept.constData(), kept.size()).normalized(QString::NormalizationForm_C);
}

} // namespace Tolva
