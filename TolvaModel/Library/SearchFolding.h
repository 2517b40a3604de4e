#pragma once

#include <QString>

namespace Tolva {

// The text folded for search: without case and without diacritics ("Café" and "CAFE" fold alike).
// Pure; callable from any thread.
QString foldedForSearch(const QString& text);

} // namespace Tolva
