/*
 * Turns the modified rows, in their order, into items for the writer. Each row ends either as one
 * item or, for a gain that cannot be read, as a title in the refused list; a refusal does not stop
 * the rows after it.
 */
#include "Tolva/Editor/MetadataSaveItems.h"

#include "Tolva/Editor/ArtworkImageReading.h"
#include "Tolva/Editor/MetadataArtworkRow.h"

#include "TolvaCore/Metadata/MetadataEdit.h"

#include "VeskKitCore/Text/StringUtilities.h"

namespace Tolva {

namespace {

using Metadata::Key;

bool isNumberPair(Key key)
{
    return key == Key::trackNumber || key == Key::discNumber;
}

std::optional<QString> pairForWriter(const std::optional<QString>& value)
{
    // "3" and "3/12" pass unchanged, while none, "" and "/12" all become an empty text.
    if (!value || value->isEmpty() || value->startsWith(QLatin1Char('/')))
        return QString();
    return value;
}

// The picture the row shows, or none to remove it (also for a row that holds no picture at all).
Metadata::Item artworkItemOf(const ArtworkMetadataRow* row)
{
    // The row is null when the caller's dynamic_cast finds another type of row under the artwork
    // key.
    if (!row || !row->artworkPicture())
        return Metadata::artworkItem(std::nullopt);
    const ArtworkPicture& picture = *row->artworkPicture();
    // Encoded bytes are handed on as they are; only a picture without them is encoded here.
    return Metadata::artworkItem(picture.encoded.isEmpty() ? ArtworkImageReading::encodedForWriting(picture.image)
                                                           : picture.encoded);
}

} // namespace

MetadataSaveItems makeSaveItems(const std::vector<const MetadataRowProtocol*>& modifiedRows)
{
    MetadataSaveItems result;
    for (const MetadataRowProtocol* row : modifiedRows) {
        const Metadata::Field& field = row->field();
        std::optional<QString> value = row->currentValue();
        if (field.key == Key::artwork) {
            result.items.push_back(artworkItemOf(dynamic_cast<const ArtworkMetadataRow*>(row)));
            continue;
        }
        if (isNumberPair(field.key)) {
            value = pairForWriter(value);
        } else if (field.key == Key::normalizationGainDb && value && !VeskKitCore::isBlank(*value) && !editedGain(value)) {
            // A blank or missing gain does not come here; it becomes an item like other values.
            result.refused.append(field.title);
            continue;
        }
        result.items.push_back(Metadata::Item{field, value});
    }
    return result;
}

} // namespace Tolva
