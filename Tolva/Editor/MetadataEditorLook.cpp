/*
 * Colours an editor host through its palette, which child widgets inherit unless they set their
 * own, and colours the problem label through a style sheet.
 */
#include "Tolva/Editor/MetadataEditorLook.h"

#include "TolvaUI/Theme/Theme.h"

#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace Tolva {

void applyEditorLook(QWidget& host, QLabel* problems)
{
    // A dark theme gives way to Dark Gray, in which the form's fields read best.
    const Theme::Color colors = (Theme::current().isDark() ? Theme::BuiltIn::darkGray() : Theme::current()).colors;
    // Starts from the host's own palette, so roles not named below keep their colours.
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, colors.contentBackground);
    palette.setColor(QPalette::WindowText, colors.text.primary);
    palette.setColor(QPalette::Base, colors.primary);
    palette.setColor(QPalette::Text, colors.text.primary);
    palette.setColor(QPalette::ButtonText, colors.text.primary);
    palette.setColor(QPalette::Button, colors.softBackground());
    palette.setColor(QPalette::PlaceholderText, colors.text.tertiary);
    palette.setColor(QPalette::Highlight, colors.tint());
    // The disabled colours must follow the lines above: setColor without a group writes all groups
    // and would overwrite them.
    palette.setColor(QPalette::Disabled, QPalette::Text, colors.text.tertiary);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, colors.text.tertiary);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, colors.text.tertiary);
    host.setPalette(palette);
    // A plain child widget does not paint its Window colour unless this is on.
    host.setAutoFillBackground(true);
    if (problems)
        problems->setStyleSheet(QStringLiteral("color: %1;").arg(colors.destructive.name(QColor::HexArgb)));
}

} // namespace Tolva
