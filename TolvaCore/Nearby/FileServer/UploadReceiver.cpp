/*
 * Cuts an upload's incoming chunks to the expected length and feeds them to the multipart reader,
 * which writes into staging.
 */
#include "TolvaCore/Nearby/FileServer/UploadReceiver.h"

namespace Tolva::FileServer {

UploadReceiver::UploadReceiver(const QString& stagingFolder, const QByteArray& boundary, qint64 expected)
    : upload_(stagingFolder), reader_(boundary, upload_), remaining_(expected)
{
}

UploadReceiver::Outcome UploadReceiver::feed(QByteArrayView bytes)
{
    // With 10 bytes remaining, a 25-byte chunk gives up only its first 10.
    const QByteArrayView wanted = bytes.first(std::min<qint64>(bytes.size(), remaining_));
    remaining_ -= wanted.size();
    if (!reader_.feed(wanted))
        return Outcome::failed;
    if (remaining_ > 0)
        return Outcome::receiving;
    return reader_.finish() ? Outcome::saved : Outcome::failed;
}

} // namespace Tolva::FileServer
