/*
 * Applies the kerning to a copy, so the stored font stays unchanged.
 */
#include "VeskKitCore/Graphics/StyledText.h"

namespace VeskKitCore {

QFont StyledText::kernedFont() const
{
    QFont kerned = font;
    kerned.setLetterSpacing(QFont::AbsoluteSpacing, kerning);
    return kerned;
}

} // namespace VeskKitCore
