/*
 * Holds the lyrics panel's decisions on saving, pasting and searching as functions without state,
 * which depend only on their arguments.
 */
#include "Tolva/Player/Lyrics/LyricsRules.h"

#include <QUrlQuery>

namespace Tolva::LyricsRules {

std::optional<QString> textToSave(const QString& shownAtStart, const QString& edited)
{
    if (edited == shownAtStart)
        return std::nullopt;
    // A text that was emptied differs from the start and comes back as an empty string, not as
    // nothing to save.
    return edited;
}

PasteProblem checkPaste(const QString& text)
{
    if (text.trimmed().isEmpty())
        return PasteProblem::empty;
    if (text.contains(QChar(u'\0')))
        return PasteProblem::binary;
    // The limit counts UTF-8 bytes, so accented letters weigh more than one each.
    if (text.toUtf8().size() > maximumPastedBytes)
        return PasteProblem::tooLarge;
    return PasteProblem::none;
}

QUrl searchUrl(const QString& title, const QString& artist)
{
    QUrl url(QStringLiteral("https://duckduckgo.com/"));
    QUrlQuery query;
    const QString words = (artist.trimmed() + QLatin1Char(' ') + title.trimmed() + QStringLiteral(" lyrics")).trimmed();
    query.addQueryItem(QStringLiteral("q"), QString::fromLatin1(QUrl::toPercentEncoding(words)));
    url.setQuery(query);
    return url;
}

} // namespace Tolva::LyricsRules
