#include "Tolva/Window/DropImport.h"

#include <QMimeData>

namespace Tolva {

bool DropImport::accepts(const QMimeData* data)
{
    return data && data->hasUrls() && !data->urls().isEmpty();
}

DropImport::Routing DropImport::route(const QList<QUrl>& urls)
{
    Routing routing;
    for (const QUrl& url : urls) {
        // A path with a NUL can name nothing on disk; it is refused like a remote address.
        const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
        if (path.isEmpty() || path.contains(QChar(u'\0')))
            routing.refused.push_back(url);
        else
            routing.localPaths.push_back(path);
    }
    return routing;
}

} // namespace Tolva
