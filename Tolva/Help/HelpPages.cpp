/*
 * Reads the offered help pages from the program's resources, writes the tint into them and sorts
 * their links by what may be done with them. HelpWindow calls `html` before it builds a window and
 * `actionFor` for each link followed.
 */
#include "Tolva/Help/HelpPages.h"

#include <QFile>

#include <cmath>

namespace Tolva {

namespace {

// Components are clamped first, as a colour in an extended range can lie outside 0 to 1. A
// component of 0.5 becomes 127.5 and rounds to 128.
QString components(const QColor& tint)
{
    const auto part = [](float value) { return QString::number(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); };
    return part(tint.redF()) + QStringLiteral(", ") + part(tint.greenF()) + QStringLiteral(", ") + part(tint.blueF());
}

} // namespace

bool HelpPages::isOffered(const QString& resourceName)
{
    return resourceName == QLatin1String("tips") || resourceName == QLatin1String("acknowledgements");
}

QString HelpPages::tintValue(const QColor& tint)
{
    return QStringLiteral("rgb(") + components(tint) + QLatin1Char(')');
}

QString HelpPages::softTintValue(const QColor& tint)
{
    return QStringLiteral("rgba(") + components(tint) + QStringLiteral(", 0.12)");
}

std::optional<QString> HelpPages::html(const QString& resourceName, const QColor& tint)
{
    // Checked before the name becomes part of a path, so no other resource can be reached through
    // it.
    if (!isOffered(resourceName))
        return std::nullopt;
    QFile file(QStringLiteral(":/help/") + resourceName + QStringLiteral(".html"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString page = QString::fromUtf8(file.readAll());
    // The text view has no custom properties: the values are written in where the page reads them.
    page.replace(QStringLiteral("var(--tint-soft)"), softTintValue(tint));
    // The closing bracket is part of the searched text, so this never matches inside
    // "var(--tint-soft)" and the order of the two replacements does not matter.
    page.replace(QStringLiteral("var(--tint)"), tintValue(tint));
    return page;
}

HelpPages::LinkAction HelpPages::actionFor(const QUrl& link)
{
    if (!link.isValid())
        return LinkAction::refuse;
    const QString scheme = link.scheme().toLower();
    // A web link needs a host, and a mail link below needs a recipient; without one there is
    // nothing to open.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return link.host().isEmpty() ? LinkAction::refuse : LinkAction::openOutside;
    if (scheme == QLatin1String("mailto"))
        return link.path().isEmpty() ? LinkAction::refuse : LinkAction::openOutside;
    // Only a bare fragment such as "#keys" scrolls. "other.html#keys" has a path and is refused.
    if (scheme.isEmpty() && link.authority().isEmpty() && link.path().isEmpty() && link.query().isEmpty() && link.hasFragment())
        return LinkAction::scrollInside;
    return LinkAction::refuse;
}

} // namespace Tolva
