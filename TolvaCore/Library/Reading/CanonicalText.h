#pragma once

#include <QString>

namespace Tolva {

// Text equality as Unicode defines it: canonically equivalent sequences (a precomposed "é" and "e"
// followed by a combining acute) are equal; case and diacritics still count.
bool canonicallyEqual(const QString& a, const QString& b);

} // namespace Tolva
