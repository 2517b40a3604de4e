#include "TolvaKernel/Sync/StringNormalization.h"

#include "TolvaKernel/LibraryDatabase/UnicodeSQLFunctions.h"

namespace Tolva::StringNormalization {

QString normalize(const std::optional<QString>& text)
{
    if (!text)
        return QString();
    // The same folding as the library's search column, so that one song compares alike everywhere;
    // simplified() trims and collapses every kind of white space, line breaks included.
    return UnicodeSQLFunctions::searchable(*text).simplified();
}

} // namespace Tolva::StringNormalization
