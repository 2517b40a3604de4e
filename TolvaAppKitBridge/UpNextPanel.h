#pragma once

#include "TolvaAppKitBridge/UpNextModel.h"

#include <QAbstractListModel>
#include <QCache>
#include <QPixmap>
#include <QWidget>

#include <optional>
#include <vector>

class QAction;
class QLabel;
class QListView;
class QMenu;
class QStackedWidget;

namespace TolvaBridge {

// The model's rows as the panel's list shows them; a drop becomes a call of the model's move handlers.
class UpNextRows : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { isHeaderRole = Qt::UserRole + 1, subtitleRole, artworkRole };

    explicit UpNextRows(UpNextModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) override;

    void reload();

private:
    std::optional<qint64> dropRow(int row, const QModelIndex& parent) const;
    QPixmap artwork(int row) const;

    UpNextModel& model_;
    mutable QCache<int, QPixmap> artwork_{400};
    mutable std::optional<QPixmap> placeholder_;
};

// The floating up-next panel: a tool window beside the main window with the list, a toolbar with remove
// and clear, a context menu per song, Delete, double-click to play and drag to reorder. It hides while
// the program is inactive. Every edit goes to the program as queue positions. Main thread.
class UpNextPanel : public QWidget {
    Q_OBJECT

public:
    explicit UpNextPanel(UpNextModel& model);

    void showPanel();
    void hidePanel();
    QListView* list() const { return list_; }
    QAction* removeAction() const { return remove_; }
    QAction* clearAction() const { return clear_; }
    // The context menu of a row; none for a header or a row outside the list. Opening it on a row that is
    // not selected selects that row alone, so what the menu removes is what the user pointed at.
    QMenu* menuForRow(int row);
    std::vector<qint64> selectedQueueIndices() const;
    void removeSelected();
    void confirmClear();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void reloadRows();
    void updateToolbar();
    void placeFirstTime();

    UpNextModel& model_;
    UpNextRows* rows_ = nullptr;
    QListView* list_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QAction* remove_ = nullptr;
    QAction* clear_ = nullptr;
    bool shownBefore_ = false;
    bool hiddenWhileInactive_ = false;
};

} // namespace TolvaBridge
