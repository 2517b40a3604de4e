/*
 * Maps the rows of a grid to albums, with title rows in between when the grid is grouped. The
 * static functions prepare content without touching a model: they drop null and repeated albums
 * and work out where the titles stand. setAlbums() then installs that content, and rows_ becomes
 * the one translation between rows and albums, used by data(), flags() and the drag alike. An
 * empty rows_ means that row and album index are the same number.
 */
#include "Tolva/Browse/Grids/AlbumGridModel.h"
#include "Tolva/Common/SongIdentifiersDrag.h"

#include "Tolva/Browse/BrowseArtwork.h"
#include "Tolva/Browse/Lists/LibraryListModel.h"
#include "Tolva/Browse/Lists/SectionProviders.h"

#include "TolvaUI/Cells/CellActionButton.h"
#include "TolvaUI/Cells/CellRoles.h"

#include "TolvaCore/Library/Entities/DatabaseAlbum.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Library/EntityStrings.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <set>
#include <unordered_set>

namespace Tolva {

// The URL is filled only for a DatabaseAlbum that has one. Other albums leave it absent, so two of
// them count as equal when the first four fields agree.
AlbumTileKey AlbumTileKey::of(const Album& album)
{
    AlbumTileKey key{album.title(), album.artistName(), album.isCompilation(), album.totalTrackCount(), std::nullopt};
    if (const auto* stored = dynamic_cast<const DatabaseAlbum*>(&album); stored && stored->representativeAssetURL())
        key.firstSongURL = stored->representativeAssetURL()->toString();
    return key;
}

std::size_t qHash(const AlbumTileKey& key, std::size_t seed)
{
    // Gives an absent text a hash input other than that of an empty one. The hash only picks the
    // bucket; operator== decides whether keys are equal.
    const auto text = [](const std::optional<QString>& value) { return value ? *value : QStringLiteral("\u0000absent"); };
    return qHashMulti(seed, text(key.title), text(key.artistName), key.isCompilation, key.totalTrackCount, text(key.firstSongURL));
}

// Null entries are dropped too, and setAlbums() and data() depend on that, since they use the
// albums without a test.
AlbumList AlbumGridModel::deduplicated(const AlbumList& albums)
{
    AlbumList kept;
    kept.reserve(albums.size());
    QSet<AlbumTileKey> seen;
    seen.reserve(static_cast<qsizetype>(albums.size()));
    for (const AlbumPtr& album : albums) {
        if (!album)
            continue;
        const AlbumTileKey key = AlbumTileKey::of(*album);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.push_back(album);
    }
    return kept;
}

AlbumGridModel::AlbumGridModel(std::shared_ptr<ArtworkProvider> artwork, QObject* parent)
    : QAbstractListModel(parent), artwork_(std::make_unique<BrowseArtwork>(this, QSizeF(400, 400), std::move(artwork)))
{
}

AlbumGridModel::~AlbumGridModel() = default;

// Sections A {1, 2}, B {2'} and C {3}, where 2' has the key of 2, give the albums 1, 2, 3 and the
// headers A before 0 and C before 2. B keeps nothing and so gets no header. Titles and sections
// are paired by position.
std::pair<AlbumList, std::vector<AlbumGridModel::Header>> AlbumGridModel::grouped(const QStringList& titles,
                                                                                const std::vector<AlbumList>& sections)
{
    AlbumList all;
    for (const AlbumList& section : sections)
        all.insert(all.end(), section.begin(), section.end());
    // Deduplicated whole, so that a key seen in an earlier group leaves the later ones.
    const AlbumList kept = deduplicated(all);
    const std::unordered_set<const Album*> keptSet = [&kept] {
        std::unordered_set<const Album*> set;
        for (const AlbumPtr& album : kept)
            set.insert(album.get());
        return set;
    }();
    std::pair<AlbumList, std::vector<Header>> result;
    result.first.reserve(kept.size());
    // The same album object may stand in two sections. The kept set would admit it both times, so
    // this one lets only the first through.
    std::unordered_set<const Album*> placed;
    for (std::size_t at = 0; at < sections.size(); ++at) {
        const std::size_t before = result.first.size();
        for (const AlbumPtr& album : sections[at])
            if (album && keptSet.count(album.get()) && placed.insert(album.get()).second)
                result.first.push_back(album);
        if (result.first.size() > before)
            result.second.push_back({titles.value(qsizetype(at)), before});
    }
    return result;
}

// The headers must come in rising order of their position, each below the number of albums, as
// grouped() makes them. The loop below passes over them once and would not place a header out of
// order.
void AlbumGridModel::setAlbums(AlbumList albums, std::vector<Header> headers)
{
    const bool sameTiles = headers == headers_ && albums.size() == albums_.size() &&
                           std::equal(albums.begin(), albums.end(), albums_.begin(), [](const AlbumPtr& a, const AlbumPtr& b) {
                               return AlbumTileKey::of(*a) == AlbumTileKey::of(*b);
                           });
    // Equal tiles only swap the album objects and announce changed data, so the views keep their
    // selection and current item, which a reset would clear.
    if (sameTiles) {
        albums_ = std::move(albums);
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0), index(rowCount() - 1));
        return;
    }
    beginResetModel();
    albums_ = std::move(albums);
    headers_ = std::move(headers);
    rows_.clear();
    if (!headers_.empty()) {
        rows_.reserve(albums_.size() + headers_.size());
        auto header = headers_.begin();
        // Three albums with headers before 0 and 2 give the rows −1, 0, 1, −1, 2.
        for (std::size_t album = 0; album < albums_.size(); ++album) {
            for (; header != headers_.end() && header->before == album; ++header)
                rows_.push_back(-1);
            rows_.push_back(std::int32_t(album));
        }
    }
    // Done before the reset ends, because views may read the rows again as soon as it does.
    artwork_->forgetRows();
    endResetModel();
}

