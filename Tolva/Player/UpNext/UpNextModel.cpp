/*
 * Flattens the data source's sections into header and song rows and translates between those rows
 * and queue positions. Rows hold just a section and an offset; titles and positions are looked up
 * in the source when asked for. Playing, removing, moving and dropping go to the queue, and the
 * rows follow when the source reports a refresh and everything is rebuilt. Dropped songs are
 * resolved first and inserted later, so their position is settled at the drop and checked again at
 * insertion.
 */
#include "Tolva/Player/UpNext/UpNextModel.h"
#include "Tolva/Common/SongIdentifiersDrag.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Shell/UpNextDescription.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QMimeData>

namespace Tolva {

namespace {
// The payload is the dragged row's number as decimal text, so it means something only to a list
// with the same rows.
const QString rowsMimeType = QStringLiteral("application/x-tolva-up-next-rows");
}

UpNextModel::UpNextModel(std::shared_ptr<UpNextDataSource> source, QObject* parent) : QAbstractListModel(parent), source_(std::move(source))
{
    connect(source_.get(), &UpNextDataSource::refreshed, this, &UpNextModel::rebuild);
    // Fills the rows now, without waiting for the next refresh.
    rebuild();
}

QString UpNextModel::sectionTitle(int section, RepeatMode mode)
{
    using VeskKitCore::localizedString;
    switch (section) {
    case UpNextSections::added:
        return localizedString(QStringLiteral("Queue.Added"), QStringLiteral("PlayerView"));
    case UpNextSections::playingAfter:
        return localizedString(QStringLiteral("Queue.InQueue"), QStringLiteral("PlayerView"));
    default:
        return localizedString(mode == RepeatMode::one ? QStringLiteral("Repeat One Enabled") : QStringLiteral("Repeat Enabled"),
                               QStringLiteral("PlayerView"));
    }
}

// Empty sections get no header: sizes 2, 0 and 3 give a header, two songs, a header and three
// songs, seven rows in all. The whole model is reset, so a view's indexes and selection do not
// outlive a change.
void UpNextModel::rebuild()
{
    beginResetModel();
    rows_.clear();
    const UpNextSections& sections = source_->sections();
    for (int section = 0; section < 3; ++section) {
        const auto count = static_cast<std::int64_t>(sections.songs[static_cast<std::size_t>(section)].size());
        if (count == 0)
            continue;
        rows_.push_back({section, -1});
        for (std::int64_t row = 0; row < count; ++row)
            rows_.push_back({section, row});
    }
    endResetModel();
}

int UpNextModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(rows_.size()); }

QVariant UpNextModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()))
        return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    const UpNextSections& sections = source_->sections();
    if (row.row < 0) {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return sectionTitle(row.section, sections.repeatMode);
        if (role == isHeaderRole)
            return true;
        return {};
    }
    // This lookup is not bounds-checked. It relies on the rows matching the source's sections, so
    // a change to the sections has to be followed by a rebuild before rows are read again.
    const SongPtr& song = sections.songs[static_cast<std::size_t>(row.section)][static_cast<std::size_t>(row.row)];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return UpNextDescription::rowTitle(*song);
    case subtitleRole:
        return UpNextDescription::rowSubtitle(*song);
    case isHeaderRole:
        return false;
    case queueIndexRole: {
        const auto at = sections.queueIndex(row.section, row.row);
        return at ? QVariant::fromValue<qint64>(*at) : QVariant();
    }
    default:
        return {};
    }
}

