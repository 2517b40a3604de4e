#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

namespace Tolva {

class LibraryRowDelegate;

// The rows of a library list: a group's title row painted here, every other row by the section's row
// delegate, the create-playlist row as a "+" row.
class BrowseRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Takes the row delegate over.
    explicit BrowseRowDelegate(LibraryRowDelegate* rows, QObject* parent = nullptr);

    LibraryRowDelegate* rows() const { return rows_; }
    static constexpr int headerHeight = 30;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

Q_SIGNALS:
    // A section header's button was clicked.
    void headerButtonClicked(const QModelIndex& index);

private:
    void paintHeader(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintCreateRow(QPainter& painter, const QStyleOptionViewItem& option) const;

    LibraryRowDelegate* rows_;
};

} // namespace Tolva
