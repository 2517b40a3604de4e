/*
 * Holds the rows behind a table view and numbers its columns.
 */
#pragma once

#include "Tolva/Window/SongRows.h"

#include <QAbstractTableModel>

namespace Tolva {

// The Songs list: title, artist and album of prepared rows. GUI thread only.
class SongsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // columnCount_ must stay last: counting from 0, it then equals the number of columns before
    // it, 3.
    enum Column { titleColumn, artistColumn, albumColumn, columnCount_ };

    using QAbstractTableModel::QAbstractTableModel;

    void setRows(SongRowList rows);
    const SongRowList& rows() const { return rows_; }
    SongList songs() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    // Starts empty, not null, and setRows keeps it so; rowCount can thus be asked before the first
    // load.
    SongRowList rows_ = std::make_shared<const std::vector<SongRow>>();
};

} // namespace Tolva
