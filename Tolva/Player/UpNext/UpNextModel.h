#pragma once

#include "Tolva/Player/UpNext/UpNextDataSource.h"
#include "Tolva/Player/UpNext/UpNextDrops.h"

#include <QAbstractListModel>

#include <memory>
#include <optional>
#include <vector>

namespace Tolva {

// The up next list's rows: a header for each section that has songs, then its songs. Rows are made from
// the data source's sections (at most 84 songs), so nothing here touches the library. A song row plays,
// is removed or moved through the queue; songs dragged from the library or files are put in the queue
// where they are dropped, found off the GUI thread; a drop past the last song appends. Main thread only.
class UpNextModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { isHeaderRole = Qt::UserRole + 1, subtitleRole, queueIndexRole };

    explicit UpNextModel(std::shared_ptr<UpNextDataSource> source, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) override;

    std::optional<std::int64_t> queueIndex(int row) const;
    // The queue position a drop before this row puts songs at; past the last row, after the last song.
    std::optional<std::int64_t> dropQueueIndex(int row) const;
    bool isEmpty() const { return rows_.empty(); }

    void play(int row);
    void remove(int row);
    bool move(int fromRow, int toRow);
    // Finds dropped songs; the player's library's unless told.
    void setDropResolver(UpNextDrops::Resolver resolver) { resolver_ = std::move(resolver); }

    static QString sectionTitle(int section, RepeatMode mode);

private:
    struct Row {
        int section = 0;
        std::int64_t row = -1; // -1: the section's header
    };
    void rebuild();
    bool dropSongs(const QMimeData* data, int row);

    std::shared_ptr<UpNextDataSource> source_;
    std::vector<Row> rows_;
    UpNextDrops::Resolver resolver_;
};

} // namespace Tolva
