/*
 * Supplies the marker text for IN clauses, the matching binding of texts, and the check that a
 * pool is attached.
 */
#include "TolvaKernel/LibraryDatabase/DatabaseAccess.h"

namespace Tolva {

std::string DatabaseAccess::placeholders(std::size_t count)
{
    std::string text;
    // Three characters per marker are enough: 4 markers need 1 + 3 * 3 = 10 of the 12 reserved.
    text.reserve(count * 3);
    for (std::size_t index = 0; index < count; ++index)
        text += index == 0 ? "?" : ", ?";
    return text;
}

int DatabaseAccess::bindTexts(SQLite::Statement& statement, std::span<const QString> texts, int firstIndex)
{
    int index = firstIndex;
    for (const QString& text : texts)
        RowCoding::bind(statement, index++, text);
    return index;
}

DatabasePool& DatabaseAccess::pool() const
{
    if (!pool_)
        throw DatabasePoolError(DatabasePoolErrorCode::closed, QStringLiteral("no database is attached"));
    return *pool_;
}

} // namespace Tolva
