#pragma once

#include <QColor>
#include <QString>
#include <QUrl>

#include <optional>

namespace Tolva {

// The program's help pages and what their links may do. GUI thread.
namespace HelpPages {

// Only the guide ("tips") and the acknowledgements are offered; any other name opens nothing.
bool isOffered(const QString& resourceName);
// The page's HTML with the tint written into its "var(--tint)" and "var(--tint-soft)" values; none for
// a page not offered or not readable.
std::optional<QString> html(const QString& resourceName, const QColor& tint);
// "rgb(R, G, B)" and "rgba(R, G, B, 0.12)" of the tint, components rounded.
QString tintValue(const QColor& tint);
QString softTintValue(const QColor& tint);

// What a followed link does: web and mail addresses open in the desktop's programs and not in the
// page; an anchor of the page scrolls the page; anything else (other schemes, other files) is refused.
enum class LinkAction { openOutside, scrollInside, refuse };
LinkAction actionFor(const QUrl& link);

} // namespace HelpPages
} // namespace Tolva
