/*
 * Turns symbol names into icons for menus and bar buttons. Both functions look first in the
 * module's own drawings and turn to an outside source just for names not found there, so a drawing
 * takes precedence over a theme or kit icon. The two keep separate cached lists of the drawn
 * names.
 */
#include "Tolva/Common/DetailIcons.h"

#include "TolvaUI/Resources/ModuleImages.h"

#include "VeskKit/Bar/Symbols.h"

#include <QHash>
#include <QIcon>

namespace Tolva {

QIcon menuIcon(const QString& symbolName)
{
    if (symbolName.isEmpty())
        return {};
    // Read once, at the first call, and kept for the life of the process; a drawing added to the
    // module later is not noticed here.
    static const QStringList drawn = ModuleImages::names();
    if (drawn.contains(symbolName))
        return QIcon(ModuleImages::pixmap(symbolName, {16, 16}, 2.0));
    // The nearest names of the desktop's icon themes.
    static const QHash<QString, QString> themed{
        {QStringLiteral("heart"), QStringLiteral("emblem-favorite")},
        {QStringLiteral("heart.slash.fill"), QStringLiteral("emblem-favorite")},
        {QStringLiteral("info.circle"), QStringLiteral("document-properties")},
        {QStringLiteral("plus.circle"), QStringLiteral("list-add")},
        {QStringLiteral("minus.circle"), QStringLiteral("list-remove")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("trash"), QStringLiteral("edit-delete")},
        {QStringLiteral("play.fill"), QStringLiteral("media-playback-start")},
        {QStringLiteral("forward"), QStringLiteral("media-skip-forward")},
        {QStringLiteral("forward.end.alt"), QStringLiteral("media-skip-forward")},
        {QStringLiteral("pencil.line"), QStringLiteral("edit-rename")},
        {QStringLiteral("plus.square.on.square"), QStringLiteral("edit-copy")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("edit-copy")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("document-save-as")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("document-save")},
        {QStringLiteral("gearshape"), QStringLiteral("preferences-system")},
        {QStringLiteral("eye"), QStringLiteral("view-visible")},
        {QStringLiteral("eye.slash"), QStringLiteral("view-hidden")},
        {QStringLiteral("arrow.up.arrow.down"), QStringLiteral("view-sort")},
        {QStringLiteral("opticaldisc.fill"), QStringLiteral("media-optical")},
        {QStringLiteral("music.microphone"), QStringLiteral("audio-input-microphone")},
    };
    // A symbol without a drawing goes through the table, so trash asks the theme for edit-delete.
    // Symbols may share a theme name: heart and heart.slash.fill look the same here.
    return QIcon::fromTheme(themed.value(symbolName));
}

QIcon barIcon(const QString& symbolName, const QColor& color)
{
    static const QStringList drawn = ModuleImages::names();
    // The icon is made for one colour, so a caller whose colour changes must ask again.
    if (drawn.contains(symbolName))
        return QIcon(ModuleImages::pixmap(symbolName, {16, 16}, 2.0, color));
    return VeskKit::symbolIcon(symbolName, color);
}

} // namespace Tolva
