/*
 * Each accessor resolves its key through one helper on the first call and keeps the text in a
 * function-local static, so initialisation is thread-safe and the returned reference stays valid
 * until the program exits.
 */
#include "TolvaModel/Library/EntityStrings.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

namespace Tolva::EntityStrings {

namespace {

QString metadataText(const char* key)
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QStringLiteral("Metadata"));
}

} // namespace

const QString& unknownArtist()
{
    static const QString text = metadataText("Metadata.UnknownArtist");
    return text;
}

const QString& unknownAlbum()
{
    static const QString text = metadataText("Metadata.UnknownAlbum");
    return text;
}

const QString& variousArtists()
{
    static const QString text = metadataText("Metadata.VariousArtists");
    return text;
}

} // namespace Tolva::EntityStrings
