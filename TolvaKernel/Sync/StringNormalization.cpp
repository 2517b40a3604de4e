#include "TolvaKernel/Sync/StringNormalization.h"

#include "TolvaKernel/LibraryDatabase/UnicodeSQLFunctions.h"

namespace Tolva::StringNormalization {

namespace {

bool isAsciiSpace(char16_t unit)
{
    return unit == u' ' || (unit >= u'\t' && unit <= u'\r');
}

// Most tags are plain ASCII: lower-case, trim and collapse in one pass with one allocation. Empty when
// the text is not ASCII.
std::optional<QString> normalizedAscii(const QString& text)
{
    QString result(text.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    qsizetype length = 0;
    bool pendingSpace = false;
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        if (unit >= 0x80)
            return std::nullopt;
        if (isAsciiSpace(unit)) {
            pendingSpace = length > 0;
            continue;
        }
        if (pendingSpace)
            out[length++] = u' ';
        pendingSpace = false;
        out[length++] = (unit >= u'A' && unit <= u'Z') ? char16_t(unit + 32) : unit;
    }
    result.truncate(length);
    return result;
}

} // namespace

QString normalize(const std::optional<QString>& text)
{
    if (!text)
        return QString();
    if (auto ascii = normalizedAscii(*text))
        return std::move(*ascii);
    // The same folding as the library's search column, so that one song compares alike everywhere;
    // simplified() trims and collapses every kind of white space, line breaks included.
    return UnicodeSQLFunctions::searchable(*text).simplified();
}

} // namespace Tolva::StringNormalization
