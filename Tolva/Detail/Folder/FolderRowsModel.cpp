/*
 * Presents one folder as a flat list, subfolders first and then its own songs, and paints the two
 * kinds with different delegates. The model keeps the whole node plus the places of the subfolders
 * shown, and row numbers are translated through those places or by subtracting the folder rows.
 * The first row of each section answers the section roles, and the delegate takes a valid answer
 * as the sign to add a heading above that row. Size, painting and mouse handling must agree on
 * that heading's height, so they all ask the same role.
 */
#include "Tolva/Detail/Folder/FolderRowsModel.h"

#include "Tolva/Common/ModelArtwork.h"

#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Library/EntityStrings.h"
#include "TolvaUI/Cells/CellActionButton.h"
#include "TolvaUI/Cells/CellRoles.h"
#include "TolvaUI/Cells/CellPainting.h"
#include "TolvaUI/Cells/ImageRowDelegate.h"
#include "TolvaUI/Design/TypeStyles.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QFontMetricsF>
#include <QPainter>

namespace Tolva {

// The callback finds the rows that show a given entity. A song can be listed more than once, so it
// collects every match: with 2 folder rows and the song at places 0 and 3, it gives rows 2 and 5.
FolderRowsModel::FolderRowsModel(std::shared_ptr<ArtworkProvider> provider, QObject* parent) : QAbstractListModel(parent)
{
    artwork_ = std::make_unique<ModelArtwork>(this, QSizeF(100, 100), [this](const MediaEntityPtr& entity) {
        std::vector<int> shown;
        for (std::size_t song = 0; song < node_.directSongs.size(); ++song)
            if (node_.directSongs[song] == entity)
                shown.push_back(folderRows() + static_cast<int>(song));
        return shown;
    }, std::move(provider));
}

FolderRowsModel::~FolderRowsModel() = default;

// Keeps places rather than nodes: for three subfolders of which the second is empty, hiding gives
// 0 and 2, otherwise 0, 1 and 2.
std::vector<std::size_t> FolderRowsModel::shownSubfolders(const FolderNode& node, bool hidesEmptyFolders)
{
    std::vector<std::size_t> shown;
    shown.reserve(node.subfolders.size());
    for (std::size_t place = 0; place < node.subfolders.size(); ++place)
        if (!hidesEmptyFolders || !node.subfolders[place].isEmpty())
            shown.push_back(place);
    return shown;
}

// The places index into the node's subfolders, so both are replaced inside one model reset; a view
// must not ask for rows while they disagree. Pointers from folderAt do not outlive this call.
void FolderRowsModel::setNode(FolderNode node, bool hidesEmptyFolders)
{
    beginResetModel();
    node_ = std::move(node);
    hidesEmpty_ = hidesEmptyFolders;
    shown_ = shownSubfolders(node_, hidesEmptyFolders);
    endResetModel();
}

const FolderNode* FolderRowsModel::folderAt(int row) const
{
    return row >= 0 && row < folderRows() ? &node_.subfolders[shown_[static_cast<std::size_t>(row)]] : nullptr;
}

SongPtr FolderRowsModel::songAt(int row) const
{
    const int song = row - folderRows();
    return song >= 0 && song < node_.directSongCount() ? node_.directSongs[static_cast<std::size_t>(song)] : nullptr;
}

int FolderRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : folderRows() + node_.directSongCount();
}

// Row 0 starts the folders when some are shown, and the row after the last folder starts the
// songs; with no folders shown that is row 0 too. For 2 folders and 1 song, row 0 gives "Folders"
// and 2, row 2 gives "Song" and 1, and row 1 gives an invalid value, meaning no heading.
QVariant FolderRowsModel::sectionData(int row, int role) const
{
    const bool firstFolder = row == 0 && folderRows() > 0;
    const bool firstSong = row == folderRows() && node_.directSongCount() > 0;
    if (!firstFolder && !firstSong)
        return {};
    const int count = firstFolder ? folderRows() : node_.directSongCount();
    if (role == sectionCountRole)
        return count;
    const char* key = firstFolder ? (count == 1 ? "Folder" : "Folders") : (count == 1 ? "Song" : "Songs");
    return VeskKitCore::localizedString(QString::fromLatin1(key), QStringLiteral("Library"));
}

