#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

class QMimeData;

namespace Tolva {

// What a drop onto the window brings: local files and folders are imported where they are (never
// copied); anything else is refused and the window says so.
namespace DropImport {

struct Routing {
    QStringList localPaths;
    QList<QUrl> refused;
};

bool accepts(const QMimeData* data);
Routing route(const QList<QUrl>& urls);

} // namespace DropImport
} // namespace Tolva
