#pragma once

#include <QString>

#include <optional>

namespace Tolva {

// The normalised form in which song identities are compared across libraries and devices.
namespace StringNormalization {

// Lower-cased, diacritics folded away, trimmed, and every run of white space or line breaks inside
// made one blank; the empty text for none. Pure; callable from any thread.
QString normalize(const std::optional<QString>& text);

} // namespace StringNormalization
} // namespace Tolva
