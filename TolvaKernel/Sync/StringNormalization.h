#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace Tolva {

// The normalised form in which song identities are compared across libraries and devices.
namespace StringNormalization {

// Lower-cased, diacritics folded away, trimmed, and every run of white space or line breaks inside
// made one blank; the empty text for none. Pure; callable from any thread.
QString normalize(const std::optional<QString>& text);
// The same for a text held as UTF-8, as a database column holds it, without making a QString of it
// first; bytes that are not UTF-8 read as QString::fromUtf8 reads them.
QString normalize(QByteArrayView utf8);

} // namespace StringNormalization
} // namespace Tolva
