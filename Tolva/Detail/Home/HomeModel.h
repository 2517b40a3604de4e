#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace Tolva {

// One tile of the home screen: an artist, album or playlist, or one of the two fixed actions.
struct HomeTile {
    enum class Kind { artist, album, playlist, likedSongs, shuffleLibrary };
    Kind kind = Kind::likedSongs;
    MediaEntityPtr entity; // none for the fixed actions

    QString title() const;
};

// A header sentence whose placeholder is a pull-down of categories.
struct HomeDropdown {
    QString formatString;
    QString currentOption;
    QStringList options;
    std::function<void(int)> selectionHandler;

    // The sentence before and after the placeholder ("%1", or "%@"); missing pieces are empty.
    std::pair<QString, QString> formatParts() const;
};

// One section of the home screen: a block of tiles, or a row of albums with an optional see-all.
struct HomeSection {
    enum class Kind { tiles, albums };
    Kind kind = Kind::tiles;
    std::optional<QString> title;
    std::vector<HomeTile> tiles;
    AlbumList albums;
    std::optional<HomeDropdown> dropdown;
    std::function<AlbumList()> seeAll; // none: no see-all button
};
using HomeSections = std::vector<HomeSection>;

namespace HomeTexts {
// The name of the home screen, looked up once.
const QString& tabName();
// The albums category's name: most played, or liked.
QString categoryTitle(bool mostPlayed);
} // namespace HomeTexts

} // namespace Tolva
