#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace Tolva {

// Values read out of a file's tag dictionary (tag values by upper-case property name).
namespace TagDictionaryValues {

// The "YEAR" entry when it is text made of an optional sign and decimal digits only, within 64 bits,
// and at least 1 ("1999-05", "0" and "" give none).
std::optional<qint64> releaseYear(const QVariantMap& tags);

// The "LYRICS" entry when there is one; otherwise the first, in sorted key order, of the entries whose
// key begins "LYRICS:". None when the chosen entry is empty or not text.
std::optional<QString> lyrics(const QVariantMap& tags);

} // namespace TagDictionaryValues
} // namespace Tolva