AlbumPtr AlbumGridModel::albumAt(int row) const
{
    const auto album = albumIndexAt(row);
    return album ? albums_[*album] : nullptr;
}

std::optional<std::size_t> AlbumGridModel::albumIndexAt(int row) const
{
    // This check also covers the row −1 of an invalid index, so data() and albumAt() may pass such
    // a row on.
    if (row < 0 || row >= rowCount())
        return std::nullopt;
    const auto album = rows_.empty() ? std::int32_t(row) : rows_[std::size_t(row)];
    return album < 0 ? std::nullopt : std::optional<std::size_t>(std::size_t(album));
}

// Answers −1 for an album that is not there. In a grouped grid this is a linear search: with the
// rows −1, 0, 1, −1, 2, album 2 is at row 4.
int AlbumGridModel::rowOfAlbum(std::size_t album) const
{
    if (rows_.empty())
        return album < albums_.size() ? int(album) : -1;
    const auto found = std::find(rows_.begin(), rows_.end(), std::int32_t(album));
    return found == rows_.end() ? -1 : int(found - rows_.begin());
}

void AlbumGridModel::setCoverFlowAttributes(std::function<QVariant(int row)> attributes)
{
    // The function is kept and called whenever a tile asks for the role, so it must stay callable
    // until it is replaced or cleared. Only that role is announced as changed.
    coverFlow_ = std::move(attributes);
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {CellRoles::coverFlow});
}

int AlbumGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.empty() ? albums_.size() : rows_.size());
}

Qt::ItemFlags AlbumGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // A group's title is read, never chosen.
    return albumAt(index.row()) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled : Qt::ItemIsEnabled;
}

QVariant AlbumGridModel::data(const QModelIndex& index, int role) const
{
    const AlbumPtr album = albumAt(index.row());
    if (!album) {
        // No album means either a title row or a row out of range; in a flat grid it can only be
        // the latter.
        if (rows_.empty() || index.row() < 0 || index.row() >= rowCount())
            return {};
        if (role == BrowseRoles::isHeader)
            return true;
        if (role != Qt::DisplayRole)
            return {};
        // The title of the group this row heads: the header before the next album.
        const auto next = std::find_if(rows_.begin() + index.row(), rows_.end(), [](std::int32_t at) { return at >= 0; });
        // For row 3 of −1, 0, 1, −1, 2 the next album is 2, so the title is that of the header
        // whose position is 2.
        const std::size_t before = next == rows_.end() ? albums_.size() : std::size_t(*next);
        const auto header = std::find_if(headers_.begin(), headers_.end(), [before](const Header& h) { return h.before == before; });
        return header == headers_.end() ? QVariant() : QVariant(header->title);
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: return album->title().value_or(QString());
    // A compilation shows the text for various artists even when it has an artist name of its own.
    case CellRoles::subtitle:
        if (album->isCompilation())
            return EntityStrings::variousArtists();
        return album->artistName().value_or(EntityStrings::unknownArtist());
    case CellRoles::entity: return QVariant::fromValue(MediaEntityPtr(album));
    case CellRoles::artwork: return artwork_->artwork(album, index.row());
    case CellRoles::actionButtonKind: return static_cast<int>(CellActionButton::Kind::play);
    case CellRoles::coverFlow: return coverFlow_ ? coverFlow_(index.row()) : QVariant();
    case Qt::AccessibleTextRole: return album->title().value_or(QString()) + QStringLiteral(", ") + AlbumsTableDataProvider::subtitle(*album);
    default: return {};
    }
}

QStringList AlbumGridModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list"), SongIdentifiersDrag::mimeType};
}

QMimeData* AlbumGridModel::mimeData(const QModelIndexList& indexes) const
{
    // The ordered set drops repeated rows and sorts them, so the songs are dragged in grid order,
    // not in the order the tiles were selected.
    std::set<int> rows;
    for (const QModelIndex& index : indexes)
        rows.insert(index.row());
    SongList songs;
    for (int row : rows)
        if (const AlbumPtr album = albumAt(row)) {
            const SongList own = album->songs();
            songs.insert(songs.end(), own.begin(), own.end());
        }
    return songsMimeData(songs);
}

} // namespace Tolva
