/*
 * Flattens a provider's sections into one list of rows, with a title row before each filled
 * section that has a title. groups_ holds where each section starts and is the only link between
 * flat rows and the provider's paths, so it has to be rebuilt whenever the sections or their sizes
 * change. New content comes in through setContent(), which either refreshes the rows in place or
 * resets the model. data() turns a row into a path and asks the provider; dragging goes the same
 * way to collect songs.
 */
#include "Tolva/Browse/Lists/LibraryListModel.h"
#include "Tolva/Common/SongIdentifiersDrag.h"

#include "Tolva/Browse/BrowseArtwork.h"
#include "Tolva/Browse/Lists/SectionProviders.h"

#include "TolvaUI/Cells/CellActionButton.h"
#include "TolvaUI/Cells/CellRoles.h"

#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <set>

namespace Tolva {

LibraryListModel::LibraryListModel(std::shared_ptr<LibraryTableDataProvider> provider, std::shared_ptr<ArtworkProvider> artwork,
                                   QObject* parent)
    : QAbstractListModel(parent), provider_(std::move(provider)),
      artwork_(std::make_unique<BrowseArtwork>(this, QSizeF(100, 100), std::move(artwork)))
{
    rebuildGroups();
}

LibraryListModel::~LibraryListModel() = default;

bool LibraryListModel::setContent(ProviderContent content)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Compared before install(), which replaces the content the provider's fingerprint stands for.
    // The short way leaves groups_ as it is, so equal fingerprints have to mean the same sections
    // and sizes.
    if (LibraryTableDataProvider::fingerprintOf(content) == provider_->contentFingerprint()) {
        // Same shape: the rows are read again where they are.
        provider_->install(std::move(content));
        // An empty list has no last row to name in the signal.
        if (rowCount_ > 0)
            Q_EMIT dataChanged(index(0), index(rowCount_ - 1));
        return false;
    }
    // Provider and groups change inside one reset, so views don't read rows while the two
    // disagree.
    beginResetModel();
    provider_->install(std::move(content));
    rebuildGroups();
    endResetModel();
    return true;
}

// For a provider whose sections have changed while its content stayed; a reset is needed because
// any row may have moved.
void LibraryListModel::regroup()
{
    beginResetModel();
    rebuildGroups();
    endResetModel();
}

std::vector<std::pair<QString, int>> LibraryListModel::groupStarts() const
{
    std::vector<std::pair<QString, int>> starts;
    for (const Group& group : groups_)
        if (group.rows > 0)
            starts.emplace_back(provider_->sectionTitle(group.section), group.start);
    // A start is the title row where the group has one, otherwise its first item.
    return starts;
}

void LibraryListModel::rebuildGroups()
{
    // Artwork is asked for by row number, and the numbers are about to stand for other items.
    artwork_->forgetRows();
    groups_.clear();
    int start = 0;
    const int sections = provider_->numberOfSections();
    for (int section = 0; section < sections; ++section) {
        const int rows = provider_->numberOfRows(section);
        const bool hasHeader = rows > 0 && !provider_->sectionTitle(section).isEmpty();
        // Empty sections are kept too, so that a section's number is its place in groups_, as
        // rowOf() assumes. Sections of 2, 0 and 3 rows, the filled ones titled, start at 0, 3 and
        // 3 and make 7 rows.
        groups_.push_back({start, section, hasHeader, rows});
        start += rows + (hasHeader ? 1 : 0);
    }
    rowCount_ = start;
}

const LibraryListModel::Group* LibraryListModel::groupOfRow(int row) const
{
    if (row < 0 || row >= rowCount_ || groups_.empty())
        return nullptr;
    // Finds the first group starting after the row and walks back from there. With starts 0, 3 and
    // 3, row 4 is past them all, and the last group, holding rows 3 to 6, is taken before the
    // empty one is looked at.
    auto after = std::upper_bound(groups_.begin(), groups_.end(), row, [](int r, const Group& group) { return r < group.start; });
    // Empty groups share their start with the next: the last group starting at or before the row that
    // holds it.
    while (after != groups_.begin()) {
        const Group& group = *std::prev(after);
        if (row < group.start + group.rows + (group.hasHeader ? 1 : 0))
            return &group;
        --after;
    }
    return nullptr;
}

std::optional<LibraryListModel::IndexPath> LibraryListModel::pathOf(int row) const
{
    const Group* group = groupOfRow(row);
    if (!group)
        return std::nullopt;
    // A title row comes out as -1 and so has no path. In the example of starts 0, 3 and 3, row 4
    // gives 4 - 3 - 1 = 0, the first item of section 2.
    const int inGroup = row - group->start - (group->hasHeader ? 1 : 0);
    if (inGroup < 0)
        return std::nullopt;
    return IndexPath{group->section, inGroup};
}

