#pragma once

#include "TolvaCore/Library/Presentation/LibrarySectionOrder.h"

#include <QAbstractListModel>
#include <QWidget>

class QListView;

namespace Tolva {

// The three groups of library sections (Visible, More, Hidden) as one list: each group's title, then its
// sections, or a "None" row when it has none. Sections move by drag and drop or by Alt+Up and Alt+Down;
// any group takes any section. GUI thread.
class LibraryOrderingModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum class RowKind { title, section, none };
    struct Row {
        RowKind kind;
        int group;
        int index; // within the group; -1 for a title
    };

    explicit LibraryOrderingModel(LibrarySectionOrder::Groups groups, QObject* parent = nullptr);

    const LibrarySectionOrder::Groups& groups() const { return groups_; }
    Row rowAt(int row) const { return rows_.at(std::size_t(row)); }
    // The list row of a group's section.
    int rowOf(int group, int index) const;

    // Moves a section; an index past the group's end puts it last. False when nothing is there.
    bool move(int fromGroup, int fromIndex, int toGroup, int toIndex);
    // One place up or down, into the neighbouring group at its edge; answers the section's new row.
    std::optional<int> moveBy(int row, int delta);
    // Where a drop before list row `row` (-1: at the end) lands: a group and an index in it.
    std::pair<int, int> dropTarget(int row) const;

    static QString groupTitle(int group);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) override;

private:
    std::vector<LibrarySection>& group(int index);
    void rebuild();

    LibrarySectionOrder::Groups groups_;
    std::vector<Row> rows_;
};

// The Library Sections screen: the arrangement as read when it opens, saved when it is hidden if it
// changed. GUI thread.
class LibraryOrderingScreen : public QWidget {
    Q_OBJECT

public:
    explicit LibraryOrderingScreen(QWidget* parent = nullptr);
    ~LibraryOrderingScreen() override;

    LibraryOrderingModel* model() const { return model_; }
    QListView* list() const { return list_; }
    // Writes the arrangement when it differs from the stored one.
    void saveIfChanged();

protected:
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LibraryOrderingModel* model_ = nullptr;
    QListView* list_ = nullptr;
};

} // namespace Tolva
