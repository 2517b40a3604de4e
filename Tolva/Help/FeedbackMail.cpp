/*
 * Prepares a feedback mail without touching the desktop itself. `url` builds the address from
 * plain strings, while `compose` fills in the running program's and system's details and works
 * through the caller's two functions.
 */
#include "Tolva/Help/FeedbackMail.h"

#include "TolvaCore/Shell/ApplicationConstants.h"
#include "VeskKitCore/Text/LocalizedStrings.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QSysInfo>
#include <QUrlQuery>

namespace Tolva {

QUrl FeedbackMail::url(const QString& version, const QString& build, const QString& platform)
{
    QUrl mail;
    mail.setScheme(QStringLiteral("mailto"));
    mail.setPath(QString::fromLatin1(address));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Tolva %1 Feedback").arg(version));
    // The empty lines at the top leave room for the user's message above the footer.
    const QString body = QStringLiteral("\n\n\n---\nTolva %1 (%2)\n%3").arg(version, build, platform);
    // Each part is percent-encoded in full, so a "&" or "=" in the text stays text.
    query.addQueryItem(QStringLiteral("body"), QString::fromLatin1(QUrl::toPercentEncoding(body)));
    // FullyEncoded and StrictMode carry the encoded body over unchanged, so a "%26" in it does not
    // turn into a separator.
    mail.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return mail;
}

FeedbackMail::Outcome FeedbackMail::compose(const std::function<bool(const QUrl&)>& open, const std::function<void(const QString&)>& copy)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const QUrl mail = url(ApplicationConstants::appShortVersion(), ApplicationConstants::appBuildNumber(), QSysInfo::prettyProductName());
    // An empty `open` counts like a refusal and leads to the copy.
    if (open && open(mail))
        return Outcome::composed;
    if (copy)
        copy(QString::fromLatin1(address));
    return Outcome::addressCopied;
}

} // namespace Tolva
