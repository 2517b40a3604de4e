#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace Tolva::LyricsRules {

// What ending an edit writes: nothing when the text is what the edit began with, else the edited text as
// the song's plain lyrics (its timed lyrics stay as they are).
std::optional<QString> textToSave(const QString& shownAtStart, const QString& edited);

inline constexpr qsizetype maximumPastedBytes = 256 * 1024;
// Pasted text is refused when it is empty, larger than 256 KB in UTF-8 or holds a NUL.
enum class PasteProblem { none, empty, tooLarge, binary };
PasteProblem checkPaste(const QString& text);

// A web search for the song's lyrics; the query is percent-encoded, so tag text cannot change the
// address's meaning.
QUrl searchUrl(const QString& title, const QString& artist);

} // namespace Tolva::LyricsRules
