/*
 * Turns row numbers into the entries of a library's first list. Four fixed rows come first and the
 * playlists follow; `kind` holds the range check that `playlist`, `data` and `flags` rely on.
 * `setLibrary` and `clear` change everything inside a model reset, so a view never sees counts and
 * playlists that disagree. The playlists are copied, so the caller's rows may be moved away
 * afterwards.
 */
#include "Tolva/Nearby/PeerLibraryRoot.h"

#include "TolvaUI/Text/DisplayUtilities.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QFont>

namespace Tolva {

namespace {

QString sectionTitle(const char* key)
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QStringLiteral("Library"));
}

} // namespace

void PeerLibraryRootModel::setLibrary(const PeerLibraryRows& rows)
{
    beginResetModel();
    listed_ = true;
    artists_ = rows.artists.size();
    albums_ = rows.albums.size();
    songs_ = rows.songs.size();
    playlists_ = rows.playlists;
    endResetModel();
}

void PeerLibraryRootModel::clear()
{
    beginResetModel();
    listed_ = false;
    artists_ = albums_ = songs_ = 0;
    playlists_.clear();
    endResetModel();
}

std::optional<PeerLibraryRootModel::Kind> PeerLibraryRootModel::kind(int row) const
{
    if (row < 0 || row >= rowCount())
        return std::nullopt;
    // The row number is itself the Kind: 0 is artists, 2 is songs, 3 the heading. The first four
    // enumerators must therefore keep the display order and match `fixedRows`.
    if (row < fixedRows)
        return static_cast<Kind>(row);
    return Kind::playlist;
}

const PeerLibraryRow* PeerLibraryRootModel::playlist(int row) const
{
    // Row 4 is `playlists_[0]` and row 6 is `playlists_[2]`. The pointer holds only until the next
    // setLibrary or clear.
    return kind(row) == Kind::playlist ? &playlists_[static_cast<std::size_t>(row - fixedRows)] : nullptr;
}

int PeerLibraryRootModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent has no rows. A listed library without playlists still
    // has four.
    if (parent.isValid() || !listed_)
        return 0;
    return fixedRows + static_cast<int>(playlists_.size());
}

QVariant PeerLibraryRootModel::data(const QModelIndex& index, int role) const
{
    // An invalid index has row -1, for which kind gives none.
    const std::optional<Kind> rowKind = kind(index.row());
    if (!rowKind)
        return {};
    QString title;
    QString subtitle;
    switch (*rowKind) {
    case Kind::artists:
        title = sectionTitle("Artists");
        subtitle = DisplayUtilities::artistsString(static_cast<long long>(artists_));
        break;
    case Kind::albums:
        title = sectionTitle("Albums");
        subtitle = DisplayUtilities::albumsString(static_cast<long long>(albums_));
        break;
    case Kind::songs:
        title = sectionTitle("Songs");
        subtitle = DisplayUtilities::songsString(static_cast<long long>(songs_));
        break;
    case Kind::playlistsHeading:
        title = sectionTitle("Playlists");
        break;
    case Kind::playlist: {
        // Not null here, since kind has already found this row to be a playlist.
        const PeerLibraryRow* row = playlist(index.row());
        title = row->line;
        subtitle = DisplayUtilities::songsString(static_cast<long long>(row->songCount));
        break;
    }
    }
    switch (role) {
    case Qt::DisplayRole:
        // A second line under the title: names come from the device and are only ever shown as text.
        return subtitle.isEmpty() ? title : title + QChar(QChar::LineSeparator) + subtitle;
    case Qt::AccessibleTextRole:
        return title;
    case subtitleRole:
        return subtitle;
    case Qt::FontRole:
        if (*rowKind == Kind::playlistsHeading) {
            QFont heading;
            heading.setBold(true);
            return heading;
        }
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags PeerLibraryRootModel::flags(const QModelIndex& index) const
{
    // Enabled but not selectable, so the heading cannot be among the rows chosen for download.
    if (kind(index.row()) == Kind::playlistsHeading)
        return Qt::ItemIsEnabled;
    return QAbstractListModel::flags(index);
}

} // namespace Tolva
