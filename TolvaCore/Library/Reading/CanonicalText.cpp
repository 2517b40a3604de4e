#include "TolvaCore/Library/Reading/CanonicalText.h"

#include <algorithm>

namespace Tolva {

namespace {

// Below U+0300 there are no combining marks and no characters that normalisation changes, so such
// texts are already in their canonical form.
bool isTriviallyNormalized(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x300; });
}

} // namespace

bool canonicallyEqual(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    if (isTriviallyNormalized(a) && isTriviallyNormalized(b))
        return false;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

} // namespace Tolva
