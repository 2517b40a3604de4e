#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace VeskKitCore {

// The localised text of a key in one of the program's string tables ("Localizable", "Library",
// "Multipeer", "PlayerView", "Settings", "Import", "Metadata", "Playlist", "About"). A key missing in
// the user's language is looked up in English; a key missing there too comes back as "**key**".
// Texts used as formats carry numbered placeholders ("%1", "%2") for QString::arg.
// Never fails; callable from any thread.
QString localizedString(const QString& key, const QString& table = QStringLiteral("Localizable"));
// The same for a key and table written in the source as ASCII literals.
QString localizedString(const char* key, const char* table = "Localizable");

// A count and its noun in the user's language, from the program's Qt Linguist catalogues, whose
// plural forms follow each language's rules: localizedCount("Counts", "%Ln song(s)", 1234) gives
// "1,234 songs". Mark the source where it is written with QT_TRANSLATE_N_NOOP so lupdate finds it.
// "%Ln" is the count with the locale's grouping, "%n" without. A text missing in the user's language
// comes from English, else the source itself. Never fails; callable from any thread.
QString localizedCount(const char* context, const char* source, long long count);

namespace LocalizedStrings {

// Tables are JSON objects of key and text, one per language and table: "<lang>/<Table>.json" under
// this folder of the program's resources.
inline const QString resourceFolder = QStringLiteral(":/strings");

// The program's compiled catalogues, "tolva_<lang>.qm" in this folder of its resources.
inline const QString catalogueFolder = QStringLiteral(":/i18n");

// The languages looked up before English, most specific first: "es_ES" gives "es_ES", "es".
QStringList userLanguages();

// Tests only: look up as if the user's locale were this one ("es_ES"); none goes back to the system's.
void setLanguageForTesting(const std::optional<QString>& localeName);
// Tests only: read the tables from this folder instead of the resources; none goes back to them.
void setTableFolderForTesting(const std::optional<QString>& folder);

} // namespace LocalizedStrings
} // namespace VeskKitCore
