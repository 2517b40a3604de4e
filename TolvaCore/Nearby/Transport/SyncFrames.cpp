/*
 * Puts four letters before a body and takes them off again, falling back to plain bytes in both
 * directions when zlib fails.
 */
#include "TolvaCore/Nearby/Transport/SyncFrames.h"

#include "TolvaKernel/Sync/CompressedData.h"

namespace Tolva::Multipeer {

QByteArray packFrame(const char* magic, QByteArrayView json)
{
    const std::optional<QByteArray> compressed = CompressedData::zlibCompress(json);
    return QByteArray(magic, 4) + (compressed ? *compressed : json.toByteArray());
}

QByteArray unpackFrame(QByteArrayView frame)
{
    // The letters are skipped unchecked; four bytes or fewer leave an empty body.
    const QByteArrayView body = frame.size() > 4 ? frame.sliced(4) : QByteArrayView();
    const std::optional<QByteArray> inflated = CompressedData::zlibDecompress(body);
    return inflated ? *inflated : body.toByteArray();
}

} // namespace Tolva::Multipeer
