#pragma once

#include <QMimeData>
#include <QString>
#include <QStringList>

// Songs dragged between the program's own lists, the sidebar and up next carry their library identifiers
// under a type of our own, one a line, beside their files' URLs for other programs.
namespace Tolva::SongIdentifiersDrag {

inline const QString mimeType = QStringLiteral("application/x-tolva-song-ids");

// The identifiers the drag carries, in order; none for a drag from outside.
inline QStringList identifiers(const QMimeData* data)
{
    if (!data || !data->hasFormat(mimeType))
        return {};
    return QString::fromUtf8(data->data(mimeType)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace Tolva::SongIdentifiersDrag
