/*
 * Draws and handles a library list's rows by asking the model's roles what each one is. Title rows
 * and the create row are dealt with here, and the rest go unchanged to the wrapped row delegate.
 * Painting, sizing and mouse events make the same distinction, so a new kind of row has to be
 * considered in all three.
 */
#include "Tolva/Browse/Lists/BrowseRowDelegate.h"

#include "Tolva/Browse/Lists/LibraryListModel.h"
#include "Tolva/Browse/Lists/SectionHeaderPainter.h"

#include "TolvaUI/Cells/LibraryRowDelegate.h"
#include "TolvaUI/Design/TypeStyles.h"
#include "TolvaUI/Theme/Theme.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QMouseEvent>
#include <QPainter>

namespace Tolva {

BrowseRowDelegate::BrowseRowDelegate(LibraryRowDelegate* rows, QObject* parent) : QStyledItemDelegate(parent), rows_(rows)
{
    // Makes the row delegate a child, so it is destroyed together with this one.
    rows_->setParent(this);
    // A view listens only to the delegate set on it, so the inner delegate's size changes have to
    // be passed on.
    connect(rows_, &QAbstractItemDelegate::sizeHintChanged, this, &QAbstractItemDelegate::sizeHintChanged);
}

void BrowseRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.data(BrowseRoles::isHeader).toBool()) {
        // The painter is shared by the rows of one paint pass; without the restore, the font and
        // pen set here would carry over to the next row.
        painter->save();
        paintHeader(*painter, option, index);
        painter->restore();
        return;
    }
    if (index.data(BrowseRoles::isCreateRow).toBool()) {
        painter->save();
        paintCreateRow(*painter, option);
        painter->restore();
        return;
    }
    rows_->paint(painter, option, index);
}

QSize BrowseRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.data(BrowseRoles::isHeader).toBool())
        return {option.rect.width(), headerHeight};
    // The create row is sized here too, so it is as high as the row delegate makes it.
    return rows_->sizeHint(option, index);
}

bool BrowseRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    if (index.data(BrowseRoles::isHeader).toBool()) {
        // The button acts on release inside it, as a push button does.
        if (event->type() != QEvent::MouseButtonRelease || index.data(BrowseRoles::headerAction).toString().isEmpty())
            return false;
        // The cast holds because the check above let only a mouse release through.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !SectionHeaderPainter::buttonRect(option.rect).contains(mouse->position().toPoint()))
            return false;
        Q_EMIT headerButtonClicked(index);
        return true;
    }
    // Unhandled here, and kept from the row delegate, which would treat the press as one on an
    // ordinary row.
    if (index.data(BrowseRoles::isCreateRow).toBool())
        return false;
    return rows_->editorEvent(event, model, option, index);
}

void BrowseRowDelegate::paintHeader(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // A title with a count gets the section header with its button; one without falls through to
    // the plain title line below.
    if (const QVariant count = index.data(BrowseRoles::headerCount); count.isValid()) {
        SectionHeaderPainter::paint(painter, option.rect,
                                    {index.data(Qt::DisplayRole).toString(), count.toInt(), index.data(BrowseRoles::headerAction).toString(),
                                     bool(option.state & QStyle::State_HasFocus) || bool(option.state & QStyle::State_Selected)});
        return;
    }
    const Theme theme = Theme::current();
    painter.setFont(TypeStyles::semibold17().font());
    painter.setPen(theme.colors.text.primary);
    const QRect text = option.rect.adjusted(15, 0, -15, 0);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
}

void BrowseRowDelegate::paintCreateRow(QPainter& painter, const QStyleOptionViewItem& option) const
{
    const Theme theme = Theme::current();
    painter.setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver)
        painter.fillRect(option.rect, theme.colors.softBackground());
    const QRectF row = QRectF(option.rect).adjusted(15, 0, -15, 0);
    const double side = 18.0;
    // An 18 point square, centred on the row's height. The strokes stop 3 points short of each
    // side, so each arm of the plus is 12 long.
    const QRectF plus(row.left(), row.center().y() - side / 2.0, side, side);
    painter.setPen(QPen(Theme::tintColor(), 2.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(plus.center().x(), plus.top() + 3), QPointF(plus.center().x(), plus.bottom() - 3));
    painter.drawLine(QPointF(plus.left() + 3, plus.center().y()), QPointF(plus.right() - 3, plus.center().y()));
    painter.setFont(TypeStyles::regular15().font());
    painter.setPen(Theme::tintColor());
    // The text starts 18 + 10 points after the plus, so 43 from the row's left edge.
    const QRectF text = row.adjusted(side + 10, 0, 0, 0);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     VeskKitCore::localizedString(QStringLiteral("Playlist.New"), QStringLiteral("Playlist")));
}

} // namespace Tolva
