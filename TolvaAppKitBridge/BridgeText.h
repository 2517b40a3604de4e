#pragma once

#include <QString>

namespace TolvaBridge {

// The program's string tables, read from the process's Qt resources (":/strings/<language>/<table>.json"):
// the plug-in has none of its own. The user's language first, then English, then the fallback (or the key).
QString text(const QString& key, const QString& table = QStringLiteral("Localizable"), const QString& fallback = {});

} // namespace TolvaBridge
