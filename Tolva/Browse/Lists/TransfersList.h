#pragma once

#include "Tolva/Browse/Lists/TransferRows.h"

#include "TolvaUI/Theme/Theme.h"

#include <QAbstractListModel>
#include <QDialog>
#include <QHash>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QListView;
class QPushButton;

namespace Tolva {

// The rows of the transfers list, in the list's order. GUI thread.
class TransfersListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { fractionRole = Qt::UserRole + 1, statusRole };

    using QAbstractListModel::QAbstractListModel;
    // New rows, sorted here. Only what changed is announced: rows gone are removed, new ones inserted, a
    // new order is a layout change, and a row whose values changed is the only one repainted.
    void setItems(std::vector<TransferRows::Item> items);
    const std::vector<TransferRows::Item>& items() const { return items_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void removeRowsGoneFrom(const QHash<QString, qsizetype>& wanted);
    void appendRowsNewIn(const std::vector<TransferRows::Item>& items);
    void reorderAs(const std::vector<TransferRows::Item>& items);
    void announceChangedValues(std::vector<TransferRows::Item>& items);

    std::vector<TransferRows::Item> items_;
};

// The list of the files coming from a nearby device, one row per file with its name, a progress bar and
// a status line; read again from the transfers twice a second while it shows, and never while hidden.
// Done (or Escape) closes it. GUI thread.
class TransfersList : public QDialog, public Themable {
    Q_OBJECT
public:
    // The transfers now, file name to progress; none while no nearby device is running.
    using Source = std::function<std::optional<QHash<QString, Multipeer::FileProgress>>()>;
    static constexpr double refreshInterval = 0.5; // seconds
    static constexpr int rowHeight = 72;

    explicit TransfersList(Source source, QWidget* parent = nullptr);

    // Reads the transfers and shows them.
    void refresh();

    TransfersListModel* model() const { return model_; }
    QListView* list() const { return list_; }
    QPushButton* doneButton() const { return done_; }
    bool isRefreshing() const;

    void themeDidChange() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The next refresh of this showing; a later showing or a hide makes it stale.
    void scheduleRefresh(std::uint64_t showing);

    Source source_;
    TransfersListModel* model_;
    QListView* list_;
    QPushButton* done_;
    std::uint64_t showing_ = 0; // counts showings and hidings
    bool refreshing_ = false;
};

} // namespace Tolva