Qt::ItemFlags UpNextModel::flags(const QModelIndex& index) const
{
    // Only the invisible root takes drops, so the view offers places between rows and never on top
    // of one.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    if (rows_[static_cast<std::size_t>(index.row())].row < 0)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

// Gives none for a header or a row out of range, which is how the actions below ignore both.
std::optional<std::int64_t> UpNextModel::queueIndex(int row) const
{
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return std::nullopt;
    const Row& at = rows_[static_cast<std::size_t>(row)];
    return at.row < 0 ? std::nullopt : source_->sections().queueIndex(at.section, at.row);
}

// Walks down from the row to the first upcoming song and takes its position, passing over headers.
// With song 5 playing and two added songs in rows 1 and 2, a drop before the header in row 3 lands
// on row 4, queue position 5 + 1 + 2 = 8. Repeated songs are skipped because they stand for
// positions elsewhere in the queue, so a drop among them goes to the end. None without a player or
// a current song.
std::optional<std::int64_t> UpNextModel::dropQueueIndex(int row) const
{
    auto p = source_->player();
    if (!p || !p->queue().currentIndex())
        return std::nullopt;
    for (int r = std::max(0, row); r < static_cast<int>(rows_.size()); ++r)
        if (rows_[static_cast<std::size_t>(r)].section != UpNextSections::repeating)
            if (auto index = queueIndex(r))
                return index;
    // Past the last upcoming song: after the last song of the queue.
    return static_cast<std::int64_t>(p->queue().active().size());
}

void UpNextModel::play(int row)
{
    auto p = source_->player();
    const auto index = queueIndex(row);
    if (!p || !index)
        return;
    p->queue().skipTo(*index);
    p->play();
}

void UpNextModel::remove(int row)
{
    auto p = source_->player();
    const auto index = queueIndex(row);
    // A repeated row can stand for the playing song itself, which must stay in the queue.
    if (!p || !index || *index == p->queue().currentIndex())
        return;
    p->queue().removeSong(*index);
}

bool UpNextModel::move(int fromRow, int toRow)
{
    auto p = source_->player();
    const auto from = queueIndex(fromRow);
    const auto to = dropQueueIndex(toRow);
    if (!p || !from || !to || *from == p->queue().currentIndex())
        return false;
    // The queue counts the drop position before taking the song out.
    const std::int64_t destination = std::min(*to, static_cast<std::int64_t>(p->queue().active().size()));
    // Song 5 dropped before position 5 or before position 6 would end where it already is.
    if (destination == *from || destination == *from + 1)
        return false;
    return p->queue().moveSong(*from, destination);
}

QStringList UpNextModel::mimeTypes() const
{
    return {rowsMimeType, SongIdentifiersDrag::mimeType, QStringLiteral("text/uri-list")};
}

QMimeData* UpNextModel::mimeData(const QModelIndexList& indexes) const
{
    // Without data the view starts no drag.
    if (indexes.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    // The first index is enough because the list selects one row at a time.
    data->setData(rowsMimeType, QByteArray::number(indexes.first().row()));
    return data;
}

bool UpNextModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const
{
    return data && (data->hasFormat(rowsMimeType) || UpNextDrops::carriesSongs(data));
}

bool UpNextModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    // Qt passes row -1 for a drop on an item or on blank space: the first goes before that item,
    // the second past the last row.
    const int to = row >= 0 ? row : (parent.isValid() ? parent.row() : static_cast<int>(rows_.size()));
    // A row of this list is handled as a move; other accepted data is looked up as songs.
    if (!data->hasFormat(rowsMimeType))
        return dropSongs(data, to);
    bool ok = false;
    const int from = data->data(rowsMimeType).toInt(&ok);
    // The queue's change rebuilds the rows; the view must not remove the dragged row itself.
    if (ok)
        move(from, to);
    return false;
}

// Works out the position now, while the row still means what the user saw, then starts the lookup.
// Returns false even when a lookup has begun.
bool UpNextModel::dropSongs(const QMimeData* data, int row)
{
    std::optional<UpNextDrops::Dropped> dropped = UpNextDrops::read(data);
    const auto at = dropQueueIndex(row);
    if (!dropped || !at)
        return false;
    // Made at the first drop unless one was set before, and then kept for later drops.
    if (!resolver_) {
        const auto player = source_ ? source_->player() : nullptr;
        resolver_ = UpNextDrops::libraryResolver(player ? player->library() : std::weak_ptr<Library>());
    }
    // The completion holds the source weakly and does not capture the model, so it can run after
    // the list is gone and then does nothing.
    std::weak_ptr<UpNextDataSource> source = source_;
    // Remembered apart from the position so that an append uses the queue's length at insertion.
    // If the queue grows from 50 to 60 songs during the lookup, the songs go in at 60, not 50.
    const bool past = row >= static_cast<int>(rows_.size());
    resolver_(std::move(*dropped), [source, at = *at, past](const SongList& songs) {
        auto pinned = source.lock();
        auto player = pinned ? pinned->player() : nullptr;
        if (!player || songs.empty())
            return;
        Queue& queue = player->queue();
        const auto size = static_cast<std::int64_t>(queue.active().size());
        // Past the last song, or where the queue has since shrunk to: after the last song.
        queue.insert(songs, past ? size : std::min(at, size));
    });
    // The queue's change rebuilds the rows; the view adds none.
    return false;
}

} // namespace Tolva