int LibraryListModel::rowOf(IndexPath path) const
{
    if (path.section < 0 || static_cast<std::size_t>(path.section) >= groups_.size())
        return -1;
    // Indexing by section number works only because rebuildGroups() keeps a group for each
    // section, empty or not.
    const Group& group = groups_[static_cast<std::size_t>(path.section)];
    if (path.row < 0 || path.row >= group.rows)
        return -1;
    return group.start + (group.hasHeader ? 1 : 0) + path.row;
}

MediaEntityPtr LibraryListModel::entityAt(int row) const
{
    const auto path = pathOf(row);
    return path ? provider_->entity(*path) : nullptr;
}

QString LibraryListModel::identifierAt(int row) const
{
    const auto path = pathOf(row);
    return path ? provider_->itemIdentifier(*path) : QString();
}

int LibraryListModel::rowOfIdentifier(const QString& identifier) const
{
    // Asks the provider item by item, so the cost grows with the list; the first match wins, and
    // -1 means none.
    for (const Group& group : groups_)
        for (int r = 0; r < group.rows; ++r)
            if (provider_->itemIdentifier({group.section, r}) == identifier)
                return rowOf({group.section, r});
    return -1;
}

SongList LibraryListModel::songsOfRows(const std::vector<int>& rows) const
{
    SongList songs;
    for (int row : rows)
        if (const auto path = pathOf(row)) {
            // Songs come in the order of the rows given, and a song found under two of them is
            // listed twice.
            SongList found = provider_->songsAt(*path);
            songs.insert(songs.end(), found.begin(), found.end());
        }
    return songs;
}

int LibraryListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: items have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : rowCount_;
}

Qt::ItemFlags LibraryListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (!pathOf(index.row()))
        return Qt::ItemIsEnabled; // a title row is never selected
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QVariant LibraryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount_)
        return {};
    const auto path = pathOf(index.row());
    if (!path) {
        // The row is within range but has no path, so it is a title.
        const Group* group = groupOfRow(index.row());
        if (role == BrowseRoles::isHeader)
            return true;
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return group ? provider_->sectionTitle(group->section) : QString();
        return {};
    }
    // These roles need only the path, so they are answered before the entity is fetched and also
    // work for a row that has none.
    switch (role) {
    case BrowseRoles::isHeader: return false;
    case BrowseRoles::identifier: return provider_->itemIdentifier(*path);
    case BrowseRoles::isCreateRow: {
        const auto* creating = dynamic_cast<const PlaylistCreatingDataProvider*>(provider_.get());
        return creating && creating->isCreateRow(*path);
    }
    case CellRoles::hasAlternateBackground: return provider_->isAlternateRow(*path);
    default: break;
    }
    const MediaEntityPtr entity = provider_->entity(*path);
    if (!entity)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: return provider_->texts(*entity).title;
    case CellRoles::subtitle: return provider_->texts(*entity).subtitle;
    case CellRoles::entity: return QVariant::fromValue(entity);
    // A nearby library's entities have no artwork here.
    case CellRoles::artwork: return provider_->isRemote() ? QVariant() : artwork_->artwork(entity, index.row());
    case Qt::AccessibleTextRole: {
        const ProviderRowTexts texts = provider_->texts(*entity);
        return texts.subtitle.isEmpty() ? texts.title : texts.title + QStringLiteral(", ") + texts.subtitle;
    }
    case CellRoles::isLiked:
        // Anything but a song gives an empty value rather than false.
        if (const auto* song = dynamic_cast<const Song*>(entity.get()))
            return song->isFavorite();
        return {};
    case CellRoles::actionButtonKind: {
        using Kind = CellActionButton::Kind;
        const bool isSong = dynamic_cast<const Song*>(entity.get()) != nullptr;
        // Being remote comes first: a nearby library's songs and collections both get the download
        // button.
        return static_cast<int>(provider_->isRemote() ? Kind::download : (isSong ? Kind::add : Kind::play));
    }
    default: return {};
    }
}

QStringList LibraryListModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list"), SongIdentifiersDrag::mimeType};
}

QMimeData* LibraryListModel::mimeData(const QModelIndexList& indexes) const
{
    // The set drops repeated rows and sorts them, so a drag carries the songs in list order
    // whatever order they were selected in.
    std::set<int> rows;
    for (const QModelIndex& index : indexes)
        rows.insert(index.row());
    return songsMimeData(songsOfRows({rows.begin(), rows.end()}));
}

// The caller takes over the returned object; a drag hands it on to Qt.
QMimeData* songsMimeData(const SongList& songs)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    QStringList ids;
    for (const SongPtr& song : songs) {
        if (!song)
            continue;
        ids << song->identifier();
        // Only songs with a local file go out as URLs for other programs, while the identifiers
        // list covers the others too. The two lists can therefore differ in length and must not be
        // paired by position.
        if (song->assetUrl().isLocalFile())
            urls << song->assetUrl();
    }
    data->setUrls(urls);
    // One identifier per line in UTF-8, so a reader splits the data at newlines.
    data->setData(SongIdentifiersDrag::mimeType, ids.join(QLatin1Char('\n')).toUtf8());
    return data;
}

} // namespace Tolva
