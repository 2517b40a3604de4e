/*
 * Chooses a list of leading articles by language, strips one article from a text, and compares
 * texts by the locale's collation. Both stripping functions go through current(), which answers
 * the testing override when one is set and otherwise the choice made once from the system locale.
 * The lists are function-local statics that nothing changes after they are built, so threads can
 * share references to them.
 */
#include "VeskKitCore/Text/LocalizedPrefixes.h"

#include <QCollator>
#include <QLocale>

#include <atomic>

namespace VeskKitCore::LocalizedPrefixes {

namespace {

// Points at one of the static lists and owns nothing; null leaves the choice to the locale.
std::atomic<const QStringList*> testingChoice{nullptr};

const QStringList& emptyList()
{
    static const QStringList none;
    return none;
}

const QStringList& chosenFromLocale()
{
    // The part before the underscore decides: "es_MX" gives "es", which selects the Spanish list.
    static const QStringList& chosen = forLanguageCode(QLocale::system().name().section(QLatin1Char('_'), 0, 0));
    return chosen;
}

} // namespace

const QStringList& english()
{
    // The trailing space keeps whole words apart: "Theatre" is untouched. Matching is
    // case-sensitive, so "THE " is not stripped either.
    static const QStringList list{QStringLiteral("The "), QStringLiteral("the "), QStringLiteral("An "),
                                  QStringLiteral("an "), QStringLiteral("A "), QStringLiteral("a ")};
    return list;
}

const QStringList& spanish()
{
    // The English articles follow the Spanish ones, so English names lose theirs under a Spanish
    // locale too.
    static const QStringList list = QStringList{QStringLiteral("El "), QStringLiteral("el "), QStringLiteral("La "),
                                                QStringLiteral("la "), QStringLiteral("Los "), QStringLiteral("los "),
                                                QStringLiteral("Las "), QStringLiteral("las ")}
                                    + english();
    return list;
}

const QStringList& forLanguageCode(const QString& languageCode)
{
    if (languageCode.startsWith(QLatin1String("en")))
        return english();
    if (languageCode.startsWith(QLatin1String("es")))
        return spanish();
    return emptyList();
}

const QStringList& current()
{
    if (const QStringList* chosen = testingChoice.load(std::memory_order_acquire))
        return *chosen;
    return chosenFromLocale();
}

void setLanguageCodeForTesting(const std::optional<QString>& languageCode)
{
    testingChoice.store(languageCode ? &forLanguageCode(*languageCode) : nullptr, std::memory_order_release);
}

QString strippingPrefix(const QString& text)
{
    for (const QString& prefix : current()) {
        // Stops at the first match, so one article goes at most: "The A Team" becomes "A Team".
        if (text.startsWith(prefix, Qt::CaseSensitive))
            return prefix.isEmpty() ? text : text.mid(prefix.size());
    }
    return text;
}

void stripPrefix(QString& text)
{
    for (const QString& prefix : current()) {
        if (text.startsWith(prefix, Qt::CaseSensitive)) {
            text.remove(0, prefix.size());
            return;
        }
    }
}

int localizedCaseInsensitiveCompare(const QString& a, const QString& b)
{
    // A collator is not safe to share between threads; each thread keeps its own. The C locale would
    // compare code points ("é" after "z"), so it collates as English instead.
    thread_local const QCollator collator = [] {
        const QLocale system = QLocale::system();
        QCollator made(system.language() == QLocale::C ? QLocale(QLocale::English) : system);
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return collator.compare(a, b);
}

} // namespace VeskKitCore::LocalizedPrefixes
