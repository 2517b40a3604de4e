/*
 * Reduces text to a form that ignores case and accents by splitting letters from their marks,
 * dropping the marks and lowercasing, so "É" becomes "e"; plain ASCII skips the splitting.
 */
#include "TolvaKernel/Text/UnicodeFolding.h"

#include <QList>

namespace Tolva::UnicodeFolding {

bool isAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

QString searchable(const QString& text)
{
    if (isAscii(text))
        return text.toLower();
    // By code point, so that marks outside the basic plane are dropped too.
    const QList<uint> decomposed = text.normalized(QString::NormalizationForm_D).toUcs4();
    QList<char32_t> kept;
    kept.reserve(decomposed.size());
    for (const uint codePoint : decomposed) {
        if (QChar::category(codePoint) != QChar::Mark_NonSpacing)
            kept.append(char32_t(codePoint));
    }
    const QString folded = QString::fromUcs4(kept.constData(), kept.size());
    // Recomposing rejoins what the decomposition split but the filter kept, such as Hangul
    // syllables.
    return folded.normalized(QString::NormalizationForm_C).toLower();
}

} // namespace Tolva::UnicodeFolding
