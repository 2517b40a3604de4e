/*
 * Answers the roles in which a connected folder's rows differ from plain folder rows and leaves
 * the rest to FolderRowsModel. data() finds out whether a row is a folder or a song and asks
 * folderData() or songData(); an invalid QVariant from either means "no answer of its own" and
 * sends the question on to the base class. Their answers draw on the State that setState()
 * replaces as a whole, so a change to it shows once the rows are announced as changed.
 */
#include "Tolva/Detail/Folder/FolderSourceRows.h"

#include "TolvaModel/Entities/Song.h"
#include "TolvaUI/Cells/CellActionButton.h"
#include "TolvaUI/Cells/CellRoles.h"

namespace Tolva {

void FolderSourceRows::setState(State state)
{
    state_ = std::move(state);
    // With no rows, index(rowCount() - 1) would be an invalid index, so an empty model announces
    // nothing.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

QVariant FolderSourceRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == CellRoles::actionButtonKind)
        return static_cast<int>(CellActionButton::Kind::download);
    if (const FolderNode* folder = folderAt(index.row())) {
        const QVariant own = folderData(*folder, role);
        return own.isValid() ? own : FolderRowsModel::data(index, role);
    }
    if (const SongPtr song = songAt(index.row())) {
        const QVariant own = songData(*song, role);
        return own.isValid() ? own : FolderRowsModel::data(index, role);
    }
    return {};
}

QVariant FolderSourceRows::folderData(const FolderNode& folder, int role) const
{
    switch (role) {
    case CellRoles::hasActionButton:
        // Nothing to pull from a folder read and found without songs.
        return !folder.isEmpty();
    case CellRoles::isActionButtonWaiting:
        // An empty walking path makes each folder row wait; otherwise just the row with that very
        // path does.
        return state_.walkingPath && (state_.walkingPath->isEmpty() || *state_.walkingPath == folder.path);
    case CellRoles::downloadState:
        // Running is tested before ended, so a folder pulled a second time shows as downloading
        // though its path is still among the pulled ones.
        if (state_.pullingFolders.contains(folder.path))
            return static_cast<int>(CellActionButton::DownloadState::downloading);
        if (state_.pulledFolders.contains(folder.path))
            return static_cast<int>(CellActionButton::DownloadState::done);
        return {};
    default:
        return {};
    }
}

QVariant FolderSourceRows::songData(const Song& song, int role) const
{
    switch (role) {
    case CellRoles::subtitle:
        // An empty string is still a valid QVariant, so this blanks the subtitle instead of
        // falling back to the base class.
        return QString();
    case CellRoles::isChecked:
        return state_.inLibrary.contains(song.assetUrl().toLocalFile());
    case CellRoles::hasActionButton:
        return song.assetUrl().isLocalFile();
    case CellRoles::isActionButtonWaiting:
        return state_.walkingPath && state_.walkingPath->isEmpty();
    case CellRoles::isLiked:
    case CellRoles::isSkipped:
        return false;
    default:
        return {};
    }
}

} // namespace Tolva
