/*
 * Computes a song's searchable title, sortable title and order key from its record, then binds
 * them to a statement. Texts first pass through asStored, so that the values match what the
 * database would compute from the stored row.
 */
#include "TolvaKernel/LibraryDatabase/DerivedSongColumns.h"

#include "TolvaKernel/LibraryDatabase/LibraryCollator.h"
#include "TolvaKernel/LibraryDatabase/SongRecord.h"
#include "TolvaKernel/LibraryDatabase/UnicodeSQLFunctions.h"

#include <SQLiteCpp/Statement.h>

namespace Tolva {

namespace {

// The text as the SQL functions see the stored row: a QString that is not valid UTF-16 is stored with
// its lone surrogates replaced, and read back so.
QString asStored(const std::optional<QString>& text)
{
    if (!text)
        return {};
    return text->isValidUtf16() ? *text : QString::fromUtf8(text->toUtf8());
}

std::string utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

} // namespace

DerivedSongColumns DerivedSongColumns::of(const SongRecord& record)
{
    using namespace UnicodeSQLFunctions;
    const QString title = asStored(record.title);
    DerivedSongColumns derived;
    derived.searchableString = utf8(searchable(title));
    derived.sortableTitle = utf8(sortableTransform(title));
    LibraryCollator& collator = LibraryCollator::forThisThread();
    // The key is built by appending, so the order of the three calls is the order of precedence:
    // title, then artist, then album.
    collator.appendSortKeyOfUtf8(derived.sortableTitle, derived.titleOrderKey);
    // An album artist that is present but empty still wins over the artist, as COALESCE has it.
    const QString artist = asStored(record.albumArtistName ? record.albumArtistName : record.artistName);
    collator.appendSortKey(sortableTransform(artist), derived.titleOrderKey);
    collator.appendSortKey(sortableTransform(asStored(record.albumTitle)), derived.titleOrderKey);
    return derived;
}

void DerivedSongColumns::bind(SQLite::Statement& statement, int first) const
{
    statement.bindNoCopy(first, searchableString);
    statement.bindNoCopy(first + 1, sortableTitle);
    // The pointer and size bind the key as a blob, not as text, so it compares byte by byte.
    statement.bindNoCopy(first + 2, static_cast<const void*>(titleOrderKey.data()), int(titleOrderKey.size()));
}

} // namespace Tolva
