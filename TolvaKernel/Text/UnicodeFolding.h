#pragma once

#include <QString>

namespace Tolva {

// The text folding the library's SQL functions and the sync's identities share, kept apart from both so
// that each may use it. Pure; callable from any thread.
namespace UnicodeFolding {

// Every character below U+0080: the text is its own canonical form and needs no folding of marks.
bool isAscii(const QString& text);
// Diacritics folded away (by code point, outside the basic plane too), then lowercased.
QString searchable(const QString& text);

} // namespace UnicodeFolding
} // namespace Tolva
