#pragma once

#include "Tolva/Detail/Folder/FolderRowsModel.h"

#include <QSet>
#include <QString>

#include <optional>

namespace Tolva {

// The rows of a connected folder: a download button on every row, a check mark on the files the library
// holds, waiting buttons while a pull looks for files, and folders whose pull runs marked as downloading.
// GUI thread only.
class FolderSourceRows : public FolderRowsModel {
    Q_OBJECT
public:
    struct State {
        QSet<QString> inLibrary;                 // files shown checked
        std::optional<QString> walkingPath;      // empty: the whole page; none: no walk
        QSet<QString> pullingFolders;            // paths of folder rows whose pull runs
        QSet<QString> pulledFolders;             // paths of folder rows whose pull has ended
    };

    using FolderRowsModel::FolderRowsModel;

    void setState(State state);
    const State& state() const { return state_; }

    QVariant data(const QModelIndex& index, int role) const override;

private:
    QVariant folderData(const FolderNode& folder, int role) const;
    QVariant songData(const Song& song, int role) const;

    State state_;
};

} // namespace Tolva