// Roles common to both kinds are answered first, then those of folders. What is left is a song
// row, and the range check at the top guarantees that songAt finds its place in the list.
QVariant FolderRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == isFolderRole)
        return index.row() < folderRows();
    if (role == sectionTitleRole || role == sectionCountRole)
        return sectionData(index.row(), role);
    if (role == CellRoles::actionButtonKind)
        return static_cast<int>(CellActionButton::Kind::add);
    if (const FolderNode* folder = folderAt(index.row())) {
        switch (role) {
        case CellRoles::title:
            return folder->name;
        case CellRoles::songCount:
            return folder->directSongCount();
        case CellRoles::folderCount:
            // Follows the same setting as the rows, so the number leaves out hidden folders as the
            // folder's own page would.
            return hidesEmpty_ ? folder->visibleSubfolderCount() : folder->subfolderCount();
        case CellRoles::subtitle:
            // A folder not read yet says nothing of its contents.
            return folder->isLoaded ? QVariant() : QVariant(QString());
        case CellRoles::hasAlternateBackground:
            return index.row() % 2 == 0;
        default:
            return {};
        }
    }
    const SongPtr song = songAt(index.row());
    switch (role) {
    case CellRoles::title:
        return song->title().value_or(QString());
    case CellRoles::subtitle: {
        const auto album = song->albumTitle();
        // An album title that is missing or only blanks shows as the unknown album.
        return album && !album->trimmed().isEmpty() ? *album : EntityStrings::unknownAlbum();
    }
    case CellRoles::entity:
        return QVariant::fromValue(MediaEntityPtr(song));
    case CellRoles::isLiked:
        return song->isFavorite();
    case CellRoles::isSkipped:
        return song->skipWhenShuffling();
    case CellRoles::hasAlternateBackground:
        // The stripes start again at the first song: with 3 folder rows, row 3 has the alternate
        // background although its number is odd.
        return (index.row() - folderRows()) % 2 == 0;
    case CellRoles::artwork:
        return artwork_->artwork(song);
    default:
        return {};
    }
}

// Taps from either delegate come out as this delegate's one signal, so a listener tells folder
// from song by the index. The casts give the list a common element type.
FolderRowsDelegate::FolderRowsDelegate(QObject* parent)
    : QStyledItemDelegate(parent), folders_(new FolderCellDelegate(this)), songs_(new ImageRowDelegate(this))
{
    for (LibraryRowDelegate* delegate : {static_cast<LibraryRowDelegate*>(folders_), static_cast<LibraryRowDelegate*>(songs_)})
        connect(delegate, &LibraryRowDelegate::actionButtonTapped, this, &FolderRowsDelegate::actionButtonTapped);
}

LibraryRowDelegate* FolderRowsDelegate::folderDelegate() const
{
    return folders_;
}

LibraryRowDelegate* FolderRowsDelegate::songDelegate() const
{
    return songs_;
}

QAbstractItemDelegate* FolderRowsDelegate::delegateFor(const QModelIndex& index) const
{
    if (index.data(FolderRowsModel::isFolderRole).toBool())
        return folders_;
    return songs_;
}

// Moves the top down by the heading's height and leaves the bottom alone. A first row from 100 to
// 190 leaves 130 to 190 for the cell itself.
QStyleOptionViewItem FolderRowsDelegate::rowOption(const QStyleOptionViewItem& option, const QModelIndex& index)
{
    QStyleOptionViewItem row(option);
    if (index.data(FolderRowsModel::sectionTitleRole).isValid())
        row.rect.setTop(row.rect.top() + headingHeight);
    return row;
}

void FolderRowsDelegate::paintHeading(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString title = index.data(FolderRowsModel::sectionTitleRole).toString();
    if (title.isEmpty())
        return;
    const int count = index.data(FolderRowsModel::sectionCountRole).toInt();
    // Both headings take the folder delegate's theme, so it has to be set even when the page shows
    // only songs.
    const Theme theme = folders_->effectiveTheme();
    const QRectF heading(option.rect.left() + 20, option.rect.top(), option.rect.width() - 40, headingHeight);
    const QFont font = TypeStyles::medium13().font();
    painter->save();
    CellPainting::drawElidedText(*painter, heading, title, font, theme.colors.text.primary);
    // A count of one goes without saying.
    if (count > 1) {
        // The count starts 8 pixels after the title's measured width: a title 50 wide puts it 58
        // from the heading's left edge.
        const double after = QFontMetricsF(font).horizontalAdvance(title) + 8;
        CellPainting::drawElidedText(*painter, heading.adjusted(after, 0, 0, 0), QString::number(count),
                                     TypeStyles::regular13().font(), theme.colors.text.secondary);
    }
    painter->restore();
}

void FolderRowsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    paintHeading(painter, option, index);
    delegateFor(index)->paint(painter, rowOption(option, index), index);
}

// Adds exactly what rowOption takes away, so the cell below a heading keeps its full height.
QSize FolderRowsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSize row = delegateFor(index)->sizeHint(option, index);
    return index.data(FolderRowsModel::sectionTitleRole).isValid() ? row + QSize(0, headingHeight) : row;
}

// Passes the same shortened rectangle as painting does, so the cell's button is hit where it is
// drawn.
bool FolderRowsDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                     const QModelIndex& index)
{
    return delegateFor(index)->editorEvent(event, model, rowOption(option, index), index);
}

} // namespace Tolva
