#pragma once

#include "TolvaKernel/Text/UnicodeFolding.h"

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace Tolva {

// The program's Unicode SQL functions and collations, which the schema's triggers and backfills and
// the query catalogue rely on being present on every connection:
//   unicode_lower(x)               full, locale-independent lowercase mapping
//   unicode_searchable(x)          diacritics folded away, then lowercased
//   unicode_sortable_transform(x)  the text without its leading language sort prefix ("The ")
//   unicode_folded_contains(x, folded)
//                                  1 when x folded for search (foldedForSearch: case folded, marks
//                                  dropped) contains `folded`, a text folded the same way; else 0
//   unicode_title_order_key(sortable_title, artist, album)
//                                  a BLOB whose bytes order songs as the title listing does: the
//                                  caseinsensitive collation on the sortable title, then the sortable
//                                  one on the artist and on the album (NULL counts as empty text)
//   COLLATE unicode_caseinsensitive  localised, case-insensitive order
//   COLLATE unicode_sortable         the same order, sort prefixes ignored
// The functions are deterministic; a TEXT argument is used as it is, a BLOB is read as UTF-8 (NULL
// when it is not valid UTF-8), and NULL or a number gives NULL. None of them raises an SQL error.
namespace UnicodeSQLFunctions {

// Throws SQLite::Exception when SQLite refuses a registration.
void registerOn(sqlite3* db);

// The text the functions read of a value of SQLite's fundamental `type` (SQLITE_TEXT, ...) whose bytes
// are given: none for a blob that is not UTF-8, for NULL and for a number.
std::optional<QString> valueText(int type, QByteArrayView bytes);
using UnicodeFolding::isAscii;
QString lowercased(const QString& text);
using UnicodeFolding::searchable; // unicode_searchable
QString sortableTransform(const QString& text);
// unicode_title_order_key's value from the UTF-8 texts of its arguments, on the calling thread's collator.
std::string titleOrderKey(std::string_view sortableTitle, std::string_view artist, std::string_view album);
// Whether the UTF-8 text, folded for search, contains `folded` (UTF-8, folded already).
bool foldedContains(QByteArrayView text, QByteArrayView folded);
int compareCaseInsensitive(const QString& a, const QString& b);
int compareSortable(const QString& a, const QString& b);

// What the derived sortable titles depend on: the sort prefixes in effect, as one text.
QString sortPrefixesSignature();
// What the stored title order keys depend on: the sort prefixes and the collation, as one text.
QString titleOrderSignature();

} // namespace UnicodeSQLFunctions
} // namespace Tolva
