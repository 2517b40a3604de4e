/*
 * Carries songs through a drag without serialising them: mimeData() keeps them in one static slot
 * and writes only a number into the drag, and payload() returns them if that number still matches.
 */
#include "Tolva/Detail/SongDrag.h"

#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QMimeData>
#include <QUrl>

namespace Tolva::SongDrag {

namespace {

struct Held {
    quint64 token = 0;
    Payload payload;
};

// GUI thread only.
Held& held()
{
    static Held drag;
    return drag;
}

} // namespace

QMimeData* mimeData(const SongList& songs, const PlaylistPtr& source)
{
    TOLVA_ASSERT_MAIN_THREAD();
    Held& drag = held();
    // A new number for each drag makes data left from an earlier one fail the comparison in
    // payload().
    drag.token += 1;
    drag.payload = {songs, source};
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(mimeType), QByteArray::number(drag.token));
    QList<QUrl> files;
    for (const SongPtr& song : songs)
        if (song->assetUrl().isLocalFile())
            files << song->assetUrl();
    data->setUrls(files);
    return data;
}

std::optional<Payload> payload(const QMimeData* data)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!data || !data->hasFormat(QString::fromLatin1(mimeType)))
        return std::nullopt;
    bool valid = false;
    const quint64 token = data->data(QString::fromLatin1(mimeType)).toULongLong(&valid);
    const Held& drag = held();
    // The slot starts at token 0 with no songs, so the check for empty songs also turns away a "0"
    // that arrives before the first drag.
    if (!valid || token != drag.token || drag.payload.songs.empty())
        return std::nullopt;
    return drag.payload;
}

} // namespace Tolva::SongDrag
