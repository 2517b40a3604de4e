/*
 * Supplies the words of the home screen: tile titles, the two halves of a dropdown sentence and
 * the fixed names. Titles come from the tile's entity where it has one with a name, and from
 * localized texts otherwise.
 */
#include "Tolva/Detail/Home/HomeModel.h"

#include "Tolva/Common/DetailLook.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Library/EntityStrings.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QRegularExpression>

namespace Tolva {

QString HomeTile::title() const
{
    switch (kind) {
    case Kind::artist:
        return entity ? entity->name().value_or(EntityStrings::unknownArtist()) : EntityStrings::unknownArtist();
    case Kind::album: {
        // The cast gives null both for a missing entity and for one that is no album, so a single
        // test covers the two.
        const auto* album = dynamic_cast<const Album*>(entity.get());
        return album ? album->title().value_or(EntityStrings::unknownAlbum()) : EntityStrings::unknownAlbum();
    }
    case Kind::playlist:
        return entity ? entity->name().value_or(detailText("Playlist", "Library")) : detailText("Playlist", "Library");
    case Kind::likedSongs:
        return detailText("Liked.Songs", "Library");
    case Kind::shuffleLibrary:
        return detailText("Shuffle All", "PlayerView");
    }
    return {};
}

std::pair<QString, QString> HomeDropdown::formatParts() const
{
    static const QRegularExpression placeholder(QStringLiteral("%1|%@"));
    const QStringList pieces = formatString.split(placeholder);
    // "Albums: %1" gives "Albums: " and an empty second part, as value() returns an empty string
    // past the end. Text after a second placeholder would be dropped.
    return {pieces.value(0), pieces.value(1)};
}

namespace HomeTexts {

const QString& tabName()
{
    static const QString name = detailText("Settings.HomeTabName", "Settings");
    return name;
}

QString categoryTitle(bool mostPlayed)
{
    return mostPlayed ? detailText("SmartPlaylist.MostPlayed", "Playlist") : detailText("Liked", "Library");
}

} // namespace HomeTexts

} // namespace Tolva
