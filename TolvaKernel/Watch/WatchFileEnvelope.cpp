/*
 * Carries a file's song, name and kind through a variant map and back, with reading strict about
 * the first two and lenient about the kind.
 */
#include "TolvaKernel/Watch/WatchSyncMessages.h"

namespace Tolva {

QVariantMap WatchFileEnvelope::metadata() const
{
    return QVariantMap{
        {QStringLiteral("songID"), songID},
        {QStringLiteral("filename"), filename},
        {QStringLiteral("kind"), kind == Kind::delta ? QStringLiteral("delta") : QStringLiteral("audio")},
    };
}

std::optional<WatchFileEnvelope> WatchFileEnvelope::fromMetadata(const QVariantMap& metadata)
{
    const QVariant songID = metadata.value(QStringLiteral("songID"));
    const QVariant filename = metadata.value(QStringLiteral("filename"));
    // The types are checked without conversion, so a numeric songID of 42 is refused, and so is a
    // missing key.
    if (songID.typeId() != QMetaType::QString || filename.typeId() != QMetaType::QString)
        return std::nullopt;
    const QVariant kind = metadata.value(QStringLiteral("kind"));
    // A missing, non-text or unknown kind is read as audio.
    const bool isDelta = kind.typeId() == QMetaType::QString && kind.toString() == QLatin1String("delta");
    return WatchFileEnvelope{songID.toString(), filename.toString(), isDelta ? Kind::delta : Kind::audio};
}

} // namespace Tolva
