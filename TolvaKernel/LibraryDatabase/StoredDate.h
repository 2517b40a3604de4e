#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace Tolva {

// Dates as the library database stores them: the UTC instant as "yyyy-MM-dd HH:mm:ss.SSS", which
// sorts chronologically as text. An absent date is NULL, never a sentinel instant.
namespace StoredDate {

QString text(const QDateTime& date);
std::optional<QString> text(const std::optional<QDateTime>& date);

// Reads the stored form (milliseconds optional, a "T" accepted in place of the blank); none for text
// that is not such a date.
std::optional<QDateTime> parse(const QString& text);
std::optional<QDateTime> parse(const char* utf8, std::size_t length);

} // namespace StoredDate
} // namespace Tolva
