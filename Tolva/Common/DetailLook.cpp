/*
 * Fetches localised texts and recolours widgets by changing a copy of their palette, so roles not
 * named here keep their colours.
 */
#include "Tolva/Common/DetailLook.h"

#include "TolvaUI/Theme/Theme.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QWidget>

namespace Tolva {

QString detailText(const char* key, const char* table)
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QString::fromLatin1(table));
}

void colourPage(QWidget* page, const Theme& theme)
{
    QPalette colours = page->palette();
    colours.setColor(QPalette::Window, theme.colors.contentBackground);
    colours.setColor(QPalette::WindowText, theme.colors.text.primary);
    page->setPalette(colours);
    // A plain child widget paints its Window colour itself just when this is on.
    page->setAutoFillBackground(true);
}

void colourText(QWidget* widget, const QColor& colour)
{
    QPalette colours = widget->palette();
    colours.setColor(QPalette::WindowText, colour);
    widget->setPalette(colours);
}

} // namespace Tolva
