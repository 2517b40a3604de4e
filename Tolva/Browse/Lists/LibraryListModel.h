#pragma once

#include "Tolva/Browse/Lists/LibraryTableDataProvider.h"

#include <QAbstractListModel>

#include <memory>
#include <vector>

namespace Tolva {

class ArtworkProvider;
class BrowseArtwork;

namespace BrowseRoles {
enum Role {
    isHeader = Qt::UserRole + 500, // bool: a group's title row
    identifier,                    // QString: the row's stable identifier
    isCreateRow,                   // bool: the row that creates a playlist
    headerCount,                   // int: a section header's item count, shown after its title
    headerAction,                  // QString: the title of a section header's button; none: no button
};
} // namespace BrowseRoles

// A library list's rows over its provider: each group's title row (when the group has a title and rows)
// followed by its rows. Rows are made in data() from the provider's content, so 100,000 songs cost their
// identifiers only. GUI thread only.
class LibraryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using IndexPath = LibraryTableDataProvider::IndexPath;
    // The private type of song identifiers dragged inside the program.

    LibraryListModel(std::shared_ptr<LibraryTableDataProvider> provider, std::shared_ptr<ArtworkProvider> artwork,
                     QObject* parent = nullptr);
    ~LibraryListModel() override;

    LibraryTableDataProvider& provider() const { return *provider_; }
    // Installs new content: a reset when its shape changed, else every row re-read in place (an edited
    // title shows at once). Answers whether the rows were reset.
    bool setContent(ProviderContent content);
    // The provider's grouping changed (indexed or flat): the rows are laid out again.
    void regroup();
    // The titles of the groups that have rows, and the model row that starts each.
    std::vector<std::pair<QString, int>> groupStarts() const;

    // The (group, row) of a model row; none for title rows and rows out of range.
    std::optional<IndexPath> pathOf(int row) const;
    int rowOf(IndexPath path) const;
    MediaEntityPtr entityAt(int row) const;
    QString identifierAt(int row) const;
    // The first model row with the identifier, or -1.
    int rowOfIdentifier(const QString& identifier) const;
    // The songs of the rows, in row order, each row's songs in their collection's order.
    SongList songsOfRows(const std::vector<int>& rows) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

private:
    struct Group {
        int start = 0;   // the model row of the group's first row (its title row when it has one)
        int section = 0;
        bool hasHeader = false;
        int rows = 0;
    };
    void rebuildGroups();
    const Group* groupOfRow(int row) const;

    std::shared_ptr<LibraryTableDataProvider> provider_;
    std::unique_ptr<BrowseArtwork> artwork_;
    std::vector<Group> groups_;
    int rowCount_ = 0;
};

// Drag data of songs: their files for other applications, their identifiers for this program.
QMimeData* songsMimeData(const SongList& songs);

} // namespace Tolva
