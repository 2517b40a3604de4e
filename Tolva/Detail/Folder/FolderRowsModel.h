#pragma once

#include "TolvaCore/Library/Presentation/FolderNode.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <memory>

namespace Tolva {

class ArtworkProvider;
class FolderCellDelegate;
class ImageRowDelegate;
class LibraryRowDelegate;
class ModelArtwork;

// A folder's rows for the folder page: its shown subfolders, then its own songs. GUI thread only.
class FolderRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int isFolderRole = Qt::UserRole + 900;
    // On the first row of each kind: the heading of its section ("Folders", "Songs") and its row count.
    static constexpr int sectionTitleRole = Qt::UserRole + 901;
    static constexpr int sectionCountRole = Qt::UserRole + 902;

    explicit FolderRowsModel(std::shared_ptr<ArtworkProvider> provider, QObject* parent = nullptr);
    ~FolderRowsModel() override;

    // The subfolders left out when empty ones are hidden.
    void setNode(FolderNode node, bool hidesEmptyFolders);
    const FolderNode& node() const { return node_; }
    int folderRows() const { return static_cast<int>(shown_.size()); }
    // The folder or the song of a row; none outside its kind.
    const FolderNode* folderAt(int row) const;
    SongPtr songAt(int row) const;

    // The places of the subfolders shown, in order (the tree is never copied for them).
    static std::vector<std::size_t> shownSubfolders(const FolderNode& node, bool hidesEmptyFolders);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QVariant sectionData(int row, int role) const;

    FolderNode node_;
    std::vector<std::size_t> shown_;
    bool hidesEmpty_ = false;
    std::unique_ptr<ModelArtwork> artwork_;
};

// Paints folder rows with the folder delegate and song rows with the song delegate; the first row of each
// kind carries its section's heading above it.
class FolderRowsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit FolderRowsDelegate(QObject* parent = nullptr);

    LibraryRowDelegate* folderDelegate() const;
    LibraryRowDelegate* songDelegate() const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    static constexpr int headingHeight = 30;

Q_SIGNALS:
    void actionButtonTapped(const QModelIndex& index);

private:
    QAbstractItemDelegate* delegateFor(const QModelIndex& index) const;
    // The row's own part of the option, below its heading when it has one.
    static QStyleOptionViewItem rowOption(const QStyleOptionViewItem& option, const QModelIndex& index);
    void paintHeading(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    FolderCellDelegate* folders_;
    ImageRowDelegate* songs_;
};

} // namespace Tolva
